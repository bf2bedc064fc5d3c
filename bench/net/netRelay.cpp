// Net play under load, against a real server (in this process, on the
// loopback address, TLS and all):
//   - relay latency: one player streams ticks, seven others watch; the time
//     from a tick leaving the player's program to reaching each watcher's;
//   - many games at once: each with a player streaming 20 ticks a second and
//     one watcher, the same latency measured across all of them;
//   - turns stored durably per second by the game store (SQLite, and
//     PostgreSQL when VXM_BENCH_POSTGRES names a database), and turns checked
//     per second by the battle host.
// The players and watchers are driven by one thread speaking the real
// protocol, so that two thousand connections need no two thousand threads.
//
//   netRelay [games] [seconds]     1000 games and 10 s by default
#include <allegro.h>

#include <utility> // Boost 1.74's Asio uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <thread>
#include <unordered_map>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include "assets/sampleData.h"
#include "battle/data/armyFile.h"
#include "battle/data/mapFile.h"
#include "battle/state/battleState.h"
#include "net/battleHost.h"
#include "net/gameSetup.h"
#include "net/protocol.h"
#include "net/server.h"
#include "net/store/gameStore.h"
#include "net/turnTicks.h"

using namespace vxm;
using namespace vxm::net;
namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

using Message = vxm::net::Message; // not the battle's message line

struct Seat {
    std::string game;
    int32_t seat;
    SeatKey key;
};

// One connection of the driver: joins, answers pings, hands messages on.
struct Conn : std::enable_shared_from_this<Conn> {
    Conn(asio::io_context& io, ssl::context& tls) : stream(io, tls) {}

    void open(uint16_t port, const Seat& s, std::function<void(Conn&, const Message&)> handler)
    {
        onMessage = std::move(handler);
        auto self = shared_from_this();
        stream.lowest_layer().async_connect(
            tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), [self, s](const boost::system::error_code& ec) {
                if (ec)
                    return self->fail("connect: " + ec.message());
                self->stream.lowest_layer().set_option(tcp::no_delay(true));
                self->stream.async_handshake(ssl::stream_base::client, [self, s](const boost::system::error_code& ec) {
                    if (ec)
                        return self->fail("handshake: " + ec.message());
                    Hello h;
                    h.gameId = s.game;
                    h.seat = s.seat;
                    h.key = s.key;
                    self->send(encodeFrame(h));
                    self->read();
                });
            });
    }
    void fail(const std::string& why)
    {
        std::fprintf(stderr, "netRelay: %s\n", why.c_str());
        failed = true;
    }
    void read()
    {
        auto self = shared_from_this();
        asio::async_read(stream, asio::buffer(header), [self](const boost::system::error_code& ec, std::size_t) {
            if (ec)
                return self->fail("read: " + ec.message());
            std::string error;
            auto h = decodeFrameHeader(self->header.data(), error);
            if (!h)
                return self->fail(error);
            self->payload.resize(h->length);
            asio::async_read(self->stream, asio::buffer(self->payload),
                             [self, type = h->type](const boost::system::error_code& ec, std::size_t) {
                                 if (ec)
                                     return self->fail("read: " + ec.message());
                                 std::string error;
                                 auto m = decodeMessage(type, self->payload.data(), self->payload.size(), error);
                                 if (!m)
                                     return self->fail(error);
                                 if (const Ping* p = std::get_if<Ping>(&*m))
                                     self->send(encodeFrame(Pong{p->nonce}));
                                 else if (const Error* e = std::get_if<Error>(&*m))
                                     return self->fail("server: " + e->sentence);
                                 else
                                     self->onMessage(*self, *m);
                                 self->read();
                             });
        });
    }
    void send(Blob frame)
    {
        out.push_back(std::move(frame));
        if (!writing)
            writeNext();
    }
    void writeNext()
    {
        if (out.empty()) {
            writing = false;
            return;
        }
        writing = true;
        if (out.size() > 1) { // as the server does: what waits together goes as one write
            Blob joined;
            while (!out.empty() && joined.size() < 65536) {
                joined.insert(joined.end(), out.front().begin(), out.front().end());
                out.pop_front();
            }
            out.push_front(std::move(joined));
        }
        auto self = shared_from_this();
        asio::async_write(stream, asio::buffer(out.front()), [self](const boost::system::error_code& ec, std::size_t) {
            if (ec)
                return self->fail("write: " + ec.message());
            self->out.pop_front();
            self->writeNext();
        });
    }

    ssl::stream<tcp::socket> stream;
    std::array<uint8_t, frameHeaderSize> header{};
    Blob payload;
    std::deque<Blob> out;
    bool writing = false, failed = false, welcomed = false;
    int64_t turn = 0;
    std::function<void(Conn&, const Message&)> onMessage;
};

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Latencies {
    std::vector<double> ms;
    // Shares of a core while measuring: the server's network thread, and
    // this driver's thread, which plays every player and watcher.
    double serverBusy = 0, driverBusy = 0;
    double serverCpu = 0; // seconds; per relayed tick it weighs little what else the machine runs
    std::size_t relayed = 0;
    void print(const char* what, std::size_t games)
    {
        if (ms.empty()) {
            std::printf("%s: no samples\n", what);
            return;
        }
        std::sort(ms.begin(), ms.end());
        double load[3] = {};
        getloadavg(load, 3);
        std::printf("%s: median %.2f ms, p99 %.2f ms, max %.2f ms, %zu samples, %zu games "
                    "(server's network thread %.0f%% of a core, %.0f us of it a tick relayed; driver %.0f%%; "
                    "load average %.1f)\n",
                    what, ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(), ms.size(), games,
                    100 * serverBusy, relayed ? 1e6 * serverCpu / double(relayed) : 0.0, 100 * driverBusy, load[0]);
    }
};

