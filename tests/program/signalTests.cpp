// A running battle asked to stop by the system: a logout (SIGHUP), Ctrl+C in
// its terminal (SIGINT) or kill/timeout (SIGTERM). Each must end it the way
// Ctrl+Q does, promptly, with status 0 and its files whole. Needs an X
// display (scripts/test runs an Xvfb).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "battle/state/battleState.h"
#include "battle/data/binaryIo.h"
#include "battle/core/emailGame.h"
#include "program/programFixture.h"
#include "support/childProcess.h"
#include "support/tempDir.h"

using namespace vxm;
using Clock = std::chrono::steady_clock;

namespace {

pid_t startVxm(const std::string& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{VXM_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    test::ChildSetUp setUp;
    setUp.dir = dir;
    return test::startChild(argv, setUp);
}

bool logShows(const test::TempDir& dir, const std::string& piece, Clock::duration limit)
{
    for (auto until = Clock::now() + limit; Clock::now() < until;) {
        if (test::readText(dir.file("LogFile.txt")).find(piece) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

TEST(Signals, StopTheBattleLikeCtrlQ)
{
    struct Case {
        int signal;
        std::vector<std::string> extra; // beyond the continued e-mail game
        std::string logSays;            // once stopped
    };
    const Case cases[] = {
        {SIGTERM, {}, ""},
        {SIGINT, {}, ""},
        {SIGHUP, {}, ""},
        // A measuring flight far too long to end by itself.
        {SIGTERM, {"-timedemo", "1000000"}, "Timedemo: Stopped after "},
    };
    for (const Case& c : cases) {
        const int signal = c.signal;
        SCOPED_TRACE(strsignal(signal) + std::string(c.extra.empty() ? "" : " in a timedemo"));
        test::Battlefield field;
        const test::TempDir& dir = field.dir;
        test::startNorthAgainstSouth(32);
        std::string error;
        ASSERT_TRUE(saveEmailGame(dir.file("turn.emg"), error)) << error;
        Bytes game;
        ASSERT_TRUE(readWholeFile(dir.file("turn.emg"), game, error));

        std::vector<std::string> args = {"-window", "-email", "turn.emg"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        pid_t pid = startVxm(dir.path(), args);
        ASSERT_GT(pid, 0);
        // The loop starts right after the scene's textures; a few frames later
        // the program is surely inside its drawing.
        bool running = logShows(dir, "Loading Textures...Complete\n", std::chrono::seconds(60));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(pid, signal);
        // It ends at once; a busy machine may take seconds, a minute is a hang.
        int status = test::waitUpTo(pid, std::chrono::minutes(1));
        if (status == test::notEnded) {
            kill(pid, SIGKILL);
            test::waitUpTo(pid, std::chrono::seconds(5));
        }
        ASSERT_TRUE(running) << test::readText(dir.file("LogFile.txt"));
        EXPECT_EQ(status, 0);

        Bytes after;
        ASSERT_TRUE(readWholeFile(dir.file("turn.emg"), after, error));
        EXPECT_EQ(after, game);
        EXPECT_FALSE(std::filesystem::exists(dir.file("turn.emg.tmp")));
        EXPECT_NE(test::readText(dir.file("LogFile.txt")).find(c.logSays), std::string::npos);
    }
}
