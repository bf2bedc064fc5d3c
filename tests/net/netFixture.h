// What the server tests share: a real VXMServer process on the loopback
// address in a temporary folder, the files a game is made from, and a
// headless player that keeps the battle as its own program would: the turn
// start, the seed, the ticks so far, and on each new turn the battle played
// on from them (through the same battle host the server checks with).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "assets/sampleData.h"
#include "battle/data/armyFile.h"
#include "battle/data/mapFile.h"
#include "net/battleHost.h"
#include "net/client.h"
#include "net/gameSetup.h"
#include "net/link.h"
#include "net/store/gameStore.h"
#include "support/freePort.h"

namespace vxm::net::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder of its own per test, gone afterwards.
struct TempDir {
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "vxm-net-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

using vxm::test::freePort;

// Runs the program with the arguments and the test's environment with
// `env` ("NAME=value") added; its standard output and error go to files in
// `dir`. Returns the process id.
inline pid_t spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err,
                   const std::vector<std::string>& env = {})
{
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(o, 1);
        ::dup2(e, 2);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// The program to its end; its exit status. Its standard output in `out`,
// followed by its standard error unless `err` takes that.
inline int runProgram(const std::vector<std::string>& args, const fs::path& dir, std::string& out,
                      std::string* err = nullptr)
{
    const fs::path o = dir / "run.out", e = dir / "run.err";
    fs::remove(o);
    fs::remove(e);
    const pid_t pid = spawn(args, o, e);
    int status = 0;
    ::waitpid(pid, &status, 0);
    out = readText(o);
    if (err)
        *err = readText(e);
    else
        out += readText(e);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The links a command printed, one a line; a line that is no link fails.
inline std::vector<InvitationLink> linksIn(const std::string& out)
{
    std::vector<InvitationLink> links;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::string error;
        std::optional<InvitationLink> l = parseLink(line, error);
        EXPECT_TRUE(l) << line << ": " << error;
        if (l)
            links.push_back(*l);
    }
    return links;
}

class ServerProcess {
public:
    // `database` empty: SQLite in the data folder.
    ServerProcess(fs::path dataDir, uint16_t port, std::string database = "")
        : dataDir_(std::move(dataDir)), port_(port), database_(std::move(database))
    {
    }
    ~ServerProcess() { kill(SIGKILL); }

    // The data folder and database options, for the server and its commands.
    std::vector<std::string> where() const
    {
        std::vector<std::string> args = {"--data", dataDir_.string()};
        if (!database_.empty()) {
            args.push_back("--database");
            args.push_back(database_);
        }
        return args;
    }
    std::string database() const
    {
        return database_.empty() ? "sqlite:" + (dataDir_ / "games.sqlite").string() : database_;
    }

    // Starts it and waits until it listens.
    void start()
    {
        fs::create_directories(dataDir_);
        const fs::path log = dataDir_ / ("server-" + std::to_string(port_) + ".log");
        const std::size_t before = fs::exists(log) ? readText(log).size() : 0;
        std::vector<std::string> args = {VXM_SERVER_PATH, "--listen", "127.0.0.1:" + std::to_string(port_)};
        for (const std::string& a : where())
            args.push_back(a);
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        pid_ = spawn(args, dataDir_ / "server.out", log, extraEnv);
        // Moments, or seconds on a busy machine under the sanitizers; a minute is a hang.
        for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
            const std::string text = readText(log);
            if (text.find("listening on", before) != std::string::npos)
                return;
            std::this_thread::sleep_for(25ms);
        }
        ADD_FAILURE() << "the server did not start: " << readText(log);
    }
    void signal(int signal) const { ::kill(pid_, signal); }
    void kill(int signal)
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    uint16_t port() const { return port_; }
    const fs::path& dataDir() const { return dataDir_; }
    fs::path logFile() const { return dataDir_ / ("server-" + std::to_string(port_) + ".log"); }

    std::vector<std::string> extraArgs; // the server's own switches, from the next start on
    std::vector<std::string> extraEnv;  // and its environment

private:
    fs::path dataDir_;
    uint16_t port_;
    std::string database_;
    pid_t pid_ = -1;
};

