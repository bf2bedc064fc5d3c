/*
 * A window for setting up one battle. It lists the map files of several folders, previews the
 * selected map, and collects army files, each checked when added and again before a start. Each
 * army row carries a combo box saying who plays it. armyPaths holds one absolute path per row of
 * lstArmies, in the same order; adding, removing and clearing change both together, and the
 * computer-player rows, level switches and net request all rely on that. The start buttons check
 * the map and armies, build arguments with the Args functions and pass them to the main window's
 * StartBattle, while a net game reads the files' bytes into a NetGameRequest for a TfrmNetGame
 * dialog.
 */
#include "tools/setup/Game.h"
#include "tools/common/named.h"

#include <QComboBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "battle/data/armyFile.h"
#include "tools/common/fileDialogs.h"
#include "tools/common/gameFolder.h"
#include "tools/common/imageView.h"
#include "tools/common/mapPreview.h"
#include "tools/common/messageBoxes.h"
#include "tools/setup/Main.h"
#include "tools/setup/NetGame.h"

namespace vxm::setup {

using vxm::tools::named;

namespace {

const QString gameTitle = QStringLiteral("Game Setup");
// The top left of the "Loading..." notice in the preview.
constexpr QPoint loadingAt{100, 124};

} // namespace

QStringList listMapFiles(const QString& folder)
{
    // Only regular files matching *.vxt count, sorted by name without regard to case.
    return QDir(folder).entryList({QStringLiteral("*.vxt")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

QStringList listMapFiles(const QStringList& folders)
{
    QStringList names;
    for (const QString& folder : folders)
        names << listMapFiles(folder);
    // removeDuplicates keeps the first occurrence, and the merged list is sorted again because
    // each folder was sorted on its own.
    names.removeDuplicates();
    names.sort(Qt::CaseInsensitive);
    return names;
}

QStringList sampleArmyFolders()
{
    QStringList folders{QDir::currentPath()};
    // The installed data folder is added only when it is known and is not the current directory,
    // so no folder is searched twice.
    if (const QString data = installedData(); !data.isEmpty() && QDir(data) != QDir::current())
        folders << data;
    return folders;
}

QString findMapFile(const QStringList& folders, const QString& name)
{
    // Folders are tried in order, so an earlier folder's file hides a later one of the same name.
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

TfrmGame::TfrmGame(TfrmMain* main) : QWidget(nullptr), frmMain(main)
{
    setObjectName(QStringLiteral("frmGame"));
    setWindowTitle(gameTitle);
    // Closing the window deletes it, so no pointer to it may be kept past its close.
    setAttribute(Qt::WA_DeleteOnClose);
    BuildControls();

    dlgAddArmy = named(new QFileDialog(this), "dlgAddArmy");
    setUpFileDialog(*dlgAddArmy, QStringLiteral("Add Army"),
                    QStringLiteral("VXM army files (*.vxa)|*.vxa|All files (*.*)|*.*"), QStringLiteral("vxa"),
                    QFileDialog::AcceptOpen, QFileDialog::ExistingFiles);
    dlgSetEMail = named(new QFileDialog(this), "dlgSetEMail");
    setUpFileDialog(*dlgSetEMail, QStringLiteral("Start EMail Game"),
                    QStringLiteral("EMail Game (.emg)|*.emg|All Files (*.*)|*.*"), QStringLiteral("emg"),
                    QFileDialog::AcceptSave);
    // Filling the map list needs lstMapFile, so it runs only after BuildControls has created it.
    FormCreate();
}

void TfrmGame::BuildControls()
{
    btnRun = named(new QPushButton(QStringLiteral("HotSeat Game"), this), "btnRun");
    btnEMail = named(new QPushButton(QStringLiteral("E-Mail Game"), this), "btnEMail");
    btnNetwork = named(new QPushButton(QStringLiteral("Net Game"), this), "btnNetwork");
    lstArmies = named(new QListWidget(this), "lstArmies");
    btnAddArmy = named(new QPushButton(QStringLiteral("Add Army"), this), "btnAddArmy");
    btnRemoveArmy = named(new QPushButton(QStringLiteral("Remove Army"), this), "btnRemoveArmy");
    btnClear = named(new QPushButton(QStringLiteral("Clear Armies"), this), "btnClear");
    imgMap = named(new ImageView(previewSize, previewSize, this), "imgMap");
    imgMap->setFixedSize(previewSize, previewSize);
    // The preview stays white until a map has been read.
    imgMap->image().fill(Qt::white);
    lstMapFile = named(new QListWidget(this), "lstMapFile");
    Label1 = named(new QLabel(QStringLiteral("Alternate Game"), this), "Label1");
    txtGame = named(new QLineEdit(this), "txtGame");
    Label1->setBuddy(txtGame);
    lstArmies->setSelectionMode(QAbstractItemView::SingleSelection);
    lstMapFile->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* mapColumn = new QVBoxLayout;
    mapColumn->addWidget(imgMap);
    mapColumn->addWidget(lstMapFile, 1);

    auto* armyButtons = new QHBoxLayout;
    armyButtons->addWidget(btnAddArmy);
    armyButtons->addWidget(btnRemoveArmy);
    armyButtons->addWidget(btnClear);
    auto* gameRow = new QHBoxLayout;
    gameRow->addWidget(Label1);
    gameRow->addWidget(txtGame, 1);
    auto* startButtons = new QHBoxLayout;
    startButtons->addWidget(btnRun);
    startButtons->addWidget(btnEMail);
    startButtons->addWidget(btnNetwork);
    auto* armyColumn = new QVBoxLayout;
    armyColumn->addWidget(lstArmies, 1);
    armyColumn->addLayout(armyButtons);
    armyColumn->addLayout(gameRow);
    armyColumn->addLayout(startButtons);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(mapColumn);
    layout->addLayout(armyColumn, 1);

    // Any change of the current map row, by the user or by SelectMap, reloads and redraws the
    // preview.
    connect(lstMapFile, &QListWidget::currentRowChanged, this, &TfrmGame::lstMapFileClick);
    connect(btnAddArmy, &QPushButton::clicked, this, &TfrmGame::btnAddArmyClick);
    connect(btnRemoveArmy, &QPushButton::clicked, this, &TfrmGame::btnRemoveArmyClick);
    connect(btnClear, &QPushButton::clicked, this, &TfrmGame::btnClearClick);
    connect(btnRun, &QPushButton::clicked, this, &TfrmGame::btnRunClick);
    connect(btnEMail, &QPushButton::clicked, this, &TfrmGame::btnEMailClick);
    connect(btnNetwork, &QPushButton::clicked, this, &TfrmGame::btnNetworkClick);
}

void TfrmGame::FormCreate()
{
    // Blocked so that clearing and refilling the list do not run lstMapFileClick and load a map
    // nobody chose.
    QSignalBlocker quiet(lstMapFile);
    lstMapFile->clear();
    lstMapFile->addItems(listMapFiles(mapFolders()));
}

int TfrmGame::MapCount() const
{
    return lstMapFile->count();
}

void TfrmGame::CloseGame()
{
    // Inside the MDI area the frame is closed, which also closes this widget; outside it the
    // widget closes itself.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

void TfrmGame::FormCloseQuery(bool& canClose)
{
    canClose = true; // nothing in a game window is worth keeping it open for
}

void TfrmGame::FormClose()
{
    // Freed by WA_DeleteOnClose, here and on the MDI frame around it.
}

void TfrmGame::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    // Both hooks run from the real close event, so they fire for the frame's close button as well
    // as for CloseGame.
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TfrmGame::lstMapFileClick()
{
    // No current item, as after the list is cleared, leaves the preview as it was.
    QListWidgetItem* item = lstMapFile->currentItem();
    if (!item)
        return;
    QString path = findMapFile(mapFolders(), item->text());
    if (path.isEmpty())
        path = mapFolder + QLatin1Char('/') + item->text(); // gone since listed: the reader names it
    MapData loaded;
    std::string error;
    // A short file previews as the battle would load it: missing cells Grass.
    if (!readMapFile(path.toStdString(), ShortMap::KeepGrass, loaded, error)) {
        // On a failed read the previous map is dropped and the preview blanked, so StartProblem
        // and the start buttons cannot use an older map.
        map = MapData();
        imgMap->image().fill(Qt::white);
        imgMap->update();
        showProblem(this, gameTitle, error);
        return;
    }
    map = std::move(loaded);
    DrawPreview();
}

void TfrmGame::DrawPreview()
{
    // repaint draws the notice at once, so it is on screen while drawMapCells fills the cells;
    // update then schedules the finished picture.
    drawLoadingNotice(imgMap->image(), loadingAt);
    imgMap->repaint();
    drawMapCells(imgMap->image(), map);
    imgMap->update();
}

void TfrmGame::btnAddArmyClick()
{
    // A full list returns before the dialog opens; the loop checks again because several files can
    // be chosen at once.
    if (lstArmies->count() >= maxArmies)
        return;
    const QStringList chosen = runFileDialog(*dlgAddArmy);
    for (const QString& file : chosen) {
        if (lstArmies->count() >= maxArmies)
            break;
        if (QString error; !AddArmyFile(file, error))
            showProblem(this, QStringLiteral("Add Army"), error);
    }
}

bool TfrmGame::AddArmyFile(const QString& file, QString& error)
{
    if (lstArmies->count() >= maxArmies) {
        error = QStringLiteral("%1 armies are listed already; no more fit in one game.").arg(maxArmies);
        return false;
    }
    // The absolute path keeps later reads, and the battle, independent of the directory current
    // when the game starts.
    const QString path = QFileInfo(file).absoluteFilePath();
    ArmyFile army;
    std::string fault;
    // The battle would end at once on an army it cannot field, with no
    // word to the players; they hear of it here instead.
    if (!readArmyFile(path.toStdString(), army, fault) ||
        !(fault = fieldingFault(army, path.toStdString())).empty()) {
        error = QString::fromStdString(fault);
        return false;
    }
    const std::string& name = army.name;
    // Every reader keeps the name in a 64-byte buffer; the battle would
    // refuse this army, so it is refused here, before the game starts.
    if (name.size() > maxNameLength) {
        error = fileProblem(path, QStringLiteral("the army name is %1 characters long, at most %2 fit")
                                      .arg(name.size())
                                      .arg(maxNameLength));
        return false;
    }
    // The name's bytes are taken as Latin-1, one character per byte, so the shown length matches
    // the checked size.
    lstArmies->addItem(QString::fromLatin1(name.data(), qsizetype(name.size())));
    // The item, its combo box and the path are added together, at the same row, which keeps
    // armyPaths aligned with the list.
    AddPlayerChoice(lstArmies->item(lstArmies->count() - 1));
    armyPaths << path;
    return true;
}

bool TfrmGame::SelectMap(const QString& name)
{
    // MatchFixedString compares the whole text without regard to case.
    const QList<QListWidgetItem*> found = lstMapFile->findItems(name, Qt::MatchFixedString);
    if (found.isEmpty())
        return false;
    lstMapFile->setCurrentItem(found.first()); // previews it
    return true;
}

namespace {

// The choices of a row, in order; the battle's -cpulevel names the levels in
// lower case.
const QStringList playerChoices{QStringLiteral("Person"), QStringLiteral("Easy"), QStringLiteral("Normal"),
                                QStringLiteral("Hard")};
// What each choice does, in a few words, shown over it in the list.
const QStringList choiceTips{
    QStringLiteral("A person plays this army"),
    QStringLiteral("Easy: weighs a few of its moves, fires at the priciest target and errs now and then"),
    QStringLiteral("Normal: weighs every move against the enemy's fire and fires first at the guns that threaten it"),
    QStringLiteral("Hard: plays its army's turn ahead through the rules, the enemy answering, and takes the plan "
                   "that comes out best")};
// Indexes into playerChoices: 0 is Person and 2 is Normal.
constexpr int personChoice = 0;
constexpr int normalChoice = 2;

} // namespace

QString TfrmGame::SetUpQuickBattle()
{
    QStringList missing;
    // A missing map is noted but the armies are still loaded, so one message names everything
    // missing.
    if (!SelectMap(quickBattleMap))
        missing << QStringLiteral("the map %1 is in none of %2")
                       .arg(quickBattleMap, QDir::toNativeSeparators(mapFolders().join(QStringLiteral(", "))));
    // Earlier armies are removed so the quick battle has exactly its two.
    btnClearClick();
    for (const QString& name : quickBattleArmies) {
        // Army files are searched like map files: the first folder holding the name wins.
        const QString file = findMapFile(sampleArmyFolders(), name);
        QString error;
        if (file.isEmpty())
            missing << QStringLiteral("the sample army %1 is in none of %2")
                           .arg(name, QDir::toNativeSeparators(sampleArmyFolders().join(QStringLiteral(", "))));
        else if (!AddArmyFile(file, error))
            missing << error;
    }
    // The first army is the newcomer's, the other the computer's.
    if (lstArmies->count() == quickBattleArmies.size())
        PlayerChoice(lstArmies->count() - 1)->setCurrentIndex(normalChoice);
    // Empty when everything was found; otherwise each problem, separated by "; ".
    return missing.join(QStringLiteral("; "));
}

// The army's name stays the item's text; the choice sits over the right end
// of the row, and the list's own selection and removal carry it with the row.
void TfrmGame::AddPlayerChoice(QListWidgetItem* item)
{
    auto* row = new QWidget(lstArmies);
    auto* layout = new QHBoxLayout(row);
    // The stretch pushes the combo box to the right end, and the row height is taken from the
    // widget so the combo box fits.
    layout->setContentsMargins(0, 0, 4, 0);
    layout->addStretch(1);
    auto* choice = named(new QComboBox(row), "cmbPlayer");
    choice->addItems(playerChoices);
    for (int i = 0; i < choiceTips.size(); ++i)
        choice->setItemData(i, choiceTips[i], Qt::ToolTipRole);
    choice->setToolTip(QStringLiteral("Who plays this army: a person, or the computer at one of three levels"));
    layout->addWidget(choice);
    item->setSizeHint(QSize(item->sizeHint().width(), row->sizeHint().height()));
    lstArmies->setItemWidget(item, row);
}

QComboBox* TfrmGame::PlayerChoice(int row) const
{
    // The combo box is found by its object name; a row without a widget gives null.
    QWidget* widget = lstArmies->itemWidget(lstArmies->item(row));
    return widget ? widget->findChild<QComboBox*>(QStringLiteral("cmbPlayer")) : nullptr;
}

QList<int> TfrmGame::ComputerPlayers() const
{
    QList<int> players;
    for (int row = 0; row < lstArmies->count(); ++row)
        if (QComboBox* choice = PlayerChoice(row); choice && choice->currentIndex() != personChoice)
            players << row;
    return players;
}

QStringList TfrmGame::LevelArguments() const
{
    QStringList args;
    for (int row : ComputerPlayers()) {
        // A computer row 1 at Hard adds "-cpulevel 1:hard"; a row at Normal adds nothing.
        const int level = PlayerChoice(row)->currentIndex();
        if (level != normalChoice)
            args << QStringLiteral("-cpulevel") << QStringLiteral("%1:%2").arg(row).arg(playerChoices[level].toLower());
    }
    return args;
}

QList<int> TfrmGame::ComputerLevels() const
{
    QList<int> levels;
    for (int row = 0; row < lstArmies->count(); ++row) {
        const QComboBox* choice = PlayerChoice(row);
        const int index = choice ? choice->currentIndex() : personChoice;
        // The combo index minus one gives the battle's level: Easy 1 becomes 0, Hard 3 becomes 2,
        // and a person's 0 is first taken as Normal 2, giving 1.
        levels << (index == personChoice ? normalChoice : index) - 1;
    }
    return levels;
}

void TfrmGame::btnRemoveArmyClick()
{
    int row = lstArmies->currentRow();
    QListWidgetItem* item = lstArmies->currentItem();
    // Nothing happens unless a row is both current and selected.
    if (row < 0 || !item || !item->isSelected())
        return;
    delete lstArmies->takeItem(row);
    // The same row is removed from armyPaths to keep the two aligned.
    armyPaths.removeAt(row);
}

void TfrmGame::btnClearClick()
{
    lstArmies->clear();
    armyPaths.clear();
}

QString TfrmGame::SelectedMap()
{
    QListWidgetItem* item = lstMapFile->currentItem();
    if (!item) {
        showProblem(this, gameTitle, QStringLiteral("No map is chosen: pick one from the list of maps."));
        return {};
    }
    return item->text();
}

QString TfrmGame::StartProblem() const
{
    // A map that was never read, or failed to read, has width 0.
    if (map.width == 0)
        return QStringLiteral("The chosen map cannot be read: pick another from the list of maps.");
    if (armyPaths.isEmpty())
        return QStringLiteral("No army is chosen: add at least one army.");
    // The files may have changed since they were added.
    for (const QString& path : armyPaths) {
        ArmyFile army;
        std::string error;
        if (!readArmyFile(path.toStdString(), army, error) ||
            !(error = fieldingFault(army, path.toStdString())).empty())
            return QString::fromStdString(error);
    }
    return {};
}

QString TfrmGame::MapToStart()
{
    // The missing-selection message comes first; the map and armies are checked only once a map is
    // chosen.
    const QString mapName = SelectedMap();
    if (mapName.isEmpty())
        return {};
    if (QString problem = StartProblem(); !problem.isEmpty()) {
        showProblem(this, gameTitle, problem);
        return {};
    }
    return mapName;
}

void TfrmGame::Start(const QStringList& arguments)
{
    // A failed start closes the whole game window.
    if (!frmMain->StartBattle(arguments))
        CloseGame();
}

void TfrmGame::btnRunClick()
{
    const QString mapName = MapToStart();
    if (mapName.isEmpty())
        return;
    // The level switches come after the -cpu switches.
    Start(hotSeatArguments(frmMain->Options(), mapName, txtGame->text(), armyPaths, ComputerPlayers()) +
          LevelArguments());
}

void TfrmGame::btnEMailClick()
{
    const QString mapName = MapToStart();
    if (mapName.isEmpty())
        return;
    const QStringList chosen = runFileDialog(*dlgSetEMail);
    if (chosen.isEmpty())
        return;
    // Only the first chosen file is used, made absolute.
    const QString emailFile = QFileInfo(chosen.first()).absoluteFilePath();
    const QStringList arguments =
        newEmailArguments(emailFile, frmMain->Options(), mapName, txtGame->text(), armyPaths, ComputerPlayers()) +
        LevelArguments();
    if (QFileInfo::exists(emailFile))
        StartOverExistingFile(emailFile, arguments);
    else
        Start(arguments);
}

void TfrmGame::btnNetworkClick()
{
    const QString mapName = MapToStart();
    if (mapName.isEmpty())
        return;
    // The server gets the files themselves: the players who join need none.
    NetGameRequest request;
    request.mapName = mapName;
    // A map gone since listing gives an empty file name, whose open fails and is reported like any
    // unreadable file.
    QFile mapFile(findMapFile(mapFolders(), mapName));
    if (!mapFile.open(QIODevice::ReadOnly)) {
        showProblem(this, gameTitle, fileProblem(mapFile.fileName(), QStringLiteral("it cannot be read")));
        return;
    }
    request.map = mapFile.readAll();
    QStringList names;
    // Any army file that cannot be read stops the request before the dialog opens.
    for (int row = 0; row < armyPaths.size(); ++row) {
        QFile army(armyPaths[row]);
        if (!army.open(QIODevice::ReadOnly)) {
            showProblem(this, gameTitle, fileProblem(armyPaths[row], QStringLiteral("it cannot be read")));
            return;
        }
        request.armies << army.readAll();
        names << lstArmies->item(row)->text();
    }
    const QList<int> computers = ComputerPlayers();
    for (int player : computers)
        request.computers |= 1u << player;
    // Levels are sent for every row, person rows included, in row order.
    request.levels = ComputerLevels();
    // The dialog lives on this stack frame, so runNetGame must finish with it before this method
    // returns.
    TfrmNetGame dialog(frmMain, request, names, computers);
    frmMain->runNetGame(dialog);
}

// The battle program continues any e-mail file that exists, so a new game
// under an old name would go on with the old battle. The old file is moved
// aside, not deleted, until the new game has started.
void TfrmGame::StartOverExistingFile(const QString& emailFile, const QStringList& arguments)
{
    const QString title = QStringLiteral("Start EMail Game");
    if (!askToGoOn(this, title,
                   QStringLiteral("%1 already exists and holds a game. Starting a new game replaces it.")
                       .arg(QDir::toNativeSeparators(emailFile)),
                   QStringLiteral("&Replace")))
        return;
    const QString aside = emailFile + QStringLiteral(".replaced");
    // An older ".replaced" file is removed first, because a rename does not overwrite an existing
    // file.
    QFile::remove(aside);
    if (!QFile::rename(emailFile, aside)) {
        showProblem(this, title, fileProblem(emailFile, QStringLiteral("it could not be replaced")));
        return;
    }
    // Once the new game has started the old file is discarded; otherwise it is renamed back and
    // the window closes.
    if (frmMain->StartBattle(arguments)) {
        QFile::remove(aside);
        return;
    }
    QFile::rename(aside, emailFile);
    CloseGame();
}

} // namespace vxm::setup