// A game file of `armies` small armies on a small map.
Blob makeFile(const fs::path& dir, int armies, uint32_t computers = 0, const std::vector<uint8_t>& levels = {},
              int mostOfAType = 3)
{
    const auto samples = assets::sampleArmies();
    std::vector<Blob> armyBytes;
    for (int i = 0; i < armies; ++i) {
        ArmyFile a = samples[static_cast<std::size_t>(i) % samples.size()].army;
        for (auto& t : a.types)
            t.unitCount = std::min(t.unitCount, mostOfAType);
        armyBytes.push_back(encodeArmy(a));
    }
    Blob file;
    BattleSummary summary;
    std::string error;
    if (!createGameFile("Bench.vxt", encodeMap(MapData(64, 64)), armyBytes, computers, file, summary, error, levels)) {
        std::fprintf(stderr, "netRelay: %s\n", error.c_str());
        std::exit(1);
    }
    (void)dir;
    return file;
}

std::vector<Seat> makeGames(GameStore& store, const Blob& file, int games, int seatsEach)
{
    BattleSummary summary;
    std::string error;
    summarizeGameFile(file, summary, error);
    std::vector<Seat> seats;
    for (int g = 0; g < games; ++g) {
        CreatedGame created;
        if (!storeNewGame(store, "Bench.vxt", file, summary, 0, created, error)) {
            std::fprintf(stderr, "netRelay: %s\n", error.c_str());
            std::exit(1);
        }
        for (int s = 0; s < seatsEach; ++s)
            seats.push_back({created.id, s, created.keys[static_cast<std::size_t>(s)]});
    }
    return seats;
}

