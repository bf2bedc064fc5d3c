// Net play at the window: real VXM programs on the seats of a game a real
// VXMServer on the loopback address holds, driven through the X display as
// players drive them, judged by their logs and exit statuses.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/faultProxy.h"
#include "net/sealed/viewFrame.h"
#include "program/netWindow.h"

using namespace vxm;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using test::arrival;
using test::median;
using test::NetGame;
using test::Window;

// Two players on one game: each turn played on one window is played on the
// other as it arrives; both leave and come back and the game goes on from
// where the server holds it, a half-played turn included; a server killed
// and started again is reconnected to by itself.
TEST(NetProgram, TwoWindowsPlayOneGameLeaveAndComeBack)
{
    NetGame game;
    ASSERT_EQ(game.links.size(), 2u);
    Window north(game.links[0]), south(game.links[1]);
    ASSERT_TRUE(south.open()) << south.log();
    ASSERT_TRUE(north.open()) << north.log();
    EXPECT_TRUE(south.logHas("Turn 0: North")) << south.log();
    const std::string& link = game.links[0];
    const std::string secret = link.substr(link.find("key=") + 4, 43);
    EXPECT_EQ(north.log().find(secret), std::string::npos) << "the link's secret is not logged";
    EXPECT_EQ(north.commandLine().find(secret), std::string::npos) << "nor shown in the program's arguments";
    EXPECT_NE(north.commandLine().find("-net"), std::string::npos);

    std::vector<double> arrivals; // ms from the turn's end here to its end there
    auto turnGoesOver = [&](const Window& mover, const Window& watcher, int turn, const std::string& army) {
        auto measuring = std::async(std::launch::async, arrival, std::cref(mover),
                                    "Turn " + std::to_string(turn) + " played here and sent", std::cref(watcher),
                                    "Turn " + std::to_string(turn) + " of " + army + " played here as it arrived");
        const bool sent = test::playTurnUntilSent(mover, turn);
        const std::optional<double> ms = measuring.get();
        ASSERT_TRUE(sent) << mover.log();
        ASSERT_TRUE(ms) << mover.log() << watcher.log();
        arrivals.push_back(*ms);
        ASSERT_TRUE(watcher.awaitLog("Turn " + std::to_string(turn + 1) + ": ")) << watcher.log();
    };
    turnGoesOver(north, south, 0, "North");
    turnGoesOver(south, north, 1, "South");

    // Both leave; both come back to the third turn, North's.
    EXPECT_EQ(north.quit(), 0);
    EXPECT_EQ(south.quit(), 0);
    ASSERT_TRUE(north.open()) << north.log();
    ASSERT_TRUE(south.open()) << south.log();
    EXPECT_TRUE(north.logHas("Turn 2: North")) << north.log();
    EXPECT_TRUE(south.logHas("Turn 2: North")) << south.log();

    // North moves, leaves mid-turn and comes back to the same turn with
    // what it played (the server holds every tick played; a shot shows the
    // loop has played on since the click).
    north.click(320, 300);
    ASSERT_GT(north.shot().width, 0);
    EXPECT_EQ(north.quit(), 0);
    ASSERT_TRUE(north.open()) << north.log();
    EXPECT_TRUE(north.logHas("Turn 2: North")) << north.log();
    EXPECT_TRUE(north.logHas("ticks of this turn the server holds")) << north.log();

    // The server dies and comes back on the same port: both windows say so
    // and take the game up again.
    game.server.kill(SIGKILL);
    EXPECT_TRUE(south.awaitLog("Connection lost, reconnecting, Sir!")) << south.log();
    game.server.start();
    EXPECT_TRUE(south.awaitLog("Connection back")) << south.log();
    EXPECT_TRUE(north.awaitLog("Connection back")) << north.log();

    auto measuring = std::async(std::launch::async, arrival, std::cref(north), "Turn 2 played here and sent",
                                std::cref(south), "Turn 2 of North played here as it arrived");
    // A line to everyone, with the sender's army name.
    north.type("t");
    north.act("type --delay 40 'hold the bridge'"); // type takes every word after it as text
    north.type("Return");
    EXPECT_TRUE(south.awaitLog("North: hold the bridge")) << south.log();

    EXPECT_TRUE(test::pressUntil("F9", [&] { return north.logHas("Turn 2 played here and sent"); }, test::Look::whileHeld,
                                 north.actions()));
    const std::optional<double> ms = measuring.get();
    ASSERT_TRUE(ms) << north.log() << south.log();
    arrivals.push_back(*ms);
    EXPECT_TRUE(north.awaitLog("Turn 3: South")) << north.log();
    EXPECT_EQ(south.log().find("refused"), std::string::npos) << south.log();
    EXPECT_EQ(north.log().find("refused"), std::string::npos) << north.log();

    std::cout << "net play: a turn's last tick played on one window appears on the other: median "
              << median(arrivals) << " ms over " << arrivals.size() << " turns, loopback\n";
    EXPECT_EQ(north.quit(), 0);
    EXPECT_EQ(south.quit(), 0);
}

