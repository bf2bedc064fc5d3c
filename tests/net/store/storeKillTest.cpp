// A writer killed at random moments, with another process reading and
// writing beside it: every turn it acknowledged is stored, and the game's
// row and file match its last stored turn, never half of a turn.
// VXM_STORE_KILLS sets the number of kills (20 by default).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "net/store/storeTestData.h"
#include "net/store/storeTestSupport.h"

using namespace vxm;
using namespace vxm::test;

namespace {

class StoreKillTest : public StoreTest {};
INSTANTIATE_TEST_SUITE_P(Backends, StoreKillTest, testing::Values("sqlite", "postgresql"), backendName);

// Starts the victim with its standard output on a pipe; its pid and the
// pipe's reading end.
std::pair<pid_t, int> startVictim(const std::string& where, const std::string& id, const std::string& errors)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::string program = STORE_VICTIM;
    std::string whereArg = where;
    std::string idArg = id;
    char* argv[] = {program.data(), whereArg.data(), idArg.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    return {pid, ends[0]};
}

// Reads what is there within `limit`, appending to `text`; false at the end.
bool readFor(int fd, std::chrono::milliseconds limit, std::string& text)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        pollfd fd1{fd, POLLIN, 0};
        if (poll(&fd1, 1, int(left.count())) <= 0)
            return true;
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        text.append(buffer, std::size_t(got));
    }
}

// Reads until the victim has acknowledged a turn; false when it ended
// first or took a minute, which only a hang does.
bool readFirstAcknowledgement(int fd, std::string& text)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (text.find('\n') == std::string::npos)
        if (std::chrono::steady_clock::now() >= until || !readFor(fd, std::chrono::milliseconds(100), text))
            return false;
    return true;
}

// The last number on a complete line, or -1.
int64_t lastAcknowledged(const std::string& text)
{
    const std::size_t end = text.rfind('\n');
    if (end == std::string::npos)
        return -1;
    const std::size_t start = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return std::atoll(text.substr(from, end - from).c_str());
}

// The victim's connections name themselves, so that the test can wait for
// them to be gone.
const std::string victimName = "vxm_store_victim";

// A killed client's last statement goes on in its server process and may
// still commit (an acknowledged turn never depends on it); the check waits
// until the server processes of the victim's connections have ended.
void waitForVictimToLeave(const std::string& where)
{
    PGconn* conn = PQconnectdb(where.c_str());
    // Gone in moments; a busy machine may take seconds, a minute is a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (PQstatus(conn) == CONNECTION_OK && std::chrono::steady_clock::now() < until) {
        PGresult* busy = PQexec(conn, ("SELECT count(*) FROM pg_stat_activity WHERE application_name = '"
                                       + victimName + "'").c_str());
        const bool quiet = PQresultStatus(busy) == PGRES_TUPLES_OK && std::string(PQgetvalue(busy, 0, 0)) == "0";
        PQclear(busy);
        if (quiet)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    PQfinish(conn);
}

TEST_P(StoreKillTest, AcknowledgedTurnsSurviveAKill)
{
    const char* asked = std::getenv("VXM_STORE_KILLS");
    const int kills = asked ? std::max(1, std::atoi(asked)) : 20;
    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));

    const std::string id = "killed";
    ASSERT_TRUE(store_->createGame(rowFor(id, 0), seatsFor(4), fileFor(0)));

    const std::string errors = dir_.file("victim.log");
    int64_t stored = 0;
    int runsWithAcks = 0;
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        const auto [pid, output] =
            startVictim(GetParam() == "postgresql" ? where_ + "?application_name=" + victimName : where_, id, errors);
        ASSERT_GT(pid, 0);
        // From before the store is open to well into the turn loop; every
        // other kill comes after the victim's first acknowledged turn, so
        // that some do however slowly the machine runs it.
        const auto moment = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 250)(random));
        std::string said;
        bool running = k % 2 == 0 || readFirstAcknowledgement(output, said);
        running = running && readFor(output, moment / 2, said);
        // The admin command line at work in another process beside the
        // writer: it makes a game and reads the one in play, which it must
        // find whole up to some turn.
        ASSERT_TRUE(store_->createGame(rowFor("admin" + std::to_string(k), 0), {}, fileFor(0)));
        const int64_t seen = store_->game(id)->turnNumber;
        const int64_t from = std::max(int64_t(0), seen - 3);
        const std::vector<net::StoredTurn> seenTurns = store_->turns(id, from);
        ASSERT_GE(int64_t(seenTurns.size()), seen - from);
        for (std::size_t i = 0; i < seenTurns.size(); ++i)
            ASSERT_EQ(seenTurns[i], turnFor(from + int64_t(i))) << "a turn read while it was written";
        running = running && readFor(output, moment - moment / 2, said);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        while (readFor(output, std::chrono::milliseconds(1000), said)) {
        }
        close(output);
        ASSERT_TRUE(running && WIFSIGNALED(status)) << "the victim ended by itself: " << readText(errors);

        if (GetParam() == "postgresql")
            waitForVictimToLeave(where_);

        const int64_t acknowledged = lastAcknowledged(said);
        runsWithAcks += acknowledged >= 0;
        const auto store = open();
        const std::optional<net::GameRow> row = store->game(id);
        ASSERT_TRUE(row);
        const int64_t now = row->turnNumber;
        EXPECT_GE(now, std::max(stored, acknowledged + 1)) << "an acknowledged turn was lost";
        EXPECT_EQ(*row, rowFor(id, now));
        EXPECT_EQ(store->currentFile(id), fileFor(now)) << "the file does not match the last turn stored";
        // The turns stored since the last kill (those before were checked then).
        const std::vector<net::StoredTurn> turns = store->turns(id, stored);
        ASSERT_EQ(int64_t(turns.size()), now - stored);
        for (int64_t n = stored; n < now; ++n)
            ASSERT_EQ(turns[std::size_t(n - stored)], turnFor(n)) << "turn " << n;
        if (const auto live = store->liveTicks(id, now)) {
            EXPECT_EQ(*live, std::make_pair(liveFor(now), now));
        }
        stored = now;
    }
    std::printf("%s: %d kills, %lld turns stored, %d runs acknowledged a turn before the kill\n", GetParam().c_str(),
                kills, static_cast<long long>(stored), runsWithAcks);
    EXPECT_GT(runsWithAcks, 0) << "no kill came after a stored turn: the test saw nothing";
}

} // namespace
