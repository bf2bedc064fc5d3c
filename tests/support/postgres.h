// A real PostgreSQL server for tests and benchmarks, started from Debian's
// packages in a scratch folder on a free loopback port, and stopped (its
// folder removed) when the object goes. As root, initdb and the server
// refuse to run, so they run as the `postgres` system user; otherwise as
// whoever runs the test. A watchdog stops the server should the test
// process die before it can.
//
// A test that cannot start one fails in CI (CI=true) and is skipped
// elsewhere, with the reason: see postgresMissing().
#pragma once

#include <fcntl.h>
#include <glob.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace vxm::test {

class PostgresServer {
public:
    PostgresServer()
    {
        bin_ = findBinaries();
        if (bin_.empty()) {
            why_ = "no PostgreSQL server programs (initdb, pg_ctl) under /usr/lib/postgresql/*/bin; "
                   "scripts/install-deps installs the package postgresql";
            return;
        }
        char pattern[] = "/tmp/vxmpg.XXXXXX";
        if (!mkdtemp(pattern)) {
            why_ = "cannot make a scratch folder for PostgreSQL";
            return;
        }
        dir_ = pattern;
        if (geteuid() == 0) {
            const passwd* user = getpwnam("postgres");
            if (!user) {
                why_ = "running as root, and there is no postgres user to run PostgreSQL as";
                return;
            }
            if (chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0) {
                why_ = "cannot hand " + dir_ + " to the postgres user";
                return;
            }
            asUser_ = {runuserPath(), "-u", "postgres", "--"};
        }
        if (run({bin_ + "/initdb", "-D", data(), "-U", "vexmoor", "-A", "trust", "-E", "UTF8", "--locale=C",
                 "--no-sync", "--no-instructions"},
                true)
            != 0) {
            why_ = "initdb failed: " + lastLog();
            return;
        }
        // A port found free may be taken before the server binds it.
        for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
            const int port = freePort();
            if (port <= 0)
                continue;
            const std::string options = "-k " + dir_ + " -p " + std::to_string(port)
                                        + " -c listen_addresses=127.0.0.1 -c max_connections=60";
            if (run({bin_ + "/pg_ctl", "-D", data(), "-l", dir_ + "/server.log", "-w", "-t", "60", "-o", options,
                     "start"},
                    true)
                == 0)
                port_ = port;
        }
        if (port_ == 0) {
            why_ = "pg_ctl could not start the server: " + lastLog() + " " + serverLog();
            return;
        }
        startWatchdog();
    }

    ~PostgresServer()
    {
        if (port_ != 0)
            // Immediate: the data goes with the folder, so no checkpoint is worth its wait.
            run({bin_ + "/pg_ctl", "-D", data(), "-m", "immediate", "-w", "-t", "30", "stop"}, true);
        if (watchdog_ > 0) {
            kill(watchdog_, SIGKILL);
            waitpid(watchdog_, nullptr, 0);
        }
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }

    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool ok() const { return port_ != 0; }
    const std::string& why() const { return why_; }
    int port() const { return port_; }
    const std::string& binaries() const { return bin_; }

    std::string url(const std::string& database) const
    {
        return "postgresql://vexmoor@127.0.0.1:" + std::to_string(port_) + "/" + database;
    }

    // Stops the server and starts it again on the same port (its clients'
    // connections are cut); false when it did not come back.
    bool restart()
    {
        return ok() && run({bin_ + "/pg_ctl", "-D", data(), "-m", "fast", "-w", "-t", "60", "restart"}, true) == 0;
    }

    // A new empty database (name: letters, digits and '_'), its address, or
    // "" when it could not be made (why() says why).
    std::string newDatabase(const std::string& name)
    {
        if (!ok())
            return "";
        if (run({bin_ + "/createdb", "-h", "127.0.0.1", "-p", std::to_string(port_), "-U", "vexmoor", name}, false)
            != 0) {
            why_ = "createdb " + name + " failed: " + lastLog();
            return "";
        }
        return url(name);
    }

private:
    std::string data() const { return dir_ + "/data"; }

    static std::string findBinaries()
    {
        if (const char* chosen = std::getenv("VXM_PG_BIN"))
            return chosen;
        std::string found;
        glob_t matches{};
        if (::glob("/usr/lib/postgresql/*/bin/pg_ctl", 0, nullptr, &matches) == 0)
            for (std::size_t i = 0; i < matches.gl_pathc; ++i) {
                // Numeric order, so that 15 beats 9.6.
                const std::string bin = std::filesystem::path(matches.gl_pathv[i]).parent_path().string();
                if (found.empty() || versionOf(bin) > versionOf(found))
                    found = bin;
            }
        globfree(&matches);
        return found;
    }

    static double versionOf(const std::string& bin)
    {
        return std::atof(std::filesystem::path(bin).parent_path().filename().c_str());
    }

    static std::string runuserPath()
    {
        for (const char* path : {"/usr/sbin/runuser", "/sbin/runuser", "/usr/bin/runuser"})
            if (access(path, X_OK) == 0)
                return path;
        return "runuser";
    }

    static int freePort()
    {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            return -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        int port = -1;
        if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        close(s);
        return port;
    }

    // Runs a program with no shell, its output to a log; its exit status.
    int run(std::vector<std::string> args, bool asServerUser)
    {
        if (asServerUser)
            args.insert(args.begin(), asUser_.begin(), asUser_.end());
        return spawn(args, logPath(), 0, nullptr);
    }

    static int spawn(std::vector<std::string> args, const std::string& log, int flags, pid_t* started)
    {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // The test's own folder may be closed to the postgres user (a build
        // under /root), and the server programs refuse a working folder they
        // cannot read.
        posix_spawn_file_actions_addchdir_np(&actions, "/");
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, short(flags));
        posix_spawnattr_setpgroup(&attributes, 0);
        pid_t pid = -1;
        const int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (failed)
            return -1;
        if (started) {
            *started = pid;
            return 0;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Outlives a test that crashes: once the test's pid is gone, the
    // server is stopped and its folder removed. Bounded at a day.
    void startWatchdog()
    {
        std::vector<std::string> stop = asUser_;
        stop.insert(stop.end(), {bin_ + "/pg_ctl", "-D", data(), "-m", "immediate", "stop"});
        std::string stopLine;
        for (const std::string& word : stop)
            stopLine += "'" + word + "' ";
        const std::string script = "i=0; while kill -0 \"$1\" 2>/dev/null && [ $i -lt 86400 ]; do sleep 1; "
                                   "i=$((i+1)); done; "
                                   + stopLine + "; rm -rf \"$2\"";
        // Its own process group, so that a Ctrl-C meant for the test leaves
        // it alive to clean up after it.
        spawn({"/bin/sh", "-c", script, "watchdog", std::to_string(getpid()), dir_}, "/dev/null",
              POSIX_SPAWN_SETPGROUP, &watchdog_);
    }

    std::string logPath() const { return dir_.empty() ? "/dev/null" : dir_ + "/command.log"; }
    std::string lastLog() const { return readAll(logPath()); }
    std::string serverLog() const { return readAll(dir_ + "/server.log"); }

    static std::string readAll(const std::string& path)
    {
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (text.size() > 2000)
            text = text.substr(text.size() - 2000);
        return text;
    }

    std::string bin_;
    std::string dir_;
    std::vector<std::string> asUser_;
    std::string why_;
    int port_ = 0;
    pid_t watchdog_ = -1;
};

// In CI a PostgreSQL test that cannot start a server fails; elsewhere it
// is skipped with the reason.
inline bool postgresRequired()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

} // namespace vxm::test