// Streams ticks from seat 0 of each game at `rate` a second for `seconds`;
// every other seat watches. Returns the latencies seen by the watchers.
Latencies relay(uint16_t port, clockid_t serverClock, const std::vector<Seat>& seats, int seatsEach, double rate,
                double seconds)
{
    asio::io_context io;
    ssl::context tls(ssl::context::tls_client);
    tls.set_verify_mode(ssl::verify_none); // the bench measures the relay, the pinning is tested elsewhere
    const std::size_t games = seats.size() / static_cast<std::size_t>(seatsEach);
    std::vector<std::shared_ptr<Conn>> players, watchers;
    std::vector<std::vector<Clock::time_point>> sent(games);
    Latencies lat;
    int welcomed = 0;
    bool measuring = false;
    std::size_t opened = 0;
    std::function<void()> openMore;
    auto onMessage = [&](std::size_t game) {
        return [&, game](Conn& c, const Message& m) {
            if (const Welcome* w = std::get_if<Welcome>(&m)) {
                c.turn = w->turnNumber;
                c.welcomed = true;
                if (++welcomed == static_cast<int>(opened))
                    openMore();
            } else if (const Ticks* t = std::get_if<Ticks>(&m)) {
                const auto now = Clock::now();
                if (measuring && t->firstTick < static_cast<int64_t>(sent[game].size()))
                    lat.ms.push_back(std::chrono::duration<double, std::milli>(now - sent[game][t->firstTick]).count());
            }
        };
    };
    // Players come in a hundred at a time, as they would over minutes; the
    // latency is measured once everyone is in.
    openMore = [&] {
        const std::size_t until = std::min(seats.size(), opened + 100);
        for (; opened < until; ++opened) {
            auto c = std::make_shared<Conn>(io, tls);
            const std::size_t game = opened / static_cast<std::size_t>(seatsEach);
            c->open(port, seats[opened], onMessage(game));
            (seats[opened].seat == 0 ? players : watchers).push_back(c);
        }
    };
    openMore();
    // The ticks of a pointer that wanders, as a person's would. Players do
    // not play in step: each game's tick falls in its own slot of the period.
    InputSnapshot tick;
    asio::steady_timer timer(io);
    constexpr int slots = 20;
    const auto slotLength = std::chrono::duration<double>(1.0 / rate / slots);
    Clock::time_point start{}, next{};
    double serverStart = 0, driverStart = 0;
    int slot = 0;
    std::function<void()> step = [&] {
        if (welcomed < static_cast<int>(seats.size())) {
            timer.expires_after(std::chrono::milliseconds(20));
            timer.async_wait([&](const boost::system::error_code&) { step(); });
            return;
        }
        if (!measuring) {
            measuring = true;
            start = next = Clock::now();
            serverStart = cpuSeconds(serverClock);
            driverStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        }
        if (Clock::now() - start > std::chrono::duration<double>(seconds)) {
            const double wall = std::chrono::duration<double>(Clock::now() - start).count();
            lat.serverCpu = cpuSeconds(serverClock) - serverStart;
            lat.serverBusy = lat.serverCpu / wall;
            for (const auto& times : sent)
                lat.relayed += times.size();
            lat.driverBusy = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - driverStart) / wall;
            io.stop();
            return;
        }
        for (std::size_t g = static_cast<std::size_t>(slot); g < players.size(); g += slots) {
            tick.mouseX = 100 + static_cast<int>(sent[g].size() % 400);
            tick.cursorX = static_cast<int32_t>(sent[g].size() % 60);
            const int64_t first = static_cast<int64_t>(sent[g].size());
            sent[g].push_back(Clock::now());
            players[g]->send(encodeFrame(Ticks{players[g]->turn, first, 1, encodeTicks({TickRun{1, tick}})}));
        }
        slot = (slot + 1) % slots;
        next += std::chrono::duration_cast<Clock::duration>(slotLength);
        timer.expires_at(next);
        timer.async_wait([&](const boost::system::error_code&) { step(); });
    };
    step();
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds + 120);
    while (!io.stopped() && Clock::now() < deadline)
        io.run_for(std::chrono::milliseconds(100));
    int failures = 0;
    for (const auto& c : players)
        failures += c->failed;
    for (const auto& c : watchers)
        failures += c->failed;
    if (failures)
        std::printf("connections failed: %d\n", failures);
    return lat;
}

void storeTurns(const std::string& where, const Blob& file, int turns)
{
    std::unique_ptr<GameStore> store;
    try {
        store = openGameStore(where);
    } catch (const StoreError& e) {
        std::printf("turns stored: %s not opened: %s\n", where.c_str(), e.what());
        return;
    }
    const std::vector<Seat> seats = makeGames(*store, file, 20, 1);
    const Blob stored = storedForm(file);
    // A turn of two minutes of ordinary input.
    std::vector<TickRun> runs;
    for (int i = 0; i < 2400; ++i) {
        InputSnapshot t;
        t.mouseX = i % 640;
        t.cursorX = i / 40 % 64;
        t.leftButton = i % 97 == 0;
        appendRuns(runs, {TickRun{1, t}});
    }
    const Blob ticks = encodeTicks(runs);
    std::vector<int64_t> next(seats.size(), 0);
    std::vector<GameRow> rows;
    for (const Seat& seat : seats)
        rows.push_back(*store->game(seat.game));
    const auto begin = Clock::now();
    for (int i = 0; i < turns; ++i) {
        const std::size_t g = static_cast<std::size_t>(i) % seats.size();
        GameRow& row = rows[g];
        StoredTurn turn{next[g], 0, 1, ticks, 2400, Blob(32, 7)};
        row.turnNumber = next[g] + 1;
        if (!store->appendTurn(seats[g].game, turn, stored, row)) {
            std::printf("turns stored: a turn was refused\n");
            return;
        }
        ++next[g];
    }
    const double s = std::chrono::duration<double>(Clock::now() - begin).count();
    std::printf("turns stored durably (%s): %.0f a second, %d turns of %zu + %zu bytes\n",
                where.rfind("sqlite:", 0) == 0 ? "SQLite" : "PostgreSQL", turns / s, turns, stored.size(), ticks.size());
}

