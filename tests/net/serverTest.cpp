// A real VXMServer on the loopback address: games made and listed from the
// command line, played by headless players through their invitation links
// while others watch, links cut and servers killed in the middle of turns.
#include <random>
#include <utility> // Boost 1.74's Asio uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include "battle/core/emailGame.h"
#include "battle/record/battleHistory.h"
#include "faultProxy.h"
#include "net/server.h"
#include "netFixture.h"
#include "support/postgres.h"

namespace vxm::net::test {
namespace {

std::unique_ptr<GameStore> storeOf(const ServerProcess& server) { return openGameStore(server.database()); }

std::vector<ExtraBlock> extraBlocksOf(const Blob& file)
{
    std::string error;
    EXPECT_TRUE(decodeBattle(file, "game file", error)) << error;
    return loadedExtraBlocks();
}

// Sends raw bytes over TLS and returns the sentence of the Error the server
// answers with ("" when none came before the connection closed).
std::string answerToRawBytes(uint16_t port, const Blob& bytes, int mostMessages = 8)
{
    namespace asio = boost::asio;
    asio::io_context io;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.set_verify_mode(asio::ssl::verify_none);
    asio::ssl::stream<asio::ip::tcp::socket> s(io, tls);
    s.lowest_layer().connect({asio::ip::make_address("127.0.0.1"), port});
    s.handshake(asio::ssl::stream_base::client);
    asio::write(s, asio::buffer(bytes));
    for (int i = 0; i < mostMessages; ++i) {
        std::array<uint8_t, frameHeaderSize> header{};
        boost::system::error_code ec;
        asio::read(s, asio::buffer(header), ec);
        std::string error;
        const std::optional<FrameHeader> h = ec ? std::nullopt : decodeFrameHeader(header.data(), error);
        if (!h)
            return "";
        Blob payload(h->length);
        asio::read(s, asio::buffer(payload), ec);
        const std::optional<Message> m = ec ? std::nullopt : decodeMessage(h->type, payload.data(), payload.size(), error);
        if (!m)
            return "";
        if (const Error* e = std::get_if<Error>(&*m))
            return e->sentence;
    }
    return "";
}

class ServerTest : public testing::Test {
protected:
    TempDir dir;
    ServerProcess server{dir.path / "server", freePort()};
};

TEST_F(ServerTest, CommandLineMakesListsExportsAndImportsGames)
{
    std::string out;
    EXPECT_EQ(runProgram({VXM_SERVER_PATH, "--help"}, dir.path, out), 0);
    EXPECT_NE(out.find("--create"), std::string::npos);
    EXPECT_EQ(runProgram({VXM_SERVER_PATH, "--version"}, dir.path, out), 0);
    EXPECT_NE(out.find("VXMServer"), std::string::npos);
    EXPECT_EQ(runProgram({VXM_SERVER_PATH, "--bogus"}, dir.path, out), 2);

    GameFiles files(dir.path);
    EXPECT_NE(runProgram({VXM_SERVER_PATH, "--data", server.dataDir().string(), "--create", "--map", files.map,
                          "--army", files.armies[0]},
                         dir.path, out),
              0)
        << "one army is no game";
    fs::create_directories(server.dataDir());
    const std::vector<InvitationLink> links = createGame(server, files, 1, dir.path);
    ASSERT_EQ(links.size(), 3u);
    for (const InvitationLink& l : links) {
        EXPECT_EQ(l.gameId, links[0].gameId);
        EXPECT_EQ(l.port, server.port());
        EXPECT_EQ(l.fingerprint, links[0].fingerprint);
    }
    EXPECT_NE(links[0].key, links[1].key);
    EXPECT_EQ(fs::status(server.dataDir() / "server-key.pem").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const std::string dbText = readText(server.dataDir() / "games.sqlite");
    EXPECT_EQ(dbText.find(std::string(links[0].key.begin(), links[0].key.end())), std::string::npos)
        << "a secret is stored as it is";

    ASSERT_EQ(runProgram({VXM_SERVER_PATH, "--data", server.dataDir().string(), "--list"}, dir.path, out), 0);
    EXPECT_NE(out.find(links[0].gameId), std::string::npos);
    EXPECT_NE(out.find("River.vxt"), std::string::npos);

    const std::string emg = (dir.path / "out.emg").string();
    ASSERT_EQ(runProgram({VXM_SERVER_PATH, "--data", server.dataDir().string(), "--export", links[0].gameId, emg},
                         dir.path, out),
              0)
        << out;
    EXPECT_NE(runProgram({VXM_SERVER_PATH, "--data", server.dataDir().string(), "--export", "nosuch", emg}, dir.path,
                         out),
              0);
    ASSERT_EQ(runProgram({VXM_SERVER_PATH, "--data", server.dataDir().string(), "--import", emg}, dir.path, out), 0)
        << out;
    EXPECT_EQ(linksIn(out.substr(0, out.find("VXMServer:"))).size(), 3u) << out;
    auto store = storeOf(server);
    EXPECT_EQ(store->games().size(), 2u);
    std::ofstream(dir.path / "junk.emg") << "not a game";
    EXPECT_NE(runProgram({VXM_SERVER_PATH, "--data", server.dataDir().string(), "--import",
                          (dir.path / "junk.emg").string()},
                         dir.path, out),
              0);
}

// A game made in another shell, with no --listen or --host repeated, gets
// links to the server that runs on the data folder, wherever it listens;
// with none running, the command says so after the links.
TEST_F(ServerTest, LinksFromTheCommandLineLeadToTheServerThatRuns)
{
    GameFiles files(dir.path, 2);
    const std::vector<std::string> create = {VXM_SERVER_PATH, "--data", server.dataDir().string(), "--create",
                                             "--map", files.map, "--army", files.armies[0], "--army", files.armies[1]};
    const std::string notRunning = "no server is running on " + server.dataDir().string();
    std::string out, err;
    ASSERT_EQ(runProgram(create, dir.path, out, &err), 0) << err;
    std::vector<InvitationLink> links = linksIn(out);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].port, defaultPort);
    EXPECT_NE(err.find(notRunning), std::string::npos) << err;