// Two to three armies and a small map, written as a player's files.
struct GameFiles {
    // `openField`: a small map without the river, where the armies meet at
    // once and a battle is fought to its end in a few rounds.
    explicit GameFiles(const fs::path& dir, int armies = 3, bool openField = false)
    {
        const auto samples = assets::sampleArmies();
        for (int i = 0; i < armies; ++i) {
            this->armies.push_back((dir / ("army" + std::to_string(i) + ".vxa")).string());
            std::string error;
            ArmyFile army = samples[static_cast<std::size_t>(i) % samples.size()].army;
            // Small armies keep the turns short, yet last a few rounds.
            for (auto& t : army.types)
                t.unitCount = std::min(t.unitCount, 3);
            EXPECT_TRUE(writeArmyFile(this->armies.back(), army, error)) << error;
        }
        const int size = openField ? 20 : 40;
        MapData m(size, size);
        for (int x = 0; x < size && !openField; ++x)
            m.at(x, 20) = x % 10 == 5 ? Bridge : Water;
        map = (dir / (openField ? "Field.vxt" : "River.vxt")).string();
        std::string error;
        EXPECT_TRUE(writeMapFile(map, m, error)) << error;
    }
    std::vector<std::string> armies;
    std::string map;
};

// `VXMServer --create` for the files; the links in seat order. A lockstep
// game unless `sealed`: each program holds the battle, as the headless
// Player below plays it.
inline std::vector<InvitationLink> createGame(const ServerProcess& server, const GameFiles& files, int computerSeat,
                                              const fs::path& dir, bool sealed = false)
{
    std::vector<std::string> args = {VXM_SERVER_PATH, "--listen", "127.0.0.1:" + std::to_string(server.port()),
                                     "--create", "--map", files.map};
    if (!sealed)
        args.push_back("--lockstep");
    for (const std::string& a : server.where())
        args.push_back(a);
    for (const std::string& a : files.armies) {
        args.push_back("--army");
        args.push_back(a);
    }
    if (computerSeat >= 0) {
        args.push_back("--cpu");
        args.push_back(std::to_string(computerSeat));
    }
    std::string out, err;
    EXPECT_EQ(runProgram(args, dir, out, &err), 0) << out << err;
    return linksIn(out);
}

// One seat's program, headless: follows the game as the server tells it and
// plays its own turns with the computer's hand.
class Player {
public:
    Player(InvitationLink link, ClientOptions options = {}) : client(link, options), seat(link.seat) { client.start(); }

    // Takes every event waiting; returns false when the client ended.
    bool pump(std::chrono::milliseconds wait = 0ms)
    {
        std::optional<ClientEvent> e = wait.count() ? client.wait(wait) : client.poll();
        for (; e; e = client.poll()) {
            if (e->kind == ClientEvent::Kind::Ended) {
                fault = e->fault;
                ended = true;
                return false;
            }
            if (e->kind == ClientEvent::Kind::Lost) {
                ++losses;
                continue;
            }
            take(e->message);
        }
        return !ended;
    }

