// One game being set up: the map (with its preview), up to eight armies and
// an optional alternate game directory, and the buttons that start it.
//
// Lives in the main window's MDI area; closing it frees it. Map and army
// files come from other players, so a file that cannot be read is reported
// by name and leaves the window as it was.
#pragma once

#include <QStringList>
#include <QWidget>

#include "battle/data/mapFile.h"

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace vxm {
class ImageView;
}

namespace vxm::setup {

class TfrmMain;

inline constexpr int maxArmies = 8;
inline constexpr int previewSize = 256;
inline const QString mapFolder = QStringLiteral("basevxm/maps");

// The map files of the maps folder, sorted by name.
QStringList listMapFiles(const QString& folder);
// The map files of several maps folders, sorted by name; a name in more than
// one is listed once, and means the first folder's file (as for the battle).
QStringList listMapFiles(const QStringList& folders);
// The first folder's file of that name; empty when none has it.
QString findMapFile(const QStringList& folders, const QString& name);

// What a quick battle is made of: the skirmish map and the first two sample
// armies, the second one played by the computer.
inline const QString quickBattleMap = QStringLiteral("Skirmish.vxt");
inline const QStringList quickBattleArmies{QStringLiteral("North.vxa"), QStringLiteral("South.vxa")};
// Where the sample armies are looked for: the working directory (a run
// directory, or the game folder they were copied to), then the installed data.
QStringList sampleArmyFolders();

class TfrmGame : public QWidget {
    Q_OBJECT
public:
    explicit TfrmGame(TfrmMain* frmMain);

    int MapCount() const;
    const QStringList& ArmyPaths() const { return armyPaths; }
    // Who plays an army in the list: "Person", or the computer at "Easy",
    // "Normal" or "Hard"; the rows the computer plays; and the -cpulevel
    // switches for the rows not at Normal, which the battle takes by default.
    QComboBox* PlayerChoice(int row) const;
    QList<int> ComputerPlayers() const;
    QStringList LevelArguments() const;
    // Every row's level as the battle counts them (0 easy, 1 normal, 2 hard),
    // a person's row at normal.
    QList<int> ComputerLevels() const;
    const MapData& PreviewedMap() const { return map; }
    // Closes the game window (its MDI frame, when it has one).
    void CloseGame();
    // Selects and previews the listed map of that name; false when it is not listed.
    bool SelectMap(const QString& name);
    // Adds one army file as "Add Army" does; false with the reason when the
    // file cannot be read, the battle could not field it, or eight are listed.
    bool AddArmyFile(const QString& file, QString& error);
    // Fills the window for a quick battle; empty, or what could not be found.
    QString SetUpQuickBattle();

    QPushButton* btnRun;
    QPushButton* btnEMail;
    QPushButton* btnNetwork;
    QListWidget* lstArmies;
    QPushButton* btnAddArmy;
    QPushButton* btnRemoveArmy;
    QPushButton* btnClear;
    ImageView* imgMap;
    QListWidget* lstMapFile;
    QLabel* Label1;
    QLineEdit* txtGame;
    QFileDialog* dlgAddArmy;
    QFileDialog* dlgSetEMail;

public slots:
    void FormCreate();
    void lstMapFileClick();
    void btnAddArmyClick();
    void btnRemoveArmyClick();
    void btnClearClick();
    void btnRunClick();
    void btnEMailClick();
    // Makes the game on a server and hands out its seats' links.
    void btnNetworkClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCloseQuery(bool& canClose);
    void FormClose();
    void BuildControls();
    void DrawPreview();
    void AddPlayerChoice(QListWidgetItem* item);
    // The selected map's file name; empty, after a message box, when none.
    QString SelectedMap();
    // Why the battle would refuse this game at once (the map cannot be read,
    // no army, an army it cannot field); empty when it can start.
    QString StartProblem() const;
    // The selected map when the game can start; empty, after a message box
    // saying why, when it cannot.
    QString MapToStart();
    void Start(const QStringList& arguments);
    void StartOverExistingFile(const QString& emailFile, const QStringList& arguments);

    TfrmMain* frmMain;
    MapData map; // cells, mapWidth and mapHeight of the previewed map
    QStringList armyPaths;
};

} // namespace vxm::setup
