// A real VXMServer as its administrator meets it: backups taken while
// turns are stored and restored into a stopped server's folder, and the
// figures it serves for Prometheus.
#include <sqlite3.h>

#include <map>
#include <poll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>

#include "net/serverPlace.h"
#include "net/server.h"
#include "net/tls.h"

#include "net/metrics.h"
#include "netFixture.h"

namespace vxm::net::test {
namespace {

// What SQLite's own check says of a file ("ok" when it is sound).
std::string integrityOf(const fs::path& file)
{
    sqlite3* db = nullptr;
    std::string answer = "cannot open";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
        answer = sqlite3_step(statement) == SQLITE_ROW
                     ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
                     : sqlite3_errmsg(db);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return answer;
}

int64_t lastAccepted(const std::vector<Player*>& all)
{
    int64_t last = -1;
    for (Player* p : all)
        for (int64_t t : p->accepted)
            last = std::max(last, t);
    return last;
}

int waitFor(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ServerAdminTest : public testing::Test {
protected:
    std::vector<std::string> command(std::vector<std::string> args, const fs::path& dataDir) const
    {
        args.insert(args.begin(), {VXM_SERVER_PATH, "--data", dataDir.string()});
        return args;
    }

    TempDir dir;
    ServerProcess server{dir.path / "server", freePort()};
};

// Backups are taken while turns are played and stored; each holds every
// turn acknowledged before it began, and a server killed under a backup
// leaves both the store and the backup sound.
TEST_F(ServerAdminTest, BackupsUnderLoadHoldEveryAcknowledgedTurnAndRestore)
{
    server.start();
    GameFiles files(dir.path, 2);
    const std::vector<InvitationLink> links = createGame(server, files, -1, dir.path);
    ASSERT_EQ(links.size(), 2u);
    Player north(links[0]), south(links[1]);
    const std::vector<Player*> all = {&north, &south};
    playTurns(all, 1);

    std::vector<std::pair<fs::path, int64_t>> backups; // the file, the last turn acknowledged before it began
    for (int i = 0; i < 3; ++i) {
        const fs::path file = dir.path / ("backup" + std::to_string(i) + ".sqlite");
        backups.emplace_back(file, lastAccepted(all));
        const pid_t pid = spawn(command({"--backup", file.string()}, server.dataDir()), dir.path / "backup.out",
                                dir.path / "backup.err");
        playTurns(all, 2);
        ASSERT_EQ(waitFor(pid), 0) << readText(dir.path / "backup.err");
    }

    const fs::path killed = dir.path / "killed.sqlite";
    const pid_t pid = spawn(command({"--backup", killed.string()}, server.dataDir()), dir.path / "backup.out",
                            dir.path / "backup.err");
    server.kill(SIGKILL);
    if (waitFor(pid) == 0)
        EXPECT_EQ(integrityOf(killed), "ok");
    else
        EXPECT_FALSE(fs::exists(killed)) << "a failed backup left a file";
    EXPECT_FALSE(fs::exists(killed.string() + ".partial"));
    EXPECT_EQ(integrityOf(server.dataDir() / "games.sqlite"), "ok");

    for (const auto& [file, acknowledged] : backups) {
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        const fs::path restored = dir.path / ("restored-" + file.stem().string());
        std::string out;
        ASSERT_EQ(runProgram(command({"--restore", file.string()}, restored), dir.path, out), 0) << out;
        auto store = openGameStore(defaultDatabase(restored));
        ASSERT_TRUE(store->game(links[0].gameId));
        EXPECT_GT(store->game(links[0].gameId)->turnNumber, acknowledged) << file << ": an acknowledged turn is missing";
        expectStoredChain(*store, links[0].gameId, north.firstFile, acknowledged + 1);
    }

    // Over the killed server's own store, which still has its write-ahead
    // log: the store is the backup's, not a mixture.
    std::string out;
    ASSERT_EQ(runProgram(command({"--restore", backups[0].first.string()}, server.dataDir()), dir.path, out), 0)
        << out;
    auto restored = openGameStore(server.database());
    auto backup = openGameStore(backups[0].first.string());
    EXPECT_EQ(restored->game(links[0].gameId), backup->game(links[0].gameId));
    EXPECT_EQ(integrityOf(server.dataDir() / "games.sqlite"), "ok");
}

// Restoring is refused while a server runs on the folder, and a file that is
// no game store is refused without touching the store.
TEST_F(ServerAdminTest, RestoreRefusesARunningServerAndAFileThatIsNoStore)
{
    server.start();
    GameFiles files(dir.path, 2);
    const std::vector<InvitationLink> links = createGame(server, files, -1, dir.path);
    const fs::path file = dir.path / "backup.sqlite";
    std::string out;
    ASSERT_EQ(runProgram(command({"--backup", file.string()}, server.dataDir()), dir.path, out), 0) << out;
    EXPECT_EQ(runProgram(command({"--restore", file.string()}, server.dataDir()), dir.path, out), 1);
    EXPECT_NE(out.find("a server is running on " + server.dataDir().string() + ": stop it first"), std::string::npos)
        << out;
    server.kill(SIGTERM);

    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"text", "not a database"},
        {"truncated", readText(file).substr(0, 3000)},
        {"other", ""}, // a sound SQLite file that holds no games
    };
    for (const auto& c : cases) {
        const fs::path bad = dir.path / (std::string(c.name) + ".sqlite");
        if (c.bytes.empty()) {
            sqlite3* db = nullptr;
            sqlite3_open(bad.c_str(), &db);
            sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        } else {
            std::ofstream(bad, std::ios::binary) << c.bytes;
        }
        EXPECT_EQ(runProgram(command({"--restore", bad.string()}, server.dataDir()), dir.path, out), 1) << c.name;
        EXPECT_NE(out.find("nothing was restored"), std::string::npos) << c.name << ": " << out;
        EXPECT_TRUE(openGameStore(server.database())->game(links[0].gameId)) << c.name;
    }
    EXPECT_EQ(runProgram(command({"--backup", file.string(), "--database", "postgresql://localhost/games"},
                                 server.dataDir()),
                         dir.path, out),
              1);
    EXPECT_NE(out.find("pg_dump"), std::string::npos) << out;
}

// A service manager's notify socket, as systemd holds it for a service.
class ManagerSocket {
public:
    explicit ManagerSocket(const fs::path& path) : path_(path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        std::strncpy(at.sun_path, path.c_str(), sizeof at.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0) << path;
    }
    ~ManagerSocket() { ::close(fd_); }