    server.extraArgs = {"--host", "localhost"};
    server.start();
    ASSERT_EQ(runProgram(create, dir.path, out, &err), 0) << err;
    links = linksIn(out);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1].host, "localhost");
    EXPECT_EQ(links[1].port, server.port());
    EXPECT_EQ(err, "");
    Player south(links[1]);
    EXPECT_TRUE(pumpUntil({&south}, [&] { return south.welcomes > 0; })) << "the link does not reach the server";

    server.kill(SIGKILL);
    ASSERT_EQ(runProgram(create, dir.path, out, &err), 0) << err;
    links = linksIn(out);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].port, server.port()) << "where the server listened last";
    EXPECT_NE(err.find(notRunning), std::string::npos) << err;
}

// The whole story, headless: two people play by their links while a third
// program watches, one link is cut mid-turn and the server is killed
// mid-turn and started again; every turn is checked and stored. (A battle
// fought to its end is the next test's: three armies on open ground do not
// always come to one.)
TEST_F(ServerTest, TwoPlayTurnsWhileAThirdWatchesThroughCutsAndAKill)
{
    fs::create_directories(server.dataDir());
    server.start();
    GameFiles files(dir.path);
    std::vector<InvitationLink> links = createGame(server, files, 2, dir.path);
    ASSERT_EQ(links.size(), 3u);
    FaultProxy proxy(server.port());
    proxy.setDelay(3ms);
    InvitationLink viaProxy = links[0];
    viaProxy.port = proxy.port();
    Player north(viaProxy), south(links[1]), watcher(links[2]);
    watcher.watchOnly = true; // the computer's seat
    const std::vector<Player*> all = {&north, &south, &watcher};

    int turnsPlayed = 0;
    bool cut = false;
    playTurns(all, 9, [&](Player& mover) {
        ++turnsPlayed;
        if (!cut && turnsPlayed >= 2 && mover.seat == north.seat) {
            cut = true;
            const int welcomes = mover.welcomes;
            proxy.cutAll();
            ASSERT_TRUE(pumpUntil(all, [&] { return mover.welcomes > welcomes; }, 5000ms))
                << "the cut player is not back within 5 s";
        }
        if (turnsPlayed == 4) {
            std::vector<int> before;
            for (Player* p : all)
                before.push_back(p->welcomes);
            server.kill(SIGKILL);
            server.start();
            ASSERT_TRUE(pumpUntil(all, [&] {
                for (std::size_t i = 0; i < all.size(); ++i)
                    if (all[i]->welcomes <= before[i])
                        return false;
                return true;
            }, 10000ms)) << "the players did not come back after the restart";
        }
    });
    EXPECT_GE(turnsPlayed, 4) << "a person was beaten too soon for the story";
    EXPECT_TRUE(cut);
    expectAllFollowed(all);
    EXPECT_GE(north.losses, 2);
    EXPECT_GE(watcher.turnsFollowed, 8);

    north.client.chat("Well played, Sir!");
    ASSERT_TRUE(pumpUntil(all, [&] { return !south.chats.empty() && !watcher.chats.empty(); }, 5000ms));
    EXPECT_EQ(south.chats.front(), "0: Well played, Sir!");

    server.kill(SIGTERM);
    auto store = storeOf(server);
    expectStoredChain(*store, links[0].gameId, watcher.firstFile, 9);
}

