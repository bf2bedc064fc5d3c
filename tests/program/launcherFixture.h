// What a program test needs to start the battle the way the launcher does:
// the launcher's window made in the test (its own hooks drive it), working
// in a game folder, and the battle program it leaves running taken on as
// the test's child.
#pragma once

#include <QDir>
#include <QString>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/childProcess.h"
#include "support/tempDir.h"

namespace vxm::test {

inline std::vector<pid_t> ownChildren()
{
    std::vector<pid_t> pids;
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // The parent's id follows the state, after the name's last ')'.
        const std::string stat = test::readText(e.path() / "stat");
        std::istringstream rest(stat.substr(stat.rfind(')') + 1));
        std::string state;
        pid_t parent = 0;
        if (rest >> state >> parent && parent == ::getpid())
            pids.push_back(pid_t(std::stol(name)));
    }
    return pids;
}

// The launcher leaves its server and the battle it started running on their
// own; the test takes them on as its children, so that it can wait for them
// and end them, by their ids, however it ends.
struct Adopter {
    Adopter() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Adopter()
    {
        for (pid_t pid : ownChildren())
            ::kill(pid, SIGTERM);
        for (pid_t pid : ownChildren())
            if (test::waitUpTo(pid, std::chrono::seconds(10)) == test::notEnded) {
                ::kill(pid, SIGKILL);
                test::finish(pid);
            }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
};

inline std::string linkTarget(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    return ec ? std::string() : target.string();
}

// The battle program the launcher has started in this folder.
inline pid_t launchedBattle(const std::string& dir, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const std::string program = std::filesystem::canonical(VXM_BINARY).string();
    const std::string folder = std::filesystem::canonical(dir).string();
    using Clock = std::chrono::steady_clock;
    for (auto until = Clock::now() + limit; Clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        for (pid_t pid : ownChildren()) {
            const std::string proc = "/proc/" + std::to_string(pid);
            if (linkTarget(proc + "/exe") == program && linkTarget(proc + "/cwd") == folder)
                return pid;
        }
    return -1;
}

// The launcher's working folder while it runs: its game folder.
struct InFolder {
    QString previous = QDir::currentPath();
    explicit InFolder(const std::string& dir) { QDir::setCurrent(QString::fromStdString(dir)); }
    ~InFolder() { QDir::setCurrent(previous); }
};

} // namespace vxm::test
