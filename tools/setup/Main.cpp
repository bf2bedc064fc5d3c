/*
 * The launcher's main window: builds the menus, opens game and net-games windows in the MDI area,
 * starts the battle program, and deals with the local server when the window closes. Running a
 * dialog, asking for a link and ending the program all go through std::function members set in the
 * constructor, so tests may replace them after construction. Every battle start passes through
 * StartBattle, which adds the no-hints switch when needed and ends the launcher through endProgram
 * on success. Whether the local server runs is asked afresh from its note each time (at creation,
 * as the File menu opens, and on close), not kept in startedServer.
 */
#include "tools/setup/Main.h"
#include "tools/common/named.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>

#include "tools/common/fileDialogs.h"
#include "tools/common/messageBoxes.h"
#include "tools/setup/Game.h"
#include "tools/setup/LoadGame.h"
#include "tools/setup/LocalServer.h"
#include "tools/setup/NetGame.h"
#include "tools/setup/NetGames.h"

namespace vxm::setup {

using vxm::tools::named;

namespace {

// Used as the window title and as the title of the launcher's message boxes.
const QString setupTitle = QStringLiteral("Vexmoor Game Setup");
// A server asked to stop finishes storing what it holds; one that has not
// ended by then is killed, which loses nothing acknowledged either.
constexpr int serverStopGraceMs = 10000;

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(setupTitle);
    mdiArea = named(new QMdiArea(this), "mdiArea");
    setCentralWidget(mdiArea);
    BuildMenu();
    dlgEMail = named(new QFileDialog(this), "dlgEMail");
    setUpFileDialog(*dlgEMail, QStringLiteral("Load E-Mail Game"),
                    QStringLiteral("E-Mail Game (*.emg)|*.emg|All Files (*.*)|*.*"), QStringLiteral("emg"),
                    QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
    // Leaves the event loop with the code instead of closing windows.
    endProgram = [](int code) { QCoreApplication::exit(code); };
    // Both Load and Watch accept the dialog, so true means one of the two.
    runLoadGame = [](TfrmLoadGame& dialog) { return dialog.exec() == QDialog::Accepted; };
    runNetGame = [](TfrmNetGame& dialog) { dialog.exec(); };
    // Any button other than Leave or Stop, including the Cancel button that Escape presses, maps
    // to Cancel; Leave is the default, so Enter keeps the server running.
    askAboutServer = [](TfrmMain& main) {
        QMessageBox box(QMessageBox::Question, setupTitle,
                        QStringLiteral("The game server you started on this computer is still running. Your friends "
                                       "can play their net games on it only while it runs."),
                        QMessageBox::NoButton, &main);
        QPushButton* leave = box.addButton(QStringLiteral("&Leave It Running"), QMessageBox::AcceptRole);
        QPushButton* stop = box.addButton(QStringLiteral("&Stop the Server"), QMessageBox::DestructiveRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(leave);
        box.exec();
        return box.clickedButton() == leave  ? ServerOnClose::Leave
               : box.clickedButton() == stop ? ServerOnClose::Stop
                                             : ServerOnClose::Cancel;
    };
    // getText returns an empty string when the player cancels.
    askForLink = [this] {
        return QInputDialog::getText(this, QStringLiteral("Join Net Game"),
                                     QStringLiteral("Paste the invitation link you were sent:"));
    };
    netWatch = new TNetWatch(this);
    // Each turn the watch reports becomes a tray notice and a status-bar line.
    connect(netWatch, &TNetWatch::yourTurn, this, &TfrmMain::NotifyPlayer);
    // Once the event loop runs, so that a notice can find its window.
    QTimer::singleShot(0, netWatch, &TNetWatch::Refresh);
    resize(800, 600);
    // Runs after BuildMenu, since it touches mnuGame and itmStopServer.
    FormCreate();
}

void TfrmMain::BuildMenu()
{
    mnuMain = named(menuBar(), "mnuMain");
    mnuFile = named(mnuMain->addMenu(QStringLiteral("&File")), "mnuFile");
    mnuGame = named(mnuMain->addMenu(QStringLiteral("&Game")), "mnuGame");
    mnuOptions = named(mnuMain->addMenu(QStringLiteral("&Options")), "mnuOptions");

    // Makes a named action with an optional shortcut; the default empty sequence leaves it without
    // one.
    auto item = [this](QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut = {}) {
        QAction* action = named(menu->addAction(caption), name);
        action->setShortcut(shortcut);
        return action;
    };
    itmNewGame = item(mnuFile, "itmNewGame", QStringLiteral("&New Game"), QKeySequence(Qt::CTRL | Qt::Key_N));
    itmQuickBattle =
        item(mnuFile, "itmQuickBattle", QStringLiteral("&Quick Battle"), QKeySequence(Qt::CTRL | Qt::Key_B));
    itmQuickBattle->setStatusTip(QStringLiteral("The skirmish map and two sample armies, the second played by the computer"));
    itmTrainingBattle = item(mnuFile, "itmTrainingBattle", QStringLiteral("&Training Battle"));
    itmTrainingBattle->setStatusTip(
        QStringLiteral("A short first battle on a small map: a tank, a hover unit, a gun and a supply unit against an "
                       "easy computer"));
    itmLoadGame = item(mnuFile, "itmLoadGame", QStringLiteral("&Load Game"), QKeySequence(Qt::CTRL | Qt::Key_L));
    itmSaveGame = item(mnuFile, "itmSaveGame", QStringLiteral("&Save Game"), QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuFile->addSeparator();
    itmEMail = item(mnuFile, "itmEMail", QStringLiteral("Cont. &E-Mail Game"), QKeySequence(Qt::CTRL | Qt::Key_E));
    mnuFile->addSeparator();
    itmJoinNetGame = item(mnuFile, "itmJoinNetGame", QStringLiteral("&Join Net Game"));
    itmJoinNetGame->setStatusTip(QStringLiteral("Play the seat of an invitation link you were sent"));
    itmNetGames = item(mnuFile, "itmNetGames", QStringLiteral("Net &Games"));
    itmNetGames->setStatusTip(QStringLiteral("Your net games on every server, your turns in bold"));
    itmStopServer = item(mnuFile, "itmStopServer", QStringLiteral("Stop Local &Server"));
    itmStopServer->setStatusTip(
        QStringLiteral("Stop the game server you started on this computer; its games wait until it runs again"));
    mnuFile->addSeparator();
    itmExit = item(mnuFile, "itmExit", QStringLiteral("&Exit"), QKeySequence(Qt::CTRL | Qt::Key_X));
    itmAddArmy = item(mnuGame, "itmAddArmy", QStringLiteral("&Add Army"), QKeySequence(Qt::CTRL | Qt::Key_A));
    itmRemoveArmy = item(mnuGame, "itmRemoveArmy", QStringLiteral("&Remove Army"), QKeySequence(Qt::CTRL | Qt::Key_R));
    itmBilinear = item(mnuOptions, "itmBilinear", QStringLiteral("&Bilinear"));
    btnEVR = item(mnuOptions, "btnEVR", QStringLiteral("Extended &Vision"));
    itmHints = item(mnuOptions, "itmHints", QStringLiteral("&Hints"));
    itmHints->setStatusTip(QStringLiteral("A line in the battle that says what you can do next"));
    mnuOptions->addSeparator();
    itm640 = item(mnuOptions, "itm640", QStringLiteral("640x480"));
    itm800 = item(mnuOptions, "itm800", QStringLiteral("800x600"));
    itm1024 = item(mnuOptions, "itm1024", QStringLiteral("1024x768"));

    for (QAction* action : {itmBilinear, btnEVR, itmHints, itm640, itm800, itm1024})
        action->setCheckable(true);
    // Read from the same settings file that itmHintsClick writes.
    itmHints->setChecked(hintsWanted(QDir::current().filePath(launcherSettingsFileName)));
    // Exclusive, so checking one resolution unchecks the others; 640 is checked to match
    // screenWidth's starting value.
    grpResolution = named(new QActionGroup(this), "grpResolution");
    grpResolution->setExclusive(true);
    for (QAction* action : {itm640, itm800, itm1024})
        grpResolution->addAction(action);
    itm640->setChecked(true);

    connect(itmNewGame, &QAction::triggered, this, &TfrmMain::itmNewGameClick);
    connect(itmQuickBattle, &QAction::triggered, this, &TfrmMain::itmQuickBattleClick);
    connect(itmTrainingBattle, &QAction::triggered, this, &TfrmMain::itmTrainingBattleClick);
    connect(itmHints, &QAction::triggered, this, &TfrmMain::itmHintsClick);
    connect(itmEMail, &QAction::triggered, this, &TfrmMain::itmEMailClick);
    connect(itmLoadGame, &QAction::triggered, this, &TfrmMain::itmLoadGameClick);
    connect(itmJoinNetGame, &QAction::triggered, this, &TfrmMain::itmJoinNetGameClick);
    connect(itmNetGames, &QAction::triggered, this, &TfrmMain::itmNetGamesClick);
    connect(itmStopServer, &QAction::triggered, this, &TfrmMain::itmStopServerClick);
    // Whether the server still runs is asked as the menu opens: it may have
    // been stopped, or have ended, since.
    connect(mnuFile, &QMenu::aboutToShow, this, [this] { itmStopServer->setEnabled(LocalServer() != 0); });
    // Games are saved inside the battle (F2, and the autosave at every
    // hand-over); while the launcher runs there is no battle to save.
    itmSaveGame->setEnabled(false);
    itmSaveGame->setStatusTip(QStringLiteral("Games are saved in the battle with F2"));
    itmSaveGame->setToolTip(itmSaveGame->statusTip());
    connect(itmExit, &QAction::triggered, this, &TfrmMain::itmExitClick);
    connect(itmAddArmy, &QAction::triggered, this, &TfrmMain::itmAddArmyClick);
    connect(itmRemoveArmy, &QAction::triggered, this, &TfrmMain::itmRemoveArmyClick);
    // The check marks toggle by themselves; the handlers keep the state.
    connect(itmBilinear, &QAction::triggered, this, &TfrmMain::itmBilinearClick);
    connect(btnEVR, &QAction::triggered, this, &TfrmMain::btnEVRClick);
    connect(itm640, &QAction::triggered, this, &TfrmMain::itm640Click);
    connect(itm800, &QAction::triggered, this, &TfrmMain::itm800Click);
    connect(itm1024, &QAction::triggered, this, &TfrmMain::itm1024Click);
}

void TfrmMain::FormCreate()
{
    // Off until a game window exists; itmNewGameClick turns it on.
    mnuGame->setEnabled(false);
    itmStopServer->setEnabled(LocalServer() != 0);
}

LaunchOptions TfrmMain::Options() const
{
    // The check marks are read at the moment of the start, so the state toggled by the menu is
    // what the battle gets.
    return LaunchOptions{itmBilinear->isChecked(), btnEVR->isChecked(), screenWidth};
}

TfrmGame* TfrmMain::ActiveGame() const
{
    QMdiSubWindow* frame = mdiArea->currentSubWindow();
    // The Net Games window is not a TfrmGame, so the cast yields null and the "&Game" items do
    // nothing while it is current.
    return frame ? qobject_cast<TfrmGame*>(frame->widget()) : nullptr;
}

void TfrmMain::itmNewGameClick()
{
    auto* game = new TfrmGame(this);
    // Deleted before it is ever added to the MDI area, so nothing else holds it.
    if (game->MapCount() == 0) {
        delete game;
        showProblem(this, setupTitle,
                    QStringLiteral("There is no map in %1: make one with the map editor or the map generator first.")
                        .arg(QDir(mapFolder).absolutePath()));
        return;
    }
    QMdiSubWindow* frame = mdiArea->addSubWindow(game);
    // Closing the frame also deletes the game window inside it.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->resize(705, 500);
    frame->show();
    game->lstMapFile->setCurrentRow(0); // selects the first map and previews it
    mnuGame->setEnabled(true);
}

void TfrmMain::itmQuickBattleClick()
{
    OpenQuickBattle(false);
}

void TfrmMain::OpenQuickBattle(bool quiet)
{
    // Relies on the frame just shown being the current subwindow.
    itmNewGameClick();
    TfrmGame* game = ActiveGame();
    if (!game)
        return; // no map at all: New Game has said so
    game->setWindowTitle(QStringLiteral("Quick Battle"));
    // Empty when everything was found; otherwise names what is missing.
    const QString missing = game->SetUpQuickBattle();
    if (!missing.isEmpty() && !quiet)
        showProblem(this, setupTitle, QStringLiteral("The quick battle is not complete: %1.").arg(missing));
}

void TfrmMain::itmTrainingBattleClick()
{
    // Needs no game window: the arguments come only from the display options.
    StartBattle(trainingArguments(Options()));
}

void TfrmMain::itmHintsClick()
{
    QString error;
    // QAction has already flipped the check mark, so the new state is written; a failed write is
    // shown and the mark is left as it is.
    if (!rememberHints(QDir::current().filePath(launcherSettingsFileName), itmHints->isChecked(), error))
        showProblem(this, setupTitle, error);
}

void TfrmMain::itmEMailClick()
{
    // An empty list means the dialog was cancelled.
    const QStringList chosen = runFileDialog(*dlgEMail);
    if (chosen.isEmpty())
        return;
    const QString emailFile = QFileInfo(chosen.first()).absoluteFilePath();
    // A start that fails closes the launcher window, which still passes through closeEvent and its
    // server question.
    if (!StartBattle(continueEmailArguments(emailFile, Options())))
        close();
}

void TfrmMain::itmLoadGameClick()
{
    TfrmLoadGame dialog(this, savesFolder);
    if (dialog.Entries().isEmpty()) {
        showProblem(this, setupTitle,
                    QStringLiteral("There is no saved game in %1: press F2 in a hot-seat battle to save one.")
                        .arg(QDir(savesFolder).absolutePath()));
        return;
    }
    // ChosenFile is checked again, as an accepted dialog may hold no readable row.
    if (!runLoadGame(dialog) || dialog.ChosenFile().isEmpty())
        return;
    const LaunchOptions options = Options();
    // Both builders share one signature, so either can be picked and called the same way.
    const auto arguments = dialog.WatchChosen() ? watchGameArguments : loadGameArguments;
    StartBattle(arguments(dialog.ChosenFile(), options.bilinear, options.bigView, options.width));
}

void TfrmMain::itmJoinNetGameClick()
{
    const QString title = QStringLiteral("Join Net Game");
    // Trimmed so that a link pasted with blanks or a line break parses, and blanks alone count as
    // cancelled.
    const QString text = askForLink().trimmed();
    if (text.isEmpty())
        return;
    std::string error;
    const auto link = net::parseLink(text.toStdString(), error);
    if (!link) {
        // The parser's sentence names the fault, never the key.
        showProblem(this, title,
                    QStringLiteral("%1 Paste the whole link you were sent, from vexmoor:// to its end.")
                        .arg(QString::fromStdString(error)));
        return;
    }
    QString problem;
    // A failure to keep the seat is reported but does not stop the battle from starting.
    if (!rememberNetSeats(QDir::current().filePath(netSeatsFileName), {NetSeat{text, {}, {}, true}}, problem))
        showProblem(this, title, QStringLiteral("The link could not be kept for Net Games: %1").arg(problem));
    // The link is passed on whole; StartNetBattle feeds it through standard input rather than the
    // command line.
    StartNetBattle(text);
}

TfrmNetGames* TfrmMain::NetGamesWindow() const
{
    // Returns the first Net Games list found, so reopening reuses that one window.
    for (QMdiSubWindow* frame : mdiArea->subWindowList())
        if (auto* list = qobject_cast<TfrmNetGames*>(frame->widget()))
            return list;
    return nullptr;
}

void TfrmMain::itmNetGamesClick()
{
    if (TfrmNetGames* list = NetGamesWindow()) {
        // addSubWindow made the list's parent its QMdiSubWindow frame, which is what gets
        // activated.
        mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(list->parentWidget()));
        netWatch->Refresh();
        return;
    }
    // Shares the main window's watch rather than making its own.
    auto* list = new TfrmNetGames(this, netWatch);
    QMdiSubWindow* frame = mdiArea->addSubWindow(list);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->resize(700, 300);
    frame->show();
}

void TfrmMain::RefreshNetGames()
{
    netWatch->Refresh();
}

void TfrmMain::NotifyPlayer(const QString& text)
{
    // The tray icon is made on the first notice only; clicking its message opens or raises Net
    // Games.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        if (!trayIcon) {
            trayIcon = new QSystemTrayIcon(windowIcon(), this);
            trayIcon->setToolTip(setupTitle);
            connect(trayIcon, &QSystemTrayIcon::messageClicked, this, &TfrmMain::itmNetGamesClick);
        }
        trayIcon->show();
        trayIcon->showMessage(QStringLiteral("Vexmoor"), text);
    }
    // The status bar gets the text in every case, tray or not.
    statusBar()->showMessage(text);
}

qint64 TfrmMain::LocalServer() const
{
    // Reading the note also removes it when its process has ended.
    return runningLocalServer(localServerFolder());
}

bool TfrmMain::StopLocalServer()
{
    QString error;
    // Stopping can block for the 10000 ms grace plus up to 2000 ms after the kill, about 12
    // seconds at most.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool stopped = stopLocalServer(localServerFolder(), serverStopGraceMs, error);
    QApplication::restoreOverrideCursor();
    if (!stopped) {
        showProblem(this, setupTitle, error);
        return false;
    }
    // Cleared only after a confirmed stop; on failure the value is left as it was.
    startedServer = 0;
    statusBar()->showMessage(QStringLiteral("The game server on this computer has stopped."));
    // The server's games can no longer be reached, so the list is asked again.
    RefreshNetGames();
    return true;
}

void TfrmMain::itmStopServerClick()
{
    StopLocalServer();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (LocalServer() != 0) {
        const ServerOnClose answer = askAboutServer(*this);
        // StopLocalServer runs only for Stop; a cancel or a failed stop ignores the event and
        // keeps the window open.
        if (answer == ServerOnClose::Cancel || (answer == ServerOnClose::Stop && !StopLocalServer())) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void TfrmMain::itmExitClick()
{
    close();
}

void TfrmMain::itmAddArmyClick()
{
    if (TfrmGame* game = ActiveGame())
        game->btnAddArmyClick();
}

void TfrmMain::itmRemoveArmyClick()
{
    if (TfrmGame* game = ActiveGame())
        game->btnRemoveArmyClick();
}

void TfrmMain::itmBilinearClick()
{
    // QAction has already toggled the check mark.
}

void TfrmMain::btnEVRClick()
{
}

void TfrmMain::itm640Click()
{
    // The field and the check mark are set together; the exclusive group unchecks the other sizes.
    screenWidth = 640;
    itm640->setChecked(true);
}

void TfrmMain::itm800Click()
{
    screenWidth = 800;
    itm800->setChecked(true);
}

void TfrmMain::itm1024Click()
{
    screenWidth = 1024;
    itm1024->setChecked(true);
}

bool TfrmMain::StartNetBattle(const QString& link)
{
    return StartBattle(netArguments(Options()), netInput(link));
}

bool TfrmMain::StartBattle(const QStringList& arguments, const QByteArray& input)
{
    TArgs args;
    args.Clear();
    // An empty battleProgram means searching from the current directory and then the application's
    // own directory.
    args.SetProgram(battleProgram.isEmpty()
                        ? findBattleProgram(QDir::currentPath(), QCoreApplication::applicationDirPath())
                        : battleProgram);
    for (const QString& argument : arguments)
        args.Add(argument);
    // Last, where an older battle program ignores it as it ignores any
    // switch it does not know.
    if (!itmHints->isChecked())
        args.Add(noHintsSwitch);
    // The battle runs from the launcher's current directory, where the relative saves and map
    // folders are.
    args.SetWorkingDirectory(QDir::currentPath());
    args.SetInput(input);
    QString error;
    if (args.Run(error)) {
        // Ends through endProgram instead of closing the window, so the server question in
        // closeEvent is not asked when a battle starts.
        endProgram(0);
        return true;
    }
    showProblem(this, setupTitle,
                QStringLiteral("The battle program %1 could not be started: %2").arg(args.Program(), error));
    return false;
}

} // namespace vxm::setup