    // The next state told, skipping watchdog pings unless they are wanted;
    // "" when none comes in time.
    std::string next(bool pings = false)
    {
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20000) != 1)
                return "";
            char text[512];
            const ssize_t n = ::recv(fd_, text, sizeof text, 0);
            const std::string state(text, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
            if (pings || state != "WATCHDOG=1")
                return state;
        }
    }

    // What waits unread: the socket holds a few datagrams only, and a
    // state told when it is full is lost, as with systemd's.
    void drain()
    {
        char text[512];
        while (::recv(fd_, text, sizeof text, MSG_DONTWAIT) > 0) {
        }
    }

private:
    fs::path path_;
    int fd_ = -1;
};

// Run as systemd runs it: readiness and watchdog pings on the notify
// socket, log lines without stamps of its own, and on SIGHUP the settings
// file read again (a new certificate and host among them) while the game in
// play goes on on its open connections.
TEST_F(ServerAdminTest, AsAServiceItTellsItsManagerAndReloadsItsSettingsWithoutDroppingAGame)
{
    ManagerSocket manager(dir.path / "notify");
    const fs::path settings = dir.path / "server.conf";
    std::ofstream(settings) << "# the links' host\nhost = localhost\n\nidle = 30\n";
    fs::create_directories(server.dataDir());
    std::ofstream{server.logFile()};
    struct stat log {};
    ASSERT_EQ(::stat(server.logFile().c_str(), &log), 0);
    server.extraArgs = {"--config", settings.string()};
    server.extraEnv = {"NOTIFY_SOCKET=" + (dir.path / "notify").string(), "WATCHDOG_USEC=200000",
                       "JOURNAL_STREAM=" + std::to_string(log.st_dev) + ":" + std::to_string(log.st_ino)};
    server.start();
    EXPECT_EQ(manager.next(), "READY=1");
    EXPECT_EQ(manager.next(true), "WATCHDOG=1");
    EXPECT_EQ(manager.next(true), "WATCHDOG=1");
    EXPECT_EQ(readText(server.logFile()).rfind("listening on 127.0.0.1:", 0), 0u) << readText(server.logFile());
    EXPECT_EQ(readServerPlace(server.dataDir())->host, "localhost");

    GameFiles files(dir.path, 2);
    std::vector<InvitationLink> links = createGame(server, files, -1, dir.path);
    Player north(links[0]), south(links[1]);
    const std::vector<Player*> all = {&north, &south};
    playTurns(all, 1);

    ServerIdentity other;
    std::string error;
    ASSERT_TRUE(ensureServerIdentity(dir.path / "other", other, error)) << error;
    std::ofstream(settings) << "host = vexmoor.example\ncert = " << other.certificateFile << "\nkey = "
                            << other.keyFile << "\n";
    manager.drain();
    server.signal(SIGHUP);
    EXPECT_EQ(manager.next(), "RELOADING=1");
    EXPECT_EQ(manager.next(), "READY=1");
    EXPECT_NE(readText(server.logFile()).find("the options were read again: 1 games go on"), std::string::npos);
    EXPECT_EQ(readServerPlace(server.dataDir())->host, "vexmoor.example");
    playTurns(all, 2);
    expectAllFollowed(all);
    EXPECT_EQ(north.losses + south.losses, 0) << "a link dropped";

    // New connections meet the new certificate only.
    Player before(links[0]);
    EXPECT_TRUE(pumpUntil({&before}, [&] { return before.ended; }));
    EXPECT_EQ(before.fault, ClientFault::KeyMismatch);
    links[0].fingerprint = other.fingerprint;
    Player after(links[0]);
    EXPECT_TRUE(pumpUntil({&after}, [&] { return after.welcomes > 0; }));

    // Settings that do not read keep the ones in use.
    std::ofstream(settings) << "colour = blue\n";
    manager.drain();
    server.signal(SIGHUP);
    EXPECT_EQ(manager.next(), "RELOADING=1");
    EXPECT_EQ(manager.next(), "READY=1");
    EXPECT_NE(readText(server.logFile()).find("no setting is called \"colour\"; the ones in use stay"),
              std::string::npos)
        << readText(server.logFile());
    server.kill(SIGTERM);
    EXPECT_EQ(manager.next(), "STOPPING=1");
}