TEST_F(ServerTest, ARefusedTurnIsReportedAndTheGameStaysAtItsStart)
{
    fs::create_directories(server.dataDir());
    server.start();
    GameFiles files(dir.path, 2);
    std::vector<InvitationLink> links = createGame(server, files, -1, dir.path);
    ASSERT_EQ(links.size(), 2u);
    Player north(links[0]), south(links[1]);
    const std::vector<Player*> all = {&north, &south};
    ASSERT_TRUE(pumpUntil(all, [&] { return settled(all); }));

    // The last tick left out: the turn does not pass where the player says.
    north.planTurn();
    std::vector<TickRun> all_ = north.planned;
    north.planned = sliceRuns(all_, 0, countTicks(all_) - 1);
    north.sendPlanned(north.plannedTicks());
    north.endTurn();
    ASSERT_TRUE(pumpUntil(all, [&] { return !north.refused.empty(); }));
    EXPECT_NE(north.refused.front().find("did not pass"), std::string::npos) << north.refused.front();
    ASSERT_TRUE(pumpUntil(all, [&] { return !north.playing && north.runs.empty() && south.runs.empty(); }))
        << "the turn is not back at its start";
    EXPECT_EQ(storeOf(server)->game(links[0].gameId)->turnNumber, 0);

    // A wrong digest for ticks that do pass.
    north.refused.clear();
    north.planTurn();
    north.plannedDigest[0] ^= 1;
    north.sendPlanned(north.plannedTicks());
    north.endTurn();
    ASSERT_TRUE(pumpUntil(all, [&] { return !north.refused.empty(); }));
    EXPECT_NE(north.refused.front().find("differs"), std::string::npos) << north.refused.front();
    ASSERT_TRUE(pumpUntil(all, [&] { return !north.playing && north.runs.empty(); }));

    // And the honest turn goes through.
    north.refused.clear();
    playTurns({&north, &south}, 1);
    EXPECT_EQ(north.accepted, std::vector<int64_t>{0});
    EXPECT_EQ(storeOf(server)->game(links[0].gameId)->turnNumber, 1);
}