    void take(const Message& m)
    {
        if (const Welcome* w = std::get_if<Welcome>(&m)) {
            ++welcomes;
            if (firstFile.empty() && w->turnNumber == 0)
                firstFile = w->file;
            // Mid-turn of its own, the program keeps what it played; the
            // client sends the server what it lacks.
            const bool keepMine = playing && w->turnNumber == turn && countTicks(runs) >= w->tickCount;
            file = w->file;
            seed = w->seed;
            current = w->player;
            finished = w->finished;
            if (!keepMine) {
                turn = w->turnNumber;
                decodeTicks(w->ticks.data(), w->ticks.size(), w->tickCount, runs);
                playing = false;
            }
        } else if (const Ticks* t = std::get_if<Ticks>(&m)) {
            if (t->turnNumber == turn && t->firstTick == countTicks(runs)) {
                std::vector<TickRun> more;
                decodeTicks(t->ticks.data(), t->ticks.size(), t->count, more);
                appendRuns(runs, more);
            }
        } else if (const TurnStarted* s = std::get_if<TurnStarted>(&m)) {
            if (s->turnNumber == turn + 1) {
                TurnResult result;
                std::string reason;
                if (checkTurn(file, seed, runs, result, reason)) {
                    file = result.nextFile;
                    ++turnsFollowed;
                } else {
                    ++turnsNotFollowed;
                    followError = reason;
                }
            }
            turn = s->turnNumber;
            seed = s->seed;
            current = s->player;
            finished = s->finished;
            runs.clear();
            playing = false;
        } else if (const TurnAccepted* a = std::get_if<TurnAccepted>(&m)) {
            accepted.push_back(a->turnNumber);
        } else if (const TurnRefused* r = std::get_if<TurnRefused>(&m)) {
            refused.push_back(r->reason);
            playing = false; // the turn starts again from the Welcome that follows
        } else if (const Chat* c = std::get_if<Chat>(&m)) {
            chats.push_back(std::to_string(c->seat) + ": " + c->text);
        }
    }

    bool myTurn() const { return !finished && current == seat && turn >= 0 && !playing; }

    // Plays the whole turn with the computer's hand, without sending it yet.
    void planTurn()
    {
        planned.clear();
        std::string error;
        TurnResult result;
        ASSERT_TRUE(playComputerTurn(file, seed, planned, result, error)) << error;
        plannedDigest = result.digest;
        playing = true;
        sentTicks = 0;
    }
    int64_t plannedTicks() const { return countTicks(planned); }

    // Sends the next `count` planned ticks as they would be played.
    void sendPlanned(int64_t count)
    {
        count = std::min(count, plannedTicks() - sentTicks);
        if (count <= 0)
            return;
        const std::vector<TickRun> part = sliceRuns(planned, sentTicks, count);
        appendRuns(runs, part);
        client.sendTicks(turn, part);
        sentTicks += count;
    }
    void endTurn() { client.endTurn(turn, plannedDigest); }

    Client client;
    int32_t seat;
    bool watchOnly = false;
    Blob file, firstFile;
    uint32_t seed = 0;
    int64_t turn = -1;
    int32_t current = -1;
    bool finished = false;
    std::vector<TickRun> runs;
    bool playing = false;
    std::vector<TickRun> planned;
    Digest plannedDigest{};
    int64_t sentTicks = 0;
    int welcomes = 0, losses = 0, turnsFollowed = 0, turnsNotFollowed = 0;
    std::string followError;
    std::vector<int64_t> accepted;
    std::vector<std::string> refused, chats;
    bool ended = false;
    ClientFault fault = ClientFault::None;
};