// A server installed from the packages into a fresh Debian root and run by
// the unit's command line (packaging/server/installCheck.sh, which names
// the links its admin command printed); skipped in every other run.
TEST(InstalledService, ItsLinksPlayATurn)
{
    const char* file = std::getenv("VXM_SERVICE_LINKS");
    if (!file)
        GTEST_SKIP() << "no installed service to play on (VXM_SERVICE_LINKS)";
    const std::vector<InvitationLink> links = linksIn(readText(file));
    ASSERT_EQ(links.size(), 2u) << readText(file);
    Player north(links[0]), south(links[1]);
    const std::vector<Player*> all = {&north, &south};
    playTurns(all, 1);
    expectAllFollowed(all);
    EXPECT_EQ(north.accepted.size() + south.accepted.size(), 1u);
}

// A connection to the figures' port with `request` sent on it.
int openHttp(uint16_t port, const std::string& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // Far beyond the server's own deadline: an answer that never ends is
    // told from a connection the server closed.
    const timeval wait{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    if (!request.empty())
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    return fd;
}

// Everything the server sends until it closes; "(still open)" when it does
// not close.
std::string answerOn(int fd)
{
    std::string answer;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            answer.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            answer += "(still open)";
        break;
    }
    ::close(fd);
    return answer;
}

std::string httpAnswer(uint16_t port, const std::string& request) { return answerOn(openHttp(port, request)); }

// The figures of a page by name (labels and all), each line checked.
std::map<std::string, double> figuresIn(const std::string& answer)
{
    std::map<std::string, double> figures;
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("Content-Type: text/plain; version=0.0.4"), std::string::npos) << answer;
    std::istringstream lines(answer.substr(answer.find("\r\n\r\n") + 4));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t space = line.rfind(' ');
        char* end = nullptr;
        const double value = std::strtod(line.c_str() + space + 1, &end);
        EXPECT_TRUE(space != std::string::npos && *end == '\0') << "not a figure: " << line;
        figures[line.substr(0, space)] = value;
    }
    return figures;
}

class MetricsTest : public ServerAdminTest {
protected:
    void SetUp() override
    {
        server.extraArgs = {"--metrics", "127.0.0.1:" + std::to_string(metricsPort)};
        server.start();
    }
    std::map<std::string, double> scrape() { return figuresIn(httpAnswer(metricsPort, "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n")); }

    uint16_t metricsPort = freePort();
};

const char* const gauges[] = {"games_in_memory", "games_stored", "connections", "turns_checked_total",
                              "turns_refused_total", "received_bytes_total", "sent_bytes_total"};
const char* const histograms[] = {"turn_check_seconds", "store_write_seconds"};