// A battle played to its end: the turn that ends it mid-way is checked and
// kept like any other, everyone hears that the game is over and who won, the
// game takes no more turns, and its history replays every stored turn from
// the battle's first, so that it can be watched again.
TEST_F(ServerTest, ABattlePlayedToItsEndIsFinishedForEveryoneWithItsHistory)
{
    fs::create_directories(server.dataDir());
    server.start();
    GameFiles files(dir.path, 2, true);
    // One tank against three: the sample armies may run dry and never end.
    for (std::size_t p = 0; p < files.armies.size(); ++p) {
        std::string error;
        const ArmyFile army{p == 0 ? "North" : "South", {ArmyUnitType{"Tank", 1, 0, 1, 2, 20, 10, p == 0 ? 1 : 3}}};
        ASSERT_TRUE(writeArmyFile(files.armies[p], army, error)) << error;
    }
    std::vector<InvitationLink> links = createGame(server, files, 1, dir.path);
    ASSERT_EQ(links.size(), 2u);
    Player north(links[0]), watcher(links[1]);
    watcher.watchOnly = true; // the computer's seat
    const std::vector<Player*> all = {&north, &watcher};
    playTurns(all, 400);
    ASSERT_TRUE(north.finished) << "the battle did not end in 400 turns";
    ASSERT_TRUE(watcher.finished);
    expectAllFollowed(all);

    auto store = storeOf(server);
    const std::optional<GameRow> row = store->game(links[0].gameId);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->finished);
    BattleSummary summary;
    std::string error;
    Blob current;
    ASSERT_TRUE(fromStoredForm(store->currentFile(links[0].gameId), current, error)) << error;
    ASSERT_TRUE(summarizeGameFile(current, summary, error)) << error;
    EXPECT_TRUE(summary.over);
    EXPECT_EQ(row->victor, summary.victor);
    const std::vector<StoredTurn> turns = store->turns(links[0].gameId, 0);
    expectStoredChain(*store, links[0].gameId, watcher.firstFile, static_cast<int64_t>(turns.size()));

    // The history holds every stored turn, as it was stored.
    const std::vector<ExtraBlock> extras = extraBlocksOf(current);
    const ExtraBlock* block = findExtraBlock(extras, BattleHistoryBlock);
    ASSERT_NE(block, nullptr);
    BattleHistory history;
    ASSERT_TRUE(decodeBattleHistory(block->data, history, error)) << error;
    ASSERT_EQ(history.turns.size(), turns.size());
    for (std::size_t i = 0; i < turns.size(); ++i) {
        EXPECT_EQ(history.turns[i].player, turns[i].player) << "turn " << i;
        EXPECT_EQ(history.turns[i].seed, turns[i].seed) << "turn " << i;
        EXPECT_EQ(encodeTicks(history.turns[i].runs), turns[i].ticks) << "turn " << i;
    }

    // Over means over: a late join is told so, and a turn sent now is not taken.
    Player late(links[0]);
    ASSERT_TRUE(pumpUntil({&late}, [&] { return late.welcomes > 0; }));
    EXPECT_TRUE(late.finished);
    late.client.sendTicks(late.turn, {TickRun{5, InputSnapshot{}}});
    late.client.endTurn(late.turn, Digest{});
    pumpUntil({&late}, [&] { return late.ended; }, 1000ms);
    EXPECT_TRUE(late.accepted.empty());
    EXPECT_EQ(store->game(links[0].gameId)->turnNumber, row->turnNumber);
}

TEST_F(ServerTest, BadJoinsAndDamagedFramesGetTheirSentenceAndHarmNoGame)
{
    fs::create_directories(server.dataDir());
    server.start();
    GameFiles files(dir.path, 2);
    std::vector<InvitationLink> links = createGame(server, files, -1, dir.path);
    ASSERT_EQ(links.size(), 2u);

    InvitationLink wrongKey = links[0];
    wrongKey.key[5] ^= 1;
    InvitationLink otherSeat = links[0];
    otherSeat.seat = 1;
    InvitationLink noGame = links[0];
    noGame.gameId = "gone";
    InvitationLink noSeat = links[0];
    noSeat.seat = 5;
    InvitationLink wrongServer = links[0];
    wrongServer.fingerprint[0] ^= 1;
    InvitationLink nobody = links[0];
    nobody.port = freePort();
    struct Case {
        const char* name;
        InvitationLink link;
        ClientFault fault;
    };
    const Case cases[] = {
        {"wrong key", wrongKey, ClientFault::Refused},
        {"another seat's link", otherSeat, ClientFault::Refused},
        {"no seat of that number", noSeat, ClientFault::Refused},
        {"no such game", noGame, ClientFault::NoSuchGame},
        {"another server's key", wrongServer, ClientFault::KeyMismatch},
        {"no server there", nobody, ClientFault::Unreachable},
    };
    ClientOptions quick;
    quick.giveUpFirst = 1000ms;
    for (const Case& c : cases) {
        Player p(c.link, quick);
        ASSERT_TRUE(pumpUntil({&p}, [&] { return p.ended; }, 10000ms)) << c.name;
        EXPECT_EQ(p.fault, c.fault) << c.name;
        EXPECT_EQ(p.welcomes, 0) << c.name;
    }
    EXPECT_EQ(faultSentence(ClientFault::KeyMismatch), "The server's key does not match the invitation, Sir!");

    // A message out of place closes that connection and no game.
    Message reply;
    std::array<uint8_t, 32> seen{};
    std::string error;
    EXPECT_FALSE(requestOnce("127.0.0.1", server.port(), &links[0].fingerprint, TurnAccepted{0}, reply, seen, error));
    EXPECT_NE(error.find("may not send"), std::string::npos) << error;
    EXPECT_TRUE(requestOnce("127.0.0.1", server.port(), &links[0].fingerprint, ListGames{}, reply, seen, error))
        << error;
    ASSERT_TRUE(std::holds_alternative<GameList>(reply));
    EXPECT_EQ(std::get<GameList>(reply).games.size(), 1u);

    // Damaged frames: each closes its own connection with a sentence.
    Hello hello;
    hello.gameId = links[0].gameId;
    hello.version = protocolVersion + 1;
    Blob badSeat = encodeFrame(Hello{protocolVersion, links[0].gameId, 0, {}, -1, 0});
    badSeat[frameHeaderSize + 2 + 4 + links[0].gameId.size()] = 9;
    struct Raw {
        const char* name;
        Blob bytes;
        const char* says;
    };
    const Raw raws[] = {
        {"longer than allowed", {0, 0, 0x20, 0, 1, 0}, "longer than"},
        {"unknown type", {2, 0, 0, 0, 77, 0}, "unknown"},
        {"seat out of range", badSeat, "seat"},
        {"another version", encodeFrame(hello), "protocol version"},
    };
    for (const Raw& r : raws)
        EXPECT_NE(answerToRawBytes(server.port(), r.bytes).find(r.says), std::string::npos) << r.name;

    // None of it harmed the game.
    Player north(links[0]), south(links[1]);
    playTurns({&north, &south}, 2);
    expectAllFollowed({&north, &south});
    EXPECT_EQ(north.accepted, std::vector<int64_t>{0});
}