// Pumps every player until `done` or the time is up.
inline bool pumpUntil(std::vector<Player*> players, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = 20000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        for (Player* p : players)
            p->pump();
        if (done())
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// Everyone agrees whose turn it is and no one is in the middle of one.
inline bool settled(const std::vector<Player*>& all)
{
    for (Player* p : all)
        if (p->turn != all[0]->turn || p->current != all[0]->current || p->turn < 0 || p->playing)
            return false;
    return true;
}

// Plays `count` turns: the people's with the computer's hand, streamed in
// quarters; `midTurn` runs after half of a person's turn was sent. Seats no
// one in `all` plays are the computer's.
inline void playTurns(const std::vector<Player*>& all, int count, const std::function<void(Player&)>& midTurn = nullptr)
{
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(pumpUntil(all, [&] { return settled(all); })) << "the players do not agree on the turn";
        if (all[0]->finished)
            return;
        const int64_t turn = all[0]->turn;
        Player* mover = nullptr;
        for (Player* p : all)
            if (!mover && !p->watchOnly && p->seat == all[0]->current)
                mover = p;
        if (mover) {
            Player& watcher = *(mover == all.back() ? all.front() : all.back());
            mover->planTurn();
            const int64_t quarter = std::max<int64_t>(1, mover->plannedTicks() / 4);
            mover->sendPlanned(quarter);
            mover->pump(5ms);
            mover->sendPlanned(quarter);
            if (midTurn)
                midTurn(*mover);
            // The watcher sees the turn as it is played, before it ends.
            ASSERT_TRUE(pumpUntil(all, [&] { return countTicks(watcher.runs) == mover->sentTicks; }))
                << "the watcher has " << countTicks(watcher.runs) << " ticks of " << mover->sentTicks;
            mover->sendPlanned(mover->plannedTicks());
            mover->endTurn();
        }
        ASSERT_TRUE(pumpUntil(all, [&] {
            for (Player* p : all)
                if (p->turn <= turn)
                    return false;
            return true;
        }, 60000ms)) << "turn " << turn << " did not end";
    }
    // A computer's turn may follow at once, reaching one player before
    // another: the players are compared only once they agree again.
    ASSERT_TRUE(pumpUntil(all, [&] { return settled(all); })) << "the players do not agree on the turn";
}

// Everyone followed every turn to the same battle (the computer's memory in
// the files may differ: it grows only where the computer thinks).
inline void expectAllFollowed(const std::vector<Player*>& all)
{
    Digest first{};
    std::string error;
    ASSERT_TRUE(gameFileDigest(all[0]->file, first, error)) << error;
    for (Player* p : all) {
        EXPECT_EQ(p->turnsNotFollowed, 0) << "seat " << p->seat << ": " << p->followError;
        EXPECT_TRUE(p->refused.empty()) << "seat " << p->seat << ": " << p->refused.front();
        Digest mine{};
        ASSERT_TRUE(gameFileDigest(p->file, mine, error)) << error;
        EXPECT_EQ(mine, first) << "seat " << p->seat << " holds another battle";
    }
}

// Every stored turn played again from the game's first file: each must give
// its stored digest, and the last the file the store holds now.
inline void expectStoredChain(GameStore& store, const std::string& id, const Blob& firstFile, int64_t atLeast)
{
    const std::vector<StoredTurn> turns = store.turns(id, 0);
    ASSERT_GE(static_cast<int64_t>(turns.size()), atLeast);
    Blob file = firstFile;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        const StoredTurn& t = turns[i];
        ASSERT_EQ(t.number, static_cast<int64_t>(i));
        std::vector<TickRun> runs;
        ASSERT_TRUE(decodeTicks(t.ticks.data(), t.ticks.size(), t.tickCount, runs)) << "turn " << i;
        TurnResult result;
        std::string reason;
        ASSERT_TRUE(checkTurn(file, t.seed, runs, result, reason)) << "turn " << i << ": " << reason;
        ASSERT_EQ(Blob(result.digest.begin(), result.digest.end()), t.digest) << "turn " << i;
        file = result.nextFile;
    }
    // The computer's memory rides in the file too and grows only where the
    // computer thinks, so the battles are compared.
    Digest replayed{}, stored{};
    std::string error;
    ASSERT_TRUE(gameFileDigest(file, replayed, error)) << error;
    Blob current;
    ASSERT_TRUE(fromStoredForm(store.currentFile(id), current, error)) << error;
    ASSERT_TRUE(gameFileDigest(current, stored, error)) << error;
    EXPECT_EQ(replayed, stored);
    EXPECT_EQ(store.game(id)->turnNumber, static_cast<int64_t>(turns.size()));
}

} // namespace vxm::net::test
