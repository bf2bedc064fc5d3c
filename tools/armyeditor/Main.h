// The army editor's main window: the army name, the ordered list of unit
// types beside their unit counts, and the file commands.
//
// Row i of lstUnits owns types[i]; row i of lstUnitNum holds its count. The
// two lists always have the same number of rows and move their selection and
// scroll position together.
#pragma once

#include <memory>
#include <vector>

#include <QMainWindow>
#include <QString>

#include "battle/data/armyFile.h"
#include "tools/armyeditor/UnitType.h"

class QAction;
class QFileDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;

namespace vxm::army {

class TfrmCloseDLG;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Sets each row text of lstUnits to its type's name and marks the army
    // modified: an edit dialog calls it when it stores a type.
    void RefreshTypeNames();
    // Writes the army atomically; false (after a message box) when it could
    // not be written, and then the army keeps its file name and marks.
    bool SaveToFile(const QString& name);

    // The army as it is on screen, as it would be saved.
    ArmyFile CurrentArmy() const;
    QString ArmyName() const;
    int SelectedRow() const;
    int TypeCount() const { return int(types.size()); }
    TUnitType* TypeAt(int row) const { return types.at(std::size_t(row)).get(); }
    QString CountText(int row) const;
    bool IsModified() const { return modified; }
    const QString& FileName() const { return fileName; }

    QLineEdit* txtArmyName;
    QLabel* lblUnitType;
    QLabel* lblNumber;
    QListWidget* lstUnits;
    QListWidget* lstUnitNum;
    QPushButton* btnAddUnit;
    QPushButton* btnAdd10;
    QPushButton* btnRemoveUnit;
    QPushButton* btnAddType;
    QPushButton* btnRemoveType;
    QPushButton* btnEditType;
    QPushButton* btnPoints;

    QMenuBar* mnuMain;
    QMenu* mnuFile;
    QMenu* mnuHelp;
    QAction* itmNew;
    QAction* itmLoad;
    QAction* itmSave;
    QAction* itmSaveAs;
    QAction* itmExit;
    QAction* itmAbout;

    QFileDialog* dlgOpen;
    QFileDialog* dlgSave;
    TfrmCloseDLG* frmCloseDLG;

signals:
    // The window has really closed (the warning protocol let it go).
    void closed();

public slots:
    void lstUnitsClick();
    void lstUnitsDblClick();
    void lstUnitNumClick();
    void btnAddUnitClick();
    void btnAdd10Click();
    void btnRemoveUnitClick();
    void btnAddTypeClick();
    void btnRemoveTypeClick();
    void btnEditTypeClick();
    void btnPointsClick();
    void itmNewClick();
    void itmLoadClick();
    void itmSaveClick();
    void itmSaveAsClick();
    void itmExitClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void BuildMenu();
    void FormCloseQuery(bool& canClose);
    bool WarningPasses();
    // Save as the menu item does it; false only when writing failed.
    bool Save();
    bool SaveAs();
    void ChangeCount(long long delta);
    void RemoveRow(int row);
    void AppendType(std::unique_ptr<TUnitType> type, long long count, const QString& rowText);
    // Edit dialogs on a type that is going away close without storing.
    void CloseEditorsOf(const TUnitType* type);
    void CloseAllEditors();

    std::vector<std::unique_ptr<TUnitType>> types;
    bool modified = false;
    QString fileName;
};

} // namespace vxm::army