// A link that stalls (bytes held, nothing closed) is noticed as dead by the
// client's own clock and left; once the link flows again the client is back
// in its game within moments, and a short stall in the middle of a turn only
// delays it.
TEST_F(ServerTest, AStalledLinkIsNoticedAndTheClientIsBackSoonAfterItFlows)
{
    fs::create_directories(server.dataDir());
    server.start();
    GameFiles files(dir.path, 2);
    std::vector<InvitationLink> links = createGame(server, files, -1, dir.path);
    ASSERT_EQ(links.size(), 2u);
    FaultProxy proxy(server.port());
    InvitationLink viaProxy = links[0];
    viaProxy.port = proxy.port();
    ClientOptions watchful;
    watchful.deadSeconds = 2;
    watchful.pingSeconds = 1;
    Player north(viaProxy, watchful), south(links[1]);
    const std::vector<Player*> all = {&north, &south};
    ASSERT_TRUE(pumpUntil(all, [&] { return settled(all); }));

    using Clock = std::chrono::steady_clock;
    proxy.setStalled(true);
    const auto stalled = Clock::now();
    ASSERT_TRUE(pumpUntil(all, [&] { return north.losses > 0; }, 10000ms));
    EXPECT_LT(Clock::now() - stalled, 3500ms) << "a dead link is noticed within the client's limit";
    const int welcomes = north.welcomes;
    std::this_thread::sleep_for(1500ms); // retries meet the stall too
    proxy.setStalled(false);
    const auto flowing = Clock::now();
    ASSERT_TRUE(pumpUntil(all, [&] { return north.welcomes > welcomes; }, 10000ms));
    const auto back = Clock::now() - flowing;
    EXPECT_LT(back, 5000ms);
    std::printf("back in the game %.0f ms after the link flowed again\n",
                std::chrono::duration<double, std::milli>(back).count());

    playTurns(all, 3, [&](Player&) {
        proxy.setStalled(true);
        std::this_thread::sleep_for(800ms);
        proxy.setStalled(false);
    });
    expectAllFollowed(all);
    expectStoredChain(*storeOf(server), links[0].gameId, south.firstFile, 3);
}

