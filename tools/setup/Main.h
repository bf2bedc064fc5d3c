// The launcher's main window: an MDI frame holding any number of game
// windows, the display options, and the continued e-mail game.
//
// The "&Game" items act on the current game window. Starting a battle ends
// the launcher; a failed start is reported and then closes what the start
// came from.
#pragma once

#include <functional>

#include <QMainWindow>

#include "tools/setup/Args.h"

class QAction;
class QActionGroup;
class QFileDialog;
class QMdiArea;
class QMenu;
class QMenuBar;
class QSystemTrayIcon;

namespace vxm::setup {

class TfrmGame;
class TfrmLoadGame;
class TfrmNetGame;
class TfrmNetGames;
class TNetWatch;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);

    LaunchOptions Options() const;
    // The game window the "&Game" items act on, none if no game is open.
    TfrmGame* ActiveGame() const;

    // Starts the battle program with these arguments (and `input` on its
    // standard input) from the current directory. On success the launcher
    // ends; on failure a message box names the program and the reason, and
    // false is returned.
    bool StartBattle(const QStringList& arguments, const QByteArray& input = {});
    // Plays the seat of an invitation link, the link handed over out of sight.
    bool StartNetBattle(const QString& link);

    // The battle program to start; empty means look for it (see
    // findBattleProgram). Tests put a stand-in here.
    QString battleProgram;
    // How the launcher ends once the battle has started; tests record it.
    std::function<void(int code)> endProgram;
    // Runs the saved-game list; true when a game was picked. Tests answer it.
    std::function<bool(TfrmLoadGame& dialog)> runLoadGame;
    // The server program for hosting on this computer; empty means look for
    // it as for the battle program. Tests put the built one here.
    QString serverProgram;
    // The process id of the server this launcher started, 0 while none.
    qint64 startedServer = 0;
    // The server a launcher started on this computer (this one or an earlier
    // one, noted in the game folder) and still running; 0 when none.
    qint64 LocalServer() const;
    // Stops that server after asking nothing; a failure is shown. True when
    // none runs any more.
    bool StopLocalServer();
    // What to do with that server when the launcher closes while it runs
    // (not when a battle starts: the player is about to play on it).
    enum class ServerOnClose { Leave, Stop, Cancel };
    std::function<ServerOnClose(TfrmMain& main)> askAboutServer;
    // Runs the Net Game dialog; tests drive it.
    std::function<void(TfrmNetGame& dialog)> runNetGame;
    // Asks for an invitation link; empty when the player cancels. Tests answer it.
    std::function<QString()> askForLink;

    // The net games' watch: asks the servers now and every half minute.
    TNetWatch* netWatch;
    void RefreshNetGames();
    // A desktop notice (the tray's, where there is one, else the status bar).
    void NotifyPlayer(const QString& text);
    // The Net Games window, made when first opened.
    TfrmNetGames* NetGamesWindow() const;

    QMdiArea* mdiArea;
    QMenuBar* mnuMain;
    QMenu* mnuFile;
    QMenu* mnuGame;
    QMenu* mnuOptions;
    QAction* itmNewGame;
    QAction* itmQuickBattle;
    QAction* itmTrainingBattle;
    QAction* itmLoadGame;
    QAction* itmSaveGame;
    QAction* itmEMail;
    QAction* itmJoinNetGame;
    QAction* itmNetGames;
    QAction* itmStopServer;
    QAction* itmExit;
    QAction* itmAddArmy;
    QAction* itmRemoveArmy;
    QAction* itmBilinear;
    QAction* btnEVR;
    QAction* itmHints;
    QAction* itm640;
    QAction* itm800;
    QAction* itm1024;
    QActionGroup* grpResolution;
    QFileDialog* dlgEMail;

public slots:
    void FormCreate();
    void itmNewGameClick();
    // A new game window with the skirmish map and the first two sample
    // armies, the second played by the computer, ready for "HotSeat Game".
    // What could not be found is named in a message box; quietly when
    // `quiet`, as at start-up.
    void itmQuickBattleClick();
    void OpenQuickBattle(bool quiet);
    // The training battle starts at once: it needs no choice of map or army.
    void itmTrainingBattleClick();
    // The hint line on or off, for every battle started from here, kept
    // for the next start of the launcher.
    void itmHintsClick();
    void itmEMailClick();
    void itmLoadGameClick();
    // Starts the battle on the seat of a pasted link, after checking it.
    void itmJoinNetGameClick();
    void itmNetGamesClick();
    void itmStopServerClick();
    void itmExitClick();
    void itmAddArmyClick();
    void itmRemoveArmyClick();
    void itmBilinearClick();
    void btnEVRClick();
    void itm640Click();
    void itm800Click();
    void itm1024Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu();

    int screenWidth = 640;
    QSystemTrayIcon* trayIcon = nullptr;
};

} // namespace vxm::setup
