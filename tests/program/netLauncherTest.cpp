// A net game as a newcomer meets it: hosted from the launcher on this
// computer, which starts the server and the player's own battle window; a
// friend on another computer (here another user of this one, with the game
// installed in a folder of theirs and no map or army) joins with the link
// alone; they play turns watching each other live, the host closes the
// window and comes back through the launcher's list of net games.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program/launcherFixture.h"
#include "program/netWindow.h"
#include "tools/setup/Game.h"
#include "tools/setup/Main.h"
#include "tools/setup/NetGame.h"
#include "tools/setup/NetGames.h"

using namespace vxm;
using namespace std::chrono_literals;
using test::Adopter;
using test::Clock;
using test::InFolder;
using test::launchedBattle;
using test::Window;
namespace fs = std::filesystem;

namespace {

// Another computer with the game installed: the battle program and its
// shared data (no maps, no armies) in a folder the user owns.
struct FriendsComputer {
    test::TempDir home;
    test::Elsewhere elsewhere;

    explicit FriendsComputer(const passwd& user)
    {
        const fs::path run = VXM_RUN_DIR;
        fs::copy_file(VXM_BINARY, home.file("VXM"));
        fs::create_directories(home.file("basevxm"));
        for (const char* shared : {"bmp", "models", "sounds", "color.clr"})
            fs::copy(run / "basevxm" / shared, home.file(std::string("basevxm/") + shared), fs::copy_options::recursive);
        owned(home.path(), user);
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(home.path()))
            owned(e.path(), user);
        elsewhere = {home.path(), home.file("VXM"), user.pw_uid, user.pw_gid};
    }

    static void owned(const fs::path& path, const passwd& user)
    {
        [[maybe_unused]] int r = ::lchown(path.c_str(), user.pw_uid, user.pw_gid);
    }
};

uid_t ownerOf(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_uid : uid_t(-1);
}

// Lets the launcher's own work (its list asking the servers) go on while
// the test waits for what it shows.
bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit)
{
    for (auto until = Clock::now() + limit; Clock::now() < until; std::this_thread::sleep_for(10ms)) {
        QCoreApplication::processEvents();
        if (done())
            return true;
    }
    return false;
}

} // namespace