// The server is killed at random moments while turns are played: every turn
// it acknowledged is there after the restart, the stored game plays again
// turn by turn, and the players come back by themselves. VXM_NET_KILLS sets
// the number of kills (10 by default, 100 for the full run).
TEST_F(ServerTest, KilledAtRandomMomentsLosesNoAcknowledgedTurn)
{
    const char* env = std::getenv("VXM_NET_KILLS");
    const int kills = env ? std::max(1, std::atoi(env)) : 10;
    fs::create_directories(server.dataDir());
    server.start();
    GameFiles files(dir.path);
    std::vector<InvitationLink> links = createGame(server, files, 2, dir.path);
    ASSERT_EQ(links.size(), 3u);
    Player north(links[0]), south(links[1]), watcher(links[2]);
    watcher.watchOnly = true; // the computer's seat
    const std::vector<Player*> all = {&north, &south, &watcher};
    std::mt19937 random(20261217);
    int64_t acknowledged = -1;
    for (int k = 0; k < kills; ++k) {
        // Turns go on in the background of the kill: a person's turn is sent
        // whole and ended, and the kill comes somewhere between 0 and 300 ms later.
        ASSERT_TRUE(pumpUntil(all, [&] { return settled(all); })) << "kill " << k;
        for (Player* p : {&north, &south})
            if (p->myTurn()) {
                p->planTurn();
                p->sendPlanned(p->plannedTicks());
                p->endTurn();
            }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(random() % 300);
        pumpUntil(all, [&] { return std::chrono::steady_clock::now() >= until; });
        for (Player* p : {&north, &south})
            for (int64_t t : p->accepted)
                acknowledged = std::max(acknowledged, t);
        server.kill(SIGKILL);
        const int64_t stored = storeOf(server)->game(links[0].gameId)->turnNumber;
        EXPECT_GT(stored, acknowledged) << "kill " << k << ": an acknowledged turn is missing";
        server.start();
    }
    playTurns(all, 2);
    expectAllFollowed(all);
    server.kill(SIGTERM); // the computer's turn that may follow would change the store under the check
    auto store = storeOf(server);
    expectStoredChain(*store, links[0].gameId, watcher.firstFile, acknowledged + 1);
}


// How many times the server's log says `text` after its first `from` bytes.
int logCount(const ServerProcess& server, const std::string& text, std::size_t from = 0)
{
    const std::string log = readText(server.logFile());
    int n = 0;
    for (std::size_t at = log.find(text, from); at != std::string::npos; at = log.find(text, at + 1))
        ++n;
    return n;
}

// A game everyone left in the middle of a turn is let go from the server's
// memory; whoever joins next gets it back from the store with the turn's
// ticks so far, and while anyone is in it, it stays.
TEST_F(ServerTest, AGameNoOneIsInIsLetGoAndReadAgainAtTheNextJoin)
{
    server.extraArgs = {"--idle", "1"};
    server.start();
    GameFiles files(dir.path, 2);
    std::vector<InvitationLink> links = createGame(server, files, -1, dir.path);
    ASSERT_EQ(links.size(), 2u);
    const std::string letGo = "game " + links[0].gameId + " let go from memory";

    std::vector<TickRun> planned;
    Digest digest{};
    int64_t half = 0;
    {
        Player north(links[0]), south(links[1]);
        ASSERT_TRUE(pumpUntil({&north, &south}, [&] { return settled({&north, &south}); }));
        north.planTurn();
        half = north.plannedTicks() / 2;
        north.sendPlanned(half);
        ASSERT_TRUE(pumpUntil({&north, &south}, [&] { return countTicks(south.runs) == half; }));
        planned = north.planned;
        digest = north.plannedDigest;
    }
    ASSERT_TRUE(pumpUntil({}, [&] { return logCount(server, letGo) == 1; }, 10000ms)) << readText(server.logFile());

    Player south(links[1]);
    ASSERT_TRUE(pumpUntil({&south}, [&] { return south.welcomes > 0; }));
    EXPECT_EQ(countTicks(south.runs), half) << "the turn's ticks so far come back from the store";
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(logCount(server, letGo), 1) << "a game someone is in was let go";

    // The player comes back and ends the turn where they left it.
    Player north(links[0]);
    ASSERT_TRUE(pumpUntil({&north, &south}, [&] { return north.welcomes > 0; }));
    ASSERT_EQ(countTicks(north.runs), half);
    // As the battle program does: the whole turn so far, of which the
    // server takes what it lacks.
    north.playing = true;
    north.runs = planned;
    north.client.sendTicks(north.turn, planned);
    north.client.endTurn(north.turn, digest);
    // Both on the next turn: the acceptance reaches the mover before the
    // next turn's start does.
    ASSERT_TRUE(
        pumpUntil({&north, &south}, [&] { return !north.accepted.empty() && north.turn == 1 && south.turn == 1; }));
    EXPECT_EQ(north.accepted, std::vector<int64_t>{0});
    expectAllFollowed({&north, &south});
    expectStoredChain(*storeOf(server), links[0].gameId, south.firstFile, 1);
}