// What one round of live saving asks of the network thread: `games` games
// `ticks` into a turn of a wandering pointer, the last quarter second's five
// ticks new since the round before. The running encoding against encoding
// every whole turn again, on the thread's own clock so that other programs
// on the machine weigh less.
void liveSaveRound(int games, int ticks)
{
    auto tickAt = [](int i) {
        InputSnapshot t;
        t.mouseX = 100 + i % 400;
        t.cursorX = i / 40 % 64;
        t.leftButton = i % 97 == 0;
        return t;
    };
    constexpr int fresh = 5;
    std::vector<TurnTicks> held(static_cast<std::size_t>(games));
    for (TurnTicks& h : held) {
        for (int i = 0; i < ticks - fresh; ++i)
            h.append({TickRun{1, tickAt(i)}});
        h.encoded(); // the round before
        for (int i = ticks - fresh; i < ticks; ++i)
            h.append({TickRun{1, tickAt(i)}});
    }
    std::vector<std::vector<TickRun>> whole;
    for (const TurnTicks& h : held)
        whole.push_back(h.runs());
    std::vector<EncodedTicks> parts;
    std::vector<Blob> again;
    const double a = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (TurnTicks& h : held)
        parts.push_back(h.encodedParts());
    const double b = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (const auto& runs : whole)
        again.push_back(encodeTicks(runs));
    const double c = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    std::vector<Blob> kept;
    for (const EncodedTicks& p : parts)
        kept.push_back(p.whole());
    if (kept != again) {
        std::printf("live save round: the running encoding differs from the whole one\n");
        return;
    }
    std::printf("live ticks of %d games %d s into their turns, the network thread's part of a save: %.2f ms a round "
                "(each whole turn encoded again: %.2f ms, %.0fx)\n",
                games, ticks / 20, (b - a) * 1000, (c - b) * 1000, (c - b) / std::max(b - a, 1e-9));
}

// Turns played by the computer first, then timed as the server checks them.
void checkTurns(const Blob& file)
{
    struct Turn {
        Blob start;
        uint32_t seed;
        std::vector<TickRun> runs;
    };
    std::vector<Turn> turns;
    TurnResult result;
    std::string error;
    Blob at = file;
    int64_t ticks = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        Turn t{at, 1000u + i, {}};
        if (!playComputerTurn(at, t.seed, t.runs, result, error))
            break;
        ticks += countTicks(t.runs);
        at = result.nextFile;
        turns.push_back(std::move(t));
    }
    std::vector<Digest> expected;
    for (const Turn& t : turns) {
        if (!checkTurn(t.start, t.seed, t.runs, result, error))
            std::printf("turns checked: a turn the computer played was refused: %s\n", error.c_str());
        expected.push_back(result.digest);
    }
    // Every thread checks every turn a few times over, on a battle of its
    // own, as the server's workers do; the verdicts must not depend on it.
    constexpr int rounds = 4;
    auto perSecond = [&](int threads) {
        std::atomic<int> wrong{0};
        const auto begin = Clock::now();
        std::vector<std::thread> workers;
        for (int w = 0; w < threads; ++w)
            workers.emplace_back([&] {
                auto own = std::make_unique<Battle>();
                BattleScope bound(*own);
                TurnResult r;
                std::string why;
                for (int round = 0; round < rounds; ++round)
                    for (std::size_t i = 0; i < turns.size(); ++i)
                        if (!checkTurn(turns[i].start, turns[i].seed, turns[i].runs, r, why) || r.digest != expected[i])
                            ++wrong;
            });
        for (std::thread& w : workers)
            w.join();
        const double s = std::chrono::duration<double>(Clock::now() - begin).count();
        if (wrong > 0)
            std::printf("turns checked: %d checks on %d threads differ from one thread's\n", wrong.load(), threads);
        return double(threads) * rounds * turns.size() / s;
    };
    const double one = turns.empty() ? 0.0 : perSecond(1);
    const double two = turns.empty() ? 0.0 : perSecond(2);
    std::printf("turns checked: %.0f a second on one thread, %.0f on two (%.2fx; %zu computer turns of %.0f ticks "
                "on average)\n",
                one, two, one > 0 ? two / one : 0.0, turns.size(), turns.empty() ? 0.0 : double(ticks) / turns.size());
}

} // namespace

