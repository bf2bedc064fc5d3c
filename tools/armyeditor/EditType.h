// The dialog that edits one unit type: its name, hull and turret, and the two
// shell slots with their rounds. Only what fits is offered: the hull decides
// the turrets, the turret the shells.
//
// Several may be open at once, each on its own type. A dialog whose type is
// removed, or dropped by New or Load, is closed by the main window without
// storing anything.
#pragma once

#include <vector>

#include <QDialog>

#include "tools/armyeditor/UnitType.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vxm::army {

class TfrmMain;

class TfrmEditType : public QDialog {
    Q_OBJECT
public:
    TfrmEditType(TUnitType* type, TfrmMain* frmMain);

    // The first shell in the table with that name, -1 if none.
    int ShellIndexOfName(const QString& text) const;
    // The position in cmbShell1 (and cmbShell2) of that shell, -1 if absent.
    int ShellItemOf(int shell) const;

    // The type as OK would store it, into `type`.
    void FillFromControls(TUnitType& type) const;
    void CloseWithoutStoring();
    const TUnitType* unitType() const { return edited; }
    const std::vector<int>& TurretOfItem() const { return turretOfItem; }

    QLineEdit* txtUnitName;
    QGroupBox* grpTank;
    QComboBox* cmbHull;
    QComboBox* cmbTurret;
    QGroupBox* grpAmmo;
    QComboBox* cmbShell1;
    QComboBox* cmbShell2;
    QSpinBox* spnAmmo1;
    QSpinBox* spnAmmo2;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnPoints;

public slots:
    void FormCreate();
    void cmbHullChange();
    void cmbTurretChange();
    void spnAmmo1Change();
    void spnAmmo2Change();
    void btnOkClick();
    void btnCancelClick();
    void btnPointsClick();

private:
    void BuildControls();

    TUnitType* edited;
    TfrmMain* frmMain;
    std::vector<int> turretOfItem;
};

} // namespace vxm::army