TEST(NetFromTheLauncher, HostedHereJoinedByAnotherUserPlayedLeftAndResumed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the friend's program runs as another user of this computer, which only root may start; "
                        "run as root (as CI does) to play this game";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_TRUE(nobody) << "no user 'nobody' to play the friend";
    const passwd friendUser = *nobody;

    Adopter adopter; // ended last: after the windows, it ends the server
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "netLauncherTest";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    // The newcomer's game folder: the map and two armies of one tank.
    Window host("");
    for (const char* army : {"North", "South"})
        host.field().dir.write(std::string(army) + "1.vxa",
                               encodeArmy(ArmyFile{army, {ArmyUnitType{"Tank", 1, 0, 1, 2, 20, 10, 1}}}));
    InFolder inGameFolder(host.dir());
    ::setenv("XDG_DATA_HOME", (host.dir() + "/userdata").c_str(), 1);
    const uint16_t port = net::test::freePort();

    QStringList links;
    QList<int> ended;
    std::set<std::string> before;
    Clock::time_point pressed;
    {
        setup::TfrmMain launcher;
        launcher.battleProgram = QStringLiteral(VXM_BINARY);
        launcher.serverProgram = QStringLiteral(VXM_SERVER_PATH);
        launcher.endProgram = [&](int code) { ended << code; };
        launcher.itmNewGameClick();
        setup::TfrmGame* game = launcher.ActiveGame();
        ASSERT_TRUE(game && game->SelectMap(QStringLiteral("Field.vxt")));
        for (const char* army : {"North1.vxa", "South1.vxa"}) {
            QString error;
            ASSERT_TRUE(game->AddArmyFile(QString::fromStdString(host.dir() + "/" + army), error))
                << error.toStdString();
        }
        // The dialog as the player goes through it: hosted on this computer,
        // the game made, the player's own seat played.
        launcher.runNetGame = [&](setup::TfrmNetGame& dialog) {
            dialog.optLocal->setChecked(true);
            dialog.spnPort->setValue(port);
            dialog.btnCreateClick();
            links = dialog.Links();
            if (links.size() == 2 && dialog.OwnSeat() == 0)
                dialog.btnPlay->click();
        };
        before = host.expectLaunch();
        pressed = Clock::now();
        game->btnNetwork->click();
        ASSERT_EQ(links.size(), 2);
        ASSERT_GT(launcher.startedServer, 0) << "the launcher started the server";
        EXPECT_EQ(ended, QList<int>{0}) << "the launcher ends once the battle runs";
    }

    // From pressing Net Game until the host's window shows the battle: the
    // window is there and the turn has begun in it.
    std::optional<Clock::time_point> windowShown, battleShown;
    for (auto until = Clock::now() + 60s; (!windowShown || !battleShown) && Clock::now() < until;
         std::this_thread::sleep_for(5ms)) {
        if (!battleShown && host.logHas("Turn 0: North"))
            battleShown = Clock::now();
        if (!windowShown)
            for (const std::string& id : test::battleWindows())
                if (!before.count(id))
                    windowShown = Clock::now();
    }
    ASSERT_TRUE(windowShown && battleShown) << host.log();
    const double toBattle = std::chrono::duration<double>(std::max(*windowShown, *battleShown) - pressed).count();
    pid_t battle = launchedBattle(host.dir());
    ASSERT_GT(battle, 0) << "the launcher started the battle program in its game folder";
    ASSERT_TRUE(host.adopt(battle, before)) << host.log();

    // The friend has the link and nothing else.
    FriendsComputer elsewhere(friendUser);
    ASSERT_FALSE(fs::exists(elsewhere.home.file("basevxm/maps")));
    const pid_t probe = test::startChildAs(friendUser.pw_uid, friendUser.pw_gid,
                                           {elsewhere.elsewhere.program, "--version"}, {elsewhere.home.path(), {}, {}});
    ASSERT_GT(probe, 0);
    ASSERT_EQ(test::waitUpTo(probe, 30s), 0) << "the friend's copy of the game does not start as " << friendUser.pw_name
                                             << " here (the change of user refused, or its folder not executable)";
    Window guest(links[1].toStdString(), elsewhere.elsewhere);
    ASSERT_TRUE(guest.open()) << guest.log();
    EXPECT_EQ(ownerOf(guest.dir() + "/LogFile.txt"), friendUser.pw_uid) << "the friend's program runs as the friend";
    EXPECT_TRUE(guest.logHas("Turn 0: North")) << guest.log();

    std::vector<double> arrivals; // ms from the turn's end on one window to its end on the other
    auto turnGoesOver = [&](const Window& mover, const Window& watcher, int turn, const std::string& army) {
        auto measuring = std::async(std::launch::async, test::arrivalWithin, 120s, std::cref(mover),
                                    "Turn " + std::to_string(turn) + " played here and sent", std::cref(watcher),
                                    "Turn " + std::to_string(turn) + " of " + army + " played here as it arrived");
        const bool sent = test::playTurnUntilSent(mover, turn);
        const std::optional<double> ms = measuring.get();
        ASSERT_TRUE(sent) << mover.log();
        ASSERT_TRUE(ms) << mover.log() << watcher.log();
        arrivals.push_back(*ms);
        ASSERT_TRUE(watcher.awaitLog("Turn " + std::to_string(turn + 1) + ": ", 30s)) << watcher.log();
    };
    ASSERT_NO_FATAL_FAILURE(turnGoesOver(host, guest, 0, "North"));
    ASSERT_NO_FATAL_FAILURE(turnGoesOver(guest, host, 1, "South"));
    ASSERT_NO_FATAL_FAILURE(turnGoesOver(host, guest, 2, "North"));

    // The host closes the window; the friend plays on meanwhile.
    EXPECT_EQ(host.quit(), 0);
    ASSERT_TRUE(test::playTurnUntilSent(guest, 3)) << guest.log();
    ASSERT_TRUE(guest.awaitLog("Turn 4: North", 30s)) << guest.log();

    // Later the host opens the launcher again: its list shows the game
    // waiting for them, and a double-click goes back into it.
    {
        setup::TfrmMain launcher;
        launcher.battleProgram = QStringLiteral(VXM_BINARY);
        launcher.serverProgram = QStringLiteral(VXM_SERVER_PATH);
        launcher.endProgram = [&](int code) { ended << code; };
        launcher.itmNetGames->trigger();
        setup::TfrmNetGames* list = launcher.NetGamesWindow();
        ASSERT_TRUE(list);
        QTreeWidgetItem* row = nullptr;
        ASSERT_TRUE(pumpUntil(
            [&] {
                row = list->lstGames->topLevelItemCount() == 1 ? list->lstGames->topLevelItem(0) : nullptr;
                return row && row->text(3).startsWith(QStringLiteral("yours"));
            },
            30s))
            << (row ? row->text(3).toStdString() : std::string("no row"));
        before = host.expectLaunch();
        list->lstGamesDoubleClick(row);
        EXPECT_EQ(ended, (QList<int>{0, 0}));
    }
    battle = launchedBattle(host.dir());
    ASSERT_GT(battle, 0) << "the launcher started the battle program again";
    ASSERT_TRUE(host.adopt(battle, before)) << host.log();
    EXPECT_TRUE(host.awaitLog("Turn 4: North")) << host.log();
    EXPECT_TRUE(host.logHas("Turns to watch since your last: 1")) << host.log();

    ASSERT_NO_FATAL_FAILURE(turnGoesOver(host, guest, 4, "North"));
    ASSERT_NO_FATAL_FAILURE(turnGoesOver(guest, host, 5, "South"));
    for (const Window* w : {&host, &guest})
        EXPECT_EQ(w->log().find("refused"), std::string::npos) << w->log();

    std::cout << "net play from the launcher: pressing Net Game to the host's window showing the battle: " << toBattle
              << " s (the server started anew)\n"
              << "net play from the launcher: a turn's last tick played on one window appears on the other: median "
              << test::median(arrivals) << " ms over " << arrivals.size() << " turns, loopback\n";
    EXPECT_EQ(host.quit(), 0);
    EXPECT_EQ(guest.quit(), 0);
}
