// A running battle asked to stop by the system: a logout (SIGHUP), Ctrl+C in
// its terminal (SIGINT) or kill/timeout (SIGTERM). Each must end it the way
// Ctrl+Q does, promptly, with status 0 and its files whole. Needs an X
// display (scripts/test runs an Xvfb).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "battle/core/battleState.h"
#include "battle/core/binaryIo.h"
#include "battle/core/emailGame.h"
#include "support/tempDir.h"

extern char** environ;

using namespace vxm;
using Clock = std::chrono::steady_clock;

namespace {

pid_t startVxm(const std::string& dir, std::vector<std::string> args)
{
    std::string program = VXM_BINARY;
    std::vector<char*> argv{program.data()};
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, -signal when killed, or -1000 when it did not end in time.
int waitUpTo(pid_t pid, Clock::duration limit)
{
    for (auto until = Clock::now() + limit; Clock::now() < until;) {
        int raw;
        if (waitpid(pid, &raw, WNOHANG) == pid)
            return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1000;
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
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        test::TempDir dir;
        std::filesystem::create_directories(dir.file("basevxm"));
        for (const char* shared : {"bmp", "models", "sounds", "color.clr"})
            std::filesystem::create_symlink(std::string(VXM_RUN_DIR) + "/basevxm/" + shared,
                                            dir.file(std::string("basevxm/") + shared));
        resetBattleState();
        lastPlayer = 1;
        mapWidth = mapHeight = 32;
        armyNames[0] = "North";
        armyNames[1] = "South";
        std::string error;
        ASSERT_TRUE(saveEmailGame(dir.file("turn.emg"), error)) << error;
        Bytes game;
        ASSERT_TRUE(readWholeFile(dir.file("turn.emg"), game, error));

        pid_t pid = startVxm(dir.path(), {"-window", "-email", "turn.emg"});
        ASSERT_GT(pid, 0);
        // The loop starts right after the scene's textures; a few frames later
        // the program is surely inside its drawing.
        bool running = logShows(dir, "Loading Textures...Complete\n", std::chrono::seconds(60));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(pid, signal);
        int status = waitUpTo(pid, std::chrono::seconds(2));
        if (status == -1000) {
            kill(pid, SIGKILL);
            waitUpTo(pid, std::chrono::seconds(5));
        }
        ASSERT_TRUE(running) << test::readText(dir.file("LogFile.txt"));
        EXPECT_EQ(status, 0);

        Bytes after;
        ASSERT_TRUE(readWholeFile(dir.file("turn.emg"), after, error));
        EXPECT_EQ(after, game);
        EXPECT_FALSE(std::filesystem::exists(dir.file("turn.emg.tmp")));
    }
}
