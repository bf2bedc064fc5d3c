// Turns stored durably a second: the game store's appendTurn, each call
// returning only once its turn is on disk, on SQLite and on a PostgreSQL
// server started here the way the tests start one. The reference is the
// disk itself: the same bytes written and fdatasync'ed in a plain file,
// which no store that syncs each turn alone can beat; turns of several
// games ending at once share a sync (group commit) and go past it.
//   storeBench [TURNS]   (VXM_STORE_BENCH_DIR: where the files go, /tmp by default)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "net/store/gameStore.h"
#include "support/postgres.h"

using namespace vxm;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t ticksSize = 6 * 1024;
constexpr std::size_t fileSize = 64 * 1024;

net::Blob bytes(std::size_t size, uint64_t seed)
{
    net::Blob out(size);
    uint64_t x = seed + 1;
    for (uint8_t& b : out) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        b = uint8_t(x >> 56);
    }
    return out;
}

struct Figures {
    double perSecond = 0;
    double medianMs = 0;
    double p99Ms = 0;
};

Figures figuresOf(std::vector<double> ms, double seconds)
{
    std::sort(ms.begin(), ms.end());
    return Figures{double(ms.size()) / seconds, ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

// The disk's own pace: a turn's bytes appended and synced, a turn at a time.
Figures diskCeiling(const std::string& dir, int turns)
{
    const std::string path = dir + "/ceiling.bin";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return {};
    const net::Blob turn = bytes(ticksSize, 1);
    std::vector<double> ms;
    const auto start = Clock::now();
    for (int i = 0; i < turns; ++i) {
        const auto t0 = Clock::now();
        if (write(fd, turn.data(), turn.size()) != ssize_t(turn.size()) || fdatasync(fd) != 0)
            break;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(fd);
    std::filesystem::remove(path);
    return ms.empty() ? Figures{} : figuresOf(ms, seconds);
}

// `turns` turns in all, played by `games` games at once, one thread each,
// as a server's games end their turns: all through one store object.
Figures storeTurns(const std::string& where, int turns, int games)
{
    const auto store = net::openGameStore(where);
    const int each = turns / games;
    // Made before the clock starts: only the store is timed.
    std::vector<net::StoredTurn> made;
    for (int n = 0; n < each; ++n)
        made.push_back(
            net::StoredTurn{n, n % 8, uint32_t(n), bytes(ticksSize, uint64_t(n)), 600, bytes(32, uint64_t(n))});
    const net::Blob file = bytes(fileSize, 7);
    for (int g = 0; g < games; ++g) {
        net::GameRow row;
        row.id = "bench" + std::to_string(games) + "-" + std::to_string(g);
        row.mapName = "Bench";
        if (!store->createGame(row, {}, bytes(fileSize, 0)))
            throw net::StoreError("the bench game " + row.id + " exists already");
    }

    std::vector<std::vector<double>> ms{std::size_t(games)};
    std::vector<std::string> failures{std::size_t(games), std::string()};
    auto play = [&](int g) {
        net::GameRow row;
        row.id = "bench" + std::to_string(games) + "-" + std::to_string(g);
        row.mapName = "Bench";
        try {
            for (int n = 0; n < each; ++n) {
                row.turnNumber = n + 1;
                row.currentPlayer = (n + 1) % 8;
                const auto t0 = Clock::now();
                if (!store->appendTurn(row.id, made[std::size_t(n)], file, row))
                    throw net::StoreError("turn " + std::to_string(n) + " of " + row.id + " was refused");
                ms[std::size_t(g)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        } catch (const std::exception& e) {
            failures[std::size_t(g)] = e.what();
        }
    };
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int g = 0; g < games; ++g)
        threads.emplace_back(play, g);
    for (std::thread& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<double> all;
    for (int g = 0; g < games; ++g) {
        if (!failures[std::size_t(g)].empty())
            throw net::StoreError(failures[std::size_t(g)]);
        const std::string id = "bench" + std::to_string(games) + "-" + std::to_string(g);
        if (int64_t(store->turns(id, 0).size()) != each)
            throw net::StoreError("the turns stored in " + id + " are not the turns sent");
        all.insert(all.end(), ms[std::size_t(g)].begin(), ms[std::size_t(g)].end());
    }
    return figuresOf(all, seconds);
}

void print(const char* name, const Figures& f, int turns, int games, const Figures& ceiling)
{
    std::printf("%s: %.0f turns a second stored durably, %d game%s at once (turn of %zu KB, game file of %zu KB, "
                "%d turns), %.2f of the disk's synced writes a second\n",
                name, f.perSecond, games, games == 1 ? "" : "s", ticksSize / 1024, fileSize / 1024, turns,
                ceiling.perSecond > 0 ? f.perSecond / ceiling.perSecond : 0.0);
    std::printf("%s: appendTurn with %d game%s at once: median %.2f ms, p99 %.2f ms\n", name, games,
                games == 1 ? "" : "s", f.medianMs, f.p99Ms);
}

constexpr int gameCounts[] = {1, 8, 32};
constexpr int liveGames = 1000;
constexpr std::size_t liveSize = 2 * 1024;

// A server's round of live-tick saves: every game's ticks so far, kept in
// one call (one transaction), against one call a game.
void measureLiveTicks(const char* name, const std::string& where)
{
    const auto store = net::openGameStore(where);
    std::vector<net::LiveTicks> games;
    for (int g = 0; g < liveGames; ++g) {
        net::GameRow row;
        row.id = "live-" + std::to_string(g);
        games.push_back(net::LiveTicks{row.id, 0, bytes(liveSize, uint64_t(g)), 40});
    }
    const auto made = Clock::now();
    for (const net::LiveTicks& g : games) {
        net::GameRow row;
        row.id = g.id;
        store->createGame(row, {}, net::Blob(64));
    }
    const double makeSeconds = std::chrono::duration<double>(Clock::now() - made).count();
    // The reference: the same round saved a game at a time, a sync each.
    const auto oneByOne = Clock::now();
    for (const net::LiveTicks& g : games)
        store->saveLiveTicks(g.id, g.turnNumber, g.ticks, g.tickCount);
    const double oneByOneMs = std::chrono::duration<double, std::milli>(Clock::now() - oneByOne).count();
    std::vector<double> rounds;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = Clock::now();
        store->saveLiveTicksTogether(games);
        rounds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(rounds.begin(), rounds.end());
    if (store->liveTicks(games.back().id, 0) != std::make_pair(games.back().ticks, int64_t(40)))
        throw net::StoreError("the live ticks saved are not the ticks sent");
    std::printf("%s: live ticks of %d games (%zu KB each) saved together in %.0f ms (median of 5), one call a game "
                "%.0f ms (%.1fx); making the games took %.1f s\n",
                name, liveGames, liveSize / 1024, rounds[2], oneByOneMs, oneByOneMs / rounds[2], makeSeconds);
}

void measure(const char* name, const std::string& where, int turns, const Figures& ceiling, int& failed)
{
    for (int games : gameCounts) {
        try {
            print(name, storeTurns(where, turns, games), turns, games, ceiling);
        } catch (const std::exception& e) {
            std::printf("%s: failed with %d games at once: %s\n", name, games, e.what());
            failed = 1;
        }
        std::fflush(stdout);
    }
    try {
        measureLiveTicks(name, where);
    } catch (const std::exception& e) {
        std::printf("%s: failed saving live ticks: %s\n", name, e.what());
        failed = 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int turns = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    const char* chosen = std::getenv("VXM_STORE_BENCH_DIR");
    std::string pattern = std::string(chosen ? chosen : "/tmp") + "/vxmstorebench.XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "storeBench: cannot make a folder in %s\n", chosen ? chosen : "/tmp");
        return 1;
    }
    const std::string dir = pattern;
    int failed = 0;

    const Figures ceiling = diskCeiling(dir, turns);
    std::printf("disk: %.0f synced writes a second (%zu KB each, %d writes, fdatasync after each), median %.2f ms\n",
                ceiling.perSecond, ticksSize / 1024, turns, ceiling.medianMs);
    std::fflush(stdout);
    measure("sqlite", "sqlite:" + dir + "/games.db", turns, ceiling, failed);

    {
        test::PostgresServer server;
        const std::string where = server.newDatabase("bench");
        if (where.empty()) {
            std::printf("postgresql: not measured: %s\n", server.why().c_str());
        } else {
            measure("postgresql", where, turns, ceiling, failed);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return failed;
}