// A client that stops reading and writing (its link stalled, nothing
// closed) is noticed by the server itself within its ten seconds, and the
// player's seat takes them back when their link returns.
TEST_F(ServerTest, ADeadLinkIsNoticedByTheServerAndTheSeatTakesThePlayerBack)
{
    server.start();
    GameFiles files(dir.path, 2);
    std::vector<InvitationLink> links = createGame(server, files, -1, dir.path);
    ASSERT_EQ(links.size(), 2u);
    FaultProxy proxy(server.port());
    InvitationLink viaProxy = links[0];
    viaProxy.port = proxy.port();
    ClientOptions patient; // so that the server is the one to notice
    patient.deadSeconds = 60;
    patient.pingSeconds = 30;
    Player north(viaProxy, patient), south(links[1]);
    const std::vector<Player*> all = {&north, &south};
    ASSERT_TRUE(pumpUntil(all, [&] { return settled(all); }));
    const int welcomes = north.welcomes;

    using Clock = std::chrono::steady_clock;
    const std::size_t logBefore = readText(server.logFile()).size();
    proxy.setStalled(true);
    const auto stalled = Clock::now();
    ASSERT_TRUE(pumpUntil(all, [&] { return logCount(server, "s, closed", logBefore) > 0; }, 15000ms))
        << readText(server.logFile());
    const auto noticed = Clock::now() - stalled;
    // Its ten seconds run from the last word it heard, before the stall; the
    // rest is the log line reaching the test on a machine that may be busy.
    EXPECT_LE(noticed, 12000ms) << "noticed late";
    EXPECT_EQ(logCount(server, ": left game " + links[0].gameId, logBefore), 1);
    std::printf("the server noticed the dead link %.1f s after it stalled\n",
                std::chrono::duration<double>(noticed).count());

    proxy.setStalled(false);
    ASSERT_TRUE(pumpUntil(all, [&] { return north.welcomes > welcomes; }, 5000ms)) << "the seat did not take the player back";
    playTurns(all, 2);
    expectAllFollowed(all);
    EXPECT_EQ(north.accepted, std::vector<int64_t>{0});
}

// Whoever holds a seat's link learns how its game stands without joining,
// whether the game is in the server's memory or only in its store; a link
// that would not join is refused as a join is, and one connection may not
// ask without end.
TEST_F(ServerTest, AnySeatHolderLearnsHowItsGameStandsWithoutJoining)
{
    server.start();
    GameFiles files(dir.path);
    std::vector<InvitationLink> links = createGame(server, files, 2, dir.path);
    ASSERT_EQ(links.size(), 3u);
    std::vector<std::string> armies;
    for (const SeatRow& seat : storeOf(server)->seats(links[0].gameId))
        armies.push_back(seat.armyName);

    auto expectStatus = [&](const InvitationLink& link, int64_t turn, int32_t player) {
        GameStatus status;
        ClientFault fault = ClientFault::Unreachable;
        std::string error;
        ASSERT_TRUE(askGameStatus(link, status, fault, error)) << "seat " << link.seat << ": " << error;
        EXPECT_EQ(fault, ClientFault::None);
        EXPECT_EQ(status.game.gameId, link.gameId);
        EXPECT_EQ(status.game.mapName, "River.vxt");
        EXPECT_EQ(status.game.turnNumber, turn);
        EXPECT_EQ(status.game.player, player);
        EXPECT_FALSE(status.game.finished);
        EXPECT_EQ(status.game.victor, -1);
        EXPECT_GT(status.game.turnSince, 0);
        EXPECT_EQ(status.armies, armies);
    };
    for (const InvitationLink& link : links) // from the store: no one has joined
        expectStatus(link, 0, 0);
    EXPECT_EQ(logCount(server, "joined game"), 0) << "asking is not joining";

    Player north(links[0]), south(links[1]);
    playTurns({&north, &south}, 1);
    expectStatus(links[2], north.turn, north.current); // from memory, the game in play

    InvitationLink wrongKey = links[0];
    wrongKey.key[0] ^= 1;
    InvitationLink otherSeat = links[0];
    otherSeat.seat = 1;
    InvitationLink noSeat = links[0];
    noSeat.seat = 6;
    InvitationLink noGame = links[0];
    noGame.gameId = "gone";
    InvitationLink wrongServer = links[0];
    wrongServer.fingerprint[3] ^= 1;
    InvitationLink nobody = links[0];
    nobody.port = freePort();
    const std::pair<InvitationLink, ClientFault> faults[] = {
        {wrongKey, ClientFault::Refused},       {otherSeat, ClientFault::Refused},
        {noSeat, ClientFault::Refused},         {noGame, ClientFault::NoSuchGame},
        {wrongServer, ClientFault::KeyMismatch}, {nobody, ClientFault::Unreachable},
    };
    for (const auto& [link, expected] : faults) {
        GameStatus status;
        ClientFault fault = ClientFault::None;
        std::string error;
        EXPECT_FALSE(askGameStatus(link, status, fault, error)) << "seat " << link.seat;
        EXPECT_EQ(fault, expected) << error;
        EXPECT_EQ(error, faultSentence(expected));
    }

    Blob many;
    for (int i = 0; i < 257; ++i) {
        const Blob f = encodeFrame(AskStatus{links[1].gameId, links[1].seat, links[1].key});
        many.insert(many.end(), f.begin(), f.end());
    }
    EXPECT_NE(answerToRawBytes(server.port(), many, 300).find("Too many games asked"), std::string::npos);

    // None of it harmed the game.
    playTurns({&north, &south}, 1);
    expectAllFollowed({&north, &south});
}