// Every figure is on the page, and they move with a turn accepted and one
// refused; the histograms' buckets add up.
TEST_F(MetricsTest, ThePageHoldsEveryFigureAndTheyRiseWithPlayedTurns)
{
    GameFiles files(dir.path, 2);
    const std::vector<InvitationLink> links = createGame(server, files, -1, dir.path);
    std::map<std::string, double> before = scrape();
    const std::string p = "vexmoor_server_";
    for (const char* name : gauges)
        EXPECT_TRUE(before.count(p + name)) << name;
    EXPECT_EQ(before[p + "games_stored"], 1);
    EXPECT_EQ(before[p + "turns_checked_total"], 0);

    Player north(links[0]), south(links[1]);
    const std::vector<Player*> all = {&north, &south};
    playTurns(all, 1);
    Player& mover = north.myTurn() ? north : south;
    mover.planTurn();
    mover.plannedDigest[0] ^= 1;
    mover.sendPlanned(mover.plannedTicks());
    mover.endTurn();
    ASSERT_TRUE(pumpUntil(all, [&] { return !mover.refused.empty(); }));

    std::map<std::string, double> after = scrape();
    EXPECT_EQ(after[p + "games_in_memory"], 1);
    EXPECT_EQ(after[p + "connections"], 2);
    EXPECT_EQ(after[p + "turns_checked_total"], 2);
    EXPECT_EQ(after[p + "turns_refused_total"], 1);
    EXPECT_GT(after[p + "received_bytes_total"], before[p + "received_bytes_total"]);
    EXPECT_GT(after[p + "sent_bytes_total"], before[p + "sent_bytes_total"]);
    for (const char* name : histograms) {
        const std::string h = p + name;
        double below = 0;
        for (double bound : Histogram::bounds) {
            char label[64];
            std::snprintf(label, sizeof label, "_bucket{le=\"%.6g\"}", bound);
            ASSERT_TRUE(after.count(h + label)) << h + label;
            EXPECT_GE(after[h + label], below) << h + label;
            below = after[h + label];
        }
        EXPECT_GE(after[h + "_bucket{le=\"+Inf\"}"], below);
        EXPECT_EQ(after[h + "_bucket{le=\"+Inf\"}"], after[h + "_count"]);
        EXPECT_GT(after[h + "_sum"], 0) << h;
        EXPECT_GE(after[h + "_count"], 1) << h;
    }
    EXPECT_EQ(after[p + "turn_check_seconds_count"], 2);
}

// Anything but GET /metrics gets its refusal and the connection closes; a
// request that does not come, or comes too large, is closed too.
TEST_F(MetricsTest, RequestsOtherThanTheFiguresAreRefusedAndClosed)
{
    const struct {
        const char* name;
        std::string request;
        std::string answer; // how the answer starts
    } cases[] = {
        {"POST", "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405"},
        {"HEAD", "HEAD /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405"},
        {"another path", "GET /metrics/../secret HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404"},
        {"a body", "GET /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n0123456789", "HTTP/1.1 413"},
        {"no HTTP", std::string("\x16\x03\x01\x02\x00\x01\r\n\r\n", 10), "HTTP/1.1 400"},
    };
    for (const auto& c : cases) {
        const std::string answer = httpAnswer(metricsPort, c.request);
        EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << c.name << ": " << answer;
        EXPECT_EQ(answer.find("vexmoor_server_"), std::string::npos) << c.name;
        EXPECT_EQ(answer.find("(still open)"), std::string::npos) << c.name;
    }
    // A head too large is refused before it is all read: the answer may be
    // lost to the reset that closing over unread bytes sends.
    const std::string large = httpAnswer(metricsPort, "GET /metrics HTTP/1.1\r\nX-Pad: " + std::string(20000, 'a') + "\r\n\r\n");
    EXPECT_TRUE(large.empty() || large.rfind("HTTP/1.1 431", 0) == 0) << large;
    // Silent and half-sent requests wait side by side for the deadline.
    const int silent = openHttp(metricsPort, "");
    const int half = openHttp(metricsPort, "GET /metrics HTTP/1.1\r\nHost: x\r\n");
    EXPECT_EQ(answerOn(silent), "");
    EXPECT_EQ(answerOn(half), "");
    EXPECT_FALSE(scrape().empty()) << "the figures are still served";

    std::string out;
    EXPECT_EQ(runProgram({VXM_SERVER_PATH, "--metrics", "localhost:x"}, dir.path, out), 2);
    EXPECT_NE(out.find("--metrics takes ADDRESS:PORT"), std::string::npos) << out;
}

} // namespace
} // namespace vxm::net::test