// How long a player joining a game waits for its Welcome while the
// server's workers play other games' computer turns: in `busy` games two
// Hard seats play their turns from the server's start, and meanwhile players
// join fresh games of their own one after another (each join loads its game
// on a worker).
void joinWait(const fs::path& dir, int threads, int busy, int joins)
{
    const std::string database = "sqlite:" + (dir / ("join" + std::to_string(threads) + ".sqlite")).string();
    std::vector<Seat> probes;
    {
        auto store = openGameStore(database);
        // Two Hard seats that play one after the other, then a person's
        // seat nobody takes: the game waits for them once both have played.
        makeGames(*store, makeFile(dir, 3, 0b011, {HardLevel, HardLevel, NormalLevel}, 8), busy, 0);
        probes = makeGames(*store, makeFile(dir, 2), joins, 1);
    }
    ServerOptions options;
    options.port = 0;
    options.dataDir = dir;
    options.database = database;
    options.threads = threads;
    options.log = [](const std::string&) {};
    Server server(options);
    std::string error;
    if (!server.start(error)) {
        std::printf("join wait: %s\n", error.c_str());
        return;
    }
    std::thread serving([&] { server.run(false); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the computer turns under way
    std::vector<double> ms;
    asio::io_context io;
    ssl::context tls(ssl::context::tls_client);
    tls.set_verify_mode(ssl::verify_none);
    std::vector<std::shared_ptr<Conn>> joined; // kept open until the server stops
    for (const Seat& s : probes) {
        auto c = std::make_shared<Conn>(io, tls);
        const auto start = Clock::now();
        c->open(server.port(), s, [&](Conn& conn, const vxm::net::Message& m) {
            if (std::holds_alternative<Welcome>(m) && !conn.welcomed) {
                conn.welcomed = true;
                ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
        });
        joined.push_back(c);
        while (!c->welcomed && !c->failed && Clock::now() - start < std::chrono::seconds(60)) {
            io.restart();
            io.run_for(std::chrono::milliseconds(20));
        }
    }
    server.stop();
    serving.join();
    if (ms.empty()) {
        std::printf("join wait: no player got in\n");
        return;
    }
    std::sort(ms.begin(), ms.end());
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("join wait while %d games' computer turns run, %d worker%s: median %.1f ms, "
                "max %.1f ms, %zu of %d joins (load average %.1f)\n",
                busy, threads, threads == 1 ? "" : "s", ms[ms.size() / 2], ms.back(), ms.size(), joins, load[0]);
}

int main(int argc, char** argv)
{
    install_allegro(SYSTEM_NONE, &errno, std::atexit);
    const int manyGames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const double seconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 10.0;
    std::string pattern = (fs::temp_directory_path() / "vxm-netrelay-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());

    const Blob eight = makeFile(dir, 8), two = makeFile(dir, 2);
    const std::string database = "sqlite:" + (dir / "games.sqlite").string();
    std::vector<Seat> sevenWatch, many;
    {
        auto store = openGameStore(database);
        sevenWatch = makeGames(*store, eight, 1, 8);
        many = makeGames(*store, two, manyGames, 2);
    }

    ServerOptions options;
    options.port = 0;
    options.dataDir = dir;
    options.database = database;
    options.log = [](const std::string& line) {
        if (std::getenv("NETRELAY_VERBOSE"))
            std::fprintf(stderr, "server: %s\n", line.c_str());
    };
    Server server(options);
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "netRelay: %s\n", error.c_str());
        return 1;
    }
    std::thread serving([&] { server.run(false); });
    clockid_t serverClock{};
    pthread_getcpuclockid(serving.native_handle(), &serverClock);

    relay(server.port(), serverClock, sevenWatch, 8, 100, seconds).print("relay latency, 7 watchers", 1);
    relay(server.port(), serverClock, many, 2, 20, seconds)
        .print("relay latency, 1 watcher a game at 20 ticks/s", many.size() / 2);

    server.stop();
    serving.join();

    liveSaveRound(manyGames, 2400);
    storeTurns("sqlite:" + (dir / "turns.sqlite").string(), two, 400);
    if (const char* pg = std::getenv("VXM_BENCH_POSTGRES"))
        storeTurns(pg, two, 400);
    checkTurns(two);
    joinWait(dir, 1, 4, 20);
    joinWait(dir, 2, 4, 20);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