// One person against the server's computer: the computer's turns are
// watched live, the person leaves and comes back to the game where it
// stands and may watch the turns since their last (R); the battle is fought
// to its end, the window tells who won, and the game, opened again once it
// is over, is watched again from its first turn.
TEST(NetProgram, AGameAgainstTheServersComputerEndsAndIsWatchedAgain)
{
    NetGame game({"--cpu", "1"}, 3);
    ASSERT_EQ(game.links.size(), 2u);
    std::string error;
    std::optional<net::InvitationLink> viaProxy = net::parseLink(game.links[0], error);
    ASSERT_TRUE(viaProxy) << error;
    net::test::FaultProxy proxy(game.server.port());
    viaProxy->port = proxy.port();
    Window north(net::formatLink(*viaProxy));
    ASSERT_TRUE(north.open()) << north.log();
    // North leaves as soon as its turn is sent; the computer plays while
    // it is away, and North comes back to its next turn with South's to
    // watch.
    ASSERT_TRUE(test::playTurnUntilSent(north, 0)) << north.log();
    EXPECT_EQ(north.quit(), 0);
    ASSERT_TRUE(north.open()) << north.log();
    EXPECT_TRUE(north.logHas("Turn 2: North")) << north.log();
    EXPECT_TRUE(north.logHas("Turns to watch since your last: 1")) << north.log();
    EXPECT_TRUE(test::pressUntil("r", [&] { return north.logHas("Watching the turns since your last"); },
                                 test::Look::whileHeld, north.actions()))
        << north.log();
    EXPECT_TRUE(test::pressUntil("Escape", [&] { return north.logHas("Back to the turn"); }, test::Look::whileHeld,
                                 north.actions()))
        << north.log();

    // The link is cut in the middle of North's move and comes back: the
    // turn goes on from the tick the server holds.
    north.click(320, 300);
    ASSERT_GT(north.shot().width, 0); // the loop has played on since the click
    proxy.cutAll();
    EXPECT_TRUE(north.awaitLog("Connection lost, reconnecting, Sir!")) << north.log();
    EXPECT_TRUE(north.awaitLog("Connection back")) << north.log();

    // North only ends its phases; South's three tanks come for it.
    for (int turn = 2; turn < 80 && !north.logHas("Battle over"); turn += 2) {
        // A press a slow frame did not see is pressed again; one too many
        // does no harm once the turn has passed.
        const std::string sent = "Turn " + std::to_string(turn) + " played here and sent";
        test::pressUntil(
            "F9", [&] { return north.logHas(sent) || north.logHas("Battle over"); }, test::Look::whileHeld,
            north.actions());
        test::holdsWithin(
            [&] { return north.logHas("Battle over") || north.logHas("Turn " + std::to_string(turn + 2) + ": North"); },
            test::aHang);
    }
    EXPECT_TRUE(north.logHas("Turn 3 of South played here as it arrived")) << north.log();
    // The computer's ticks come in the same breath as its turn's start: they
    // are played here, not dropped and taken again from the server.
    EXPECT_FALSE(north.logHas("taking it again")) << north.log();
    EXPECT_EQ(north.log().find("refused"), std::string::npos) << north.log();
    ASSERT_TRUE(north.logHas("Battle over")) << north.log();
    EXPECT_TRUE(north.logHas("Victor: South")) << north.log();
    EXPECT_EQ(north.quit(), 0);

    ASSERT_TRUE(north.open()) << north.log();
    EXPECT_TRUE(north.logHas("is over; watching it again from its first turn")) << north.log();
    EXPECT_EQ(north.quit(), 0);
}

