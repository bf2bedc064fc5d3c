// Programs started by tests the way the launcher starts them: an argument
// vector, no shell. Their output goes nowhere unless a test reads it from a
// pipe, so that a test's own output stays readable.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vxm::test {

struct ChildSetUp {
    std::string dir;                  // working folder; empty: the test's own
    std::vector<std::string> unset;   // names dropped from the test's environment
    std::vector<std::string> added;   // NAME=value entries put in
    int output = -1;                  // where its standard output goes; -1: nowhere
};

// The test's environment with the set-up's changes.
inline std::vector<std::string> childEnvironment(const ChildSetUp& setUp)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool keep = true;
        for (const std::string& name : setUp.unset)
            keep = keep && entry.rfind(name + "=", 0) != 0;
        if (keep)
            env.push_back(entry);
    }
    env.insert(env.end(), setUp.added.begin(), setUp.added.end());
    return env;
}

// Pointers into `items` for exec, ended by a null; `items` must outlive them.
inline std::vector<char*> execVector(std::vector<std::string>& items)
{
    std::vector<char*> out;
    for (std::string& i : items)
        out.push_back(i.data());
    out.push_back(nullptr);
    return out;
}

// The input waits whole in a pipe (a pipe holds 64 KiB at least), as the
// launcher hands over an invitation link: the pipe's reading end, -1 when
// there is no input. False when the pipe could not be made and filled.
inline bool inputPipe(const std::string& input, int& readEnd)
{
    readEnd = -1;
    if (input.empty())
        return true;
    int ends[2] = {-1, -1};
    if (input.size() > 65536 || ::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    const bool written = ::write(ends[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
    ::close(ends[1]);
    if (!written) {
        ::close(ends[0]);
        return false;
    }
    readEnd = ends[0];
    return true;
}

// The child's pid, or -1 when it could not be started. `input`, when given,
// is its standard input, then its end; else it reads the test's own.
inline pid_t startChild(std::vector<std::string> args, const ChildSetUp& setUp = {}, const std::string& input = {})
{
    std::vector<char*> argv = execVector(args);
    std::vector<std::string> env = childEnvironment(setUp);
    std::vector<char*> envp = execVector(env);
    int in = -1;
    if (!inputPipe(input, in))
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!setUp.dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, setUp.dir.c_str());
    if (setUp.output >= 0)
        posix_spawn_file_actions_adddup2(&actions, setUp.output, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (in >= 0)
        posix_spawn_file_actions_adddup2(&actions, in, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (in >= 0)
        ::close(in);
    return failed == 0 ? pid : -1;
}

// As startChild, but run as another user, with that user's group alone (only
// root may): a player on another computer, in the tests.
inline pid_t startChildAs(uid_t uid, gid_t gid, std::vector<std::string> args, const ChildSetUp& setUp = {},
                          const std::string& input = {})
{
    std::vector<char*> argv = execVector(args);
    std::vector<std::string> env = childEnvironment(setUp);
    std::vector<char*> envp = execVector(env);
    int in = -1;
    if (!inputPipe(input, in))
        return -1;
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The test has threads: only system calls between fork and exec.
        if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(126);
        // Set after the change of user, which clears it: a test that dies
        // leaves no program of another user behind.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!setUp.dir.empty() && ::chdir(setUp.dir.c_str()) != 0)
            ::_exit(126);
        if (in >= 0)
            ::dup2(in, 0);
        ::dup2(setUp.output >= 0 ? setUp.output : devNull, 1);
        ::dup2(devNull, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (in >= 0)
        ::close(in);
    ::close(devNull);
    return pid;
}

constexpr int notEnded = -1000;

inline int statusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw); }

// The exit status, -signal when killed, or notEnded when the child still
// runs after the limit. The child's resource use goes to usage when given.
inline int waitUpTo(pid_t pid, std::chrono::milliseconds limit, rusage* usage = nullptr)
{
    rusage ignored{};
    for (auto until = std::chrono::steady_clock::now() + limit;;) {
        int raw = 0;
        if (wait4(pid, &raw, WNOHANG, usage ? usage : &ignored) == pid)
            return statusOf(raw);
        if (std::chrono::steady_clock::now() >= until)
            return notEnded;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Waits for as long as it takes.
inline int finish(pid_t pid, rusage* usage = nullptr)
{
    rusage ignored{};
    int raw = 0;
    wait4(pid, &raw, 0, usage ? usage : &ignored);
    return statusOf(raw);
}

} // namespace vxm::test