// A server holds so many connections at most: one more is turned away
// before its handshake, and comes in once a place is free.
TEST_F(ServerTest, ConnectionsBeyondTheMostAreTurnedAwayUntilOneCloses)
{
    server.extraArgs = {"--most-connections", "2"};
    server.start();
    GameFiles files(dir.path);
    std::vector<InvitationLink> links = createGame(server, files, -1, dir.path);
    ASSERT_EQ(links.size(), 3u);
    Player north(links[0]);
    auto south = std::make_unique<Player>(links[1]);
    ASSERT_TRUE(pumpUntil({&north, south.get()}, [&] { return north.welcomes > 0 && south->welcomes > 0; }));

    ClientOptions quick;
    quick.giveUpFirst = 1500ms;
    Player turnedAway(links[2], quick);
    ASSERT_TRUE(pumpUntil({&turnedAway}, [&] { return turnedAway.ended; }, 10000ms));
    EXPECT_EQ(turnedAway.fault, ClientFault::Unreachable);
    EXPECT_EQ(turnedAway.welcomes, 0);
    EXPECT_GT(logCount(server, "a connection refused: 2 are open"), 0);

    south.reset();
    Player west(links[2]);
    ASSERT_TRUE(pumpUntil({&north, &west}, [&] { return west.welcomes > 0; }, 10000ms)) << "no place came free";
}

// Two servers on one PostgreSQL database: a player on each, each watching
// the other's turns live through their own server; either server killed in
// the middle of a turn and started again loses nothing.
TEST(ServersOnPostgres, ATurnPlayedThroughOneIsWatchedLiveThroughTheOther)
{
    static vxm::test::PostgresServer postgres;
    if (!postgres.ok()) {
        if (vxm::test::postgresRequired())
            FAIL() << "PostgreSQL is needed in CI: " << postgres.why();
        GTEST_SKIP() << "no PostgreSQL to test against: " << postgres.why();
    }
    const std::string database = postgres.newDatabase("twoservers");
    ASSERT_FALSE(database.empty()) << postgres.why();
    TempDir dir;
    // One data folder, so one certificate: the links fit either server.
    ServerProcess first(dir.path / "server", freePort(), database), second(dir.path / "server", freePort(), database);
    first.start();
    second.start();
    GameFiles files(dir.path, 2);
    std::vector<InvitationLink> links = createGame(first, files, -1, dir.path);
    ASSERT_EQ(links.size(), 2u);
    links[1].port = second.port();
    Player north(links[0]), south(links[1]);
    const std::vector<Player*> all = {&north, &south};

    int turnsPlayed = 0;
    playTurns(all, 6, [&](Player& mover) {
        ++turnsPlayed;
        if (turnsPlayed == 3 || turnsPlayed == 4) {
            ServerProcess& victim = mover.seat == 0 ? first : second;
            const int welcomes = mover.welcomes;
            victim.kill(SIGKILL);
            victim.start();
            ASSERT_TRUE(pumpUntil(all, [&] { return mover.welcomes > welcomes; }, 10000ms));
        }
    });
    EXPECT_EQ(turnsPlayed, 6);
    expectAllFollowed(all);
    expectStoredChain(*openGameStore(database), links[0].gameId, north.firstFile, 6);
}
} // namespace
} // namespace vxm::net::test