// Each fault that ends a net game, from a real situation: its sentence in
// the log, and the program ends as for any refused input, with status 0.
// A sealed game at the window: it gets only its army's views, and its clicks
// and keys reach the battle through the server, which plays them. A second
// program on North's seat, taking the same views, sees the window's tank
// placed; the turn the window plays passes on the server.
TEST(NetProgram, ASealedWindowPlaysThroughTheServersViews)
{
    NetGame game({}, 1, true);
    ASSERT_EQ(game.links.size(), 2u);
    Window north(game.links[0]);
    ASSERT_TRUE(north.open()) << north.log();
    EXPECT_TRUE(north.logHas("Joined sealed game")) << north.log();

    std::string error;
    const std::optional<net::InvitationLink> link = net::parseLink(game.links[0], error);
    ASSERT_TRUE(link) << error;
    net::Client seat(*link);
    seat.start();
    std::optional<sealed::ArmyView> held;
    auto placed = [&] {
        while (std::optional<net::ClientEvent> e = seat.poll()) {
            if (const auto* v = std::get_if<net::View>(&e->message)) {
                held = sealed::decodeViewFrame(v->frame.data(), v->frame.size(), held ? &*held : nullptr, error);
                EXPECT_TRUE(held) << error;
            }
        }
        return held && !held->ownUnits.empty() &&
               std::all_of(held->ownUnits.begin(), held->ownUnits.end(),
                           [](const sealed::OwnUnit& o) { return o.unit.placed; });
    };
    const auto until = Clock::now() + 60s;
    for (int click = 0; !placed() && Clock::now() < until; ++click) {
        north.click(320, click % 2 ? 180 : 240); // the army placed where the camera looks
        for (int i = 0; i < 20 && !placed(); ++i)
            std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(placed()) << "the window's clicks placed no army: " << north.log();

    const auto turnUntil = Clock::now() + 90s;
    while (!north.logHas("Turn 1: South") && Clock::now() < turnUntil) {
        north.act("keydown F9 sleep 0.6 keyup F9 sleep 0.2");
        north.awaitLog("Turn 1: South", 1s);
    }
    EXPECT_TRUE(north.logHas("Turn 1: South")) << north.log() << net::test::readText(game.server.logFile());
    EXPECT_EQ(north.quit(), 0);
}

TEST(NetProgram, EachFaultEndsWithItsSentence)
{
    NetGame game;
    ASSERT_EQ(game.links.size(), 2u);
    std::string error;
    const std::optional<net::InvitationLink> good = net::parseLink(game.links[1], error);
    ASSERT_TRUE(good) << error;

    net::InvitationLink nobody = *good, wrongKey = *good, wrongPrint = *good, noGame = *good;
    nobody.port = net::test::freePort();
    wrongKey.key[0] ^= 1;
    wrongPrint.fingerprint[0] ^= 1;
    noGame.gameId = "gone";
    const struct {
        net::InvitationLink link;
        const char* sentence;
    } cases[] = {
        {nobody, "Cannot reach the server, Sir!"},
        {wrongPrint, "The server's key does not match the invitation, Sir!"},
        {wrongKey, "The server refused this invitation, Sir!"},
        {noGame, "This game no longer exists on the server, Sir!"},
    };
    // All at once: none needs a hand on the window.
    std::vector<std::unique_ptr<Window>> windows;
    std::vector<std::thread> runs;
    std::vector<int> statuses(std::size(cases), test::notEnded);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        windows.push_back(std::make_unique<Window>(net::formatLink(cases[i].link)));
        runs.emplace_back([&, i] { statuses[i] = windows[i]->runToEnd(40s); });
    }
    for (std::thread& t : runs)
        t.join();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].sentence);
        EXPECT_EQ(statuses[i], 0);
        EXPECT_NE(windows[i]->log().find(cases[i].sentence), std::string::npos) << windows[i]->log();
    }
}
