// The game store's behaviour, the same on SQLite and PostgreSQL.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "net/store/storeNews.h"
#include "net/store/storeTestData.h"
#include "net/store/storeTestSupport.h"

using namespace vxm;
using namespace vxm::test;
using net::Blob;
using net::GameRow;
using net::StoreError;

namespace {

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, testing::Values("sqlite", "postgresql"), backendName);

Blob everyByte()
{
    Blob bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(uint8_t(b));
    return bytes;
}

TEST_P(StoreTest, KeepsGamesTheirSeatsAndFiles)
{
    const GameRow alpha = rowFor("alpha", 0);
    GameRow beta = rowFor("beta", 0);
    beta.turnLimitHours = 0;
    beta.finished = true;
    beta.victor = 3;
    beta.turnSeed = 0xfffffffeu; // above INT32_MAX: kept unsigned
    beta.sealed = true;
    beta.turnSince = int64_t(1) << 40;
    ASSERT_TRUE(store_->createGame(beta, seatsFor(2), fileFor(50)));
    ASSERT_TRUE(store_->createGame(alpha, seatsFor(8), fileFor(0)));

    EXPECT_EQ(store_->game("alpha"), alpha);
    EXPECT_EQ(store_->game("beta"), beta);
    EXPECT_EQ(store_->games(), (std::vector<GameRow>{alpha, beta}));
    EXPECT_EQ(store_->gameCount(), 2);
    EXPECT_EQ(store_->seats("alpha"), seatsFor(8));
    EXPECT_EQ(store_->seats("beta"), seatsFor(2));
    EXPECT_EQ(store_->currentFile("alpha"), fileFor(0));
    EXPECT_EQ(store_->currentFile("beta"), fileFor(50));

    // A taken id is refused and what it names stays as it was.
    GameRow other = rowFor("alpha", 9);
    other.mapName = "Elsewhere";
    EXPECT_FALSE(store_->createGame(other, seatsFor(3), fileFor(9)));
    EXPECT_EQ(store_->game("alpha"), alpha);
    EXPECT_EQ(store_->seats("alpha"), seatsFor(8));
    EXPECT_EQ(store_->currentFile("alpha"), fileFor(0));

    EXPECT_EQ(store_->game("gamma"), std::nullopt);
    EXPECT_TRUE(store_->seats("gamma").empty());
    EXPECT_TRUE(store_->currentFile("gamma").empty());
    EXPECT_TRUE(store_->turns("gamma", 0).empty());
}

TEST_P(StoreTest, AppendsOnlyTheNextTurnWithItsFileAndRow)
{
    ASSERT_TRUE(store_->createGame(rowFor("g", 0), seatsFor(2), fileFor(0)));
    for (int64_t wrong : {int64_t(-1), int64_t(1), int64_t(5)}) {
        SCOPED_TRACE(wrong);
        EXPECT_FALSE(store_->appendTurn("g", turnFor(wrong), fileFor(9), rowFor("g", 9)));
    }
    EXPECT_EQ(store_->game("g"), rowFor("g", 0));
    EXPECT_EQ(store_->currentFile("g"), fileFor(0));
    EXPECT_TRUE(store_->turns("g", 0).empty());

    // The row's turn number follows the turns stored, whatever the caller
    // put in it; so does its id.
    GameRow next = rowFor("g", 1);
    next.turnNumber = 99;
    next.id = "elsewhere";
    ASSERT_TRUE(store_->appendTurn("g", turnFor(0), fileFor(1), next));
    EXPECT_EQ(store_->game("g"), rowFor("g", 1));
    EXPECT_EQ(store_->currentFile("g"), fileFor(1));
    EXPECT_EQ(store_->game("elsewhere"), std::nullopt);

    EXPECT_FALSE(store_->appendTurn("g", turnFor(0), fileFor(7), rowFor("g", 7))) << "a turn stored twice";
    for (int64_t n = 1; n < 4; ++n)
        ASSERT_TRUE(store_->appendTurn("g", turnFor(n), fileFor(n + 1), rowFor("g", n + 1)));
    EXPECT_EQ(store_->game("g"), rowFor("g", 4));
    EXPECT_EQ(store_->currentFile("g"), fileFor(4));

    const std::vector<net::StoredTurn> all{turnFor(0), turnFor(1), turnFor(2), turnFor(3)};
    EXPECT_EQ(store_->turns("g", 0), all);
    EXPECT_EQ(store_->turns("g", -3), all);
    EXPECT_EQ(store_->turns("g", 2), (std::vector<net::StoredTurn>{turnFor(2), turnFor(3)}));
    EXPECT_TRUE(store_->turns("g", 4).empty());

    EXPECT_FALSE(store_->appendTurn("nosuch", turnFor(0), fileFor(1), rowFor("nosuch", 1)));
    EXPECT_EQ(store_->game("nosuch"), std::nullopt);
}

TEST_P(StoreTest, LiveTicksBelongToTheTurnInPlay)
{
    ASSERT_TRUE(store_->createGame(rowFor("g", 0), seatsFor(2), fileFor(0)));
    EXPECT_EQ(store_->liveTicks("g", 0), std::nullopt);

    store_->saveLiveTicks("g", 0, patternBytes(10, 1), 3);
    EXPECT_EQ(store_->liveTicks("g", 0), std::make_pair(patternBytes(10, 1), int64_t(3)));
    store_->saveLiveTicks("g", 0, patternBytes(5000, 2), 70);
    EXPECT_EQ(store_->liveTicks("g", 0), std::make_pair(patternBytes(5000, 2), int64_t(70)));

    // Ticks of a turn not in play, or of no game, are not kept.
    store_->saveLiveTicks("g", 1, patternBytes(10, 3), 1);
    store_->saveLiveTicks("nosuch", 0, patternBytes(10, 3), 1);
    EXPECT_EQ(store_->liveTicks("g", 1), std::nullopt);
    EXPECT_EQ(store_->liveTicks("g", 0), std::make_pair(patternBytes(5000, 2), int64_t(70)));
    EXPECT_EQ(store_->liveTicks("nosuch", 0), std::nullopt);

    // Storing the turn drops its ticks, and a late writer cannot bring them back.
    ASSERT_TRUE(store_->appendTurn("g", turnFor(0), fileFor(1), rowFor("g", 1)));
    EXPECT_EQ(store_->liveTicks("g", 0), std::nullopt);
    store_->saveLiveTicks("g", 0, patternBytes(10, 4), 2);
    EXPECT_EQ(store_->liveTicks("g", 0), std::nullopt);
    store_->saveLiveTicks("g", 1, Blob{}, 0);
    EXPECT_EQ(store_->liveTicks("g", 1), std::make_pair(Blob{}, int64_t(0)));

    // Many games at once, under the same rules for each.
    ASSERT_TRUE(store_->createGame(rowFor("h", 0), seatsFor(2), fileFor(0)));
    store_->saveLiveTicksTogether({
        {"g", 1, patternBytes(40, 4), 2},
        {"g", 1, patternBytes(40, 5), 9},   // the later of two wins
        {"h", 0, patternBytes(30, 6), 8},
        {"h", 3, patternBytes(30, 7), 7},  // not the turn in play
        {"nosuch", 0, Blob{1}, 1},
        {"not an id", 0, Blob{1}, 1},
    });
    EXPECT_EQ(store_->liveTicks("g", 1), std::make_pair(patternBytes(40, 5), int64_t(9)));
    EXPECT_EQ(store_->liveTicks("h", 0), std::make_pair(patternBytes(30, 6), int64_t(8)));
    EXPECT_EQ(store_->liveTicks("h", 3), std::nullopt);
    store_->saveLiveTicksTogether({});
}

TEST_P(StoreTest, DeletesAGameWithAllItHolds)
{
    for (const char* id : {"alpha", "beta"}) {
        ASSERT_TRUE(store_->createGame(rowFor(id, 0), seatsFor(4), fileFor(0)));
        ASSERT_TRUE(store_->appendTurn(id, turnFor(0), fileFor(1), rowFor(id, 1)));
        store_->saveLiveTicks(id, 1, liveFor(1), 5);
    }
    EXPECT_TRUE(store_->deleteGame("alpha"));
    EXPECT_FALSE(store_->deleteGame("alpha"));
    EXPECT_FALSE(store_->deleteGame("nosuch"));

    EXPECT_EQ(store_->game("alpha"), std::nullopt);
    EXPECT_TRUE(store_->seats("alpha").empty());
    EXPECT_TRUE(store_->turns("alpha", 0).empty());
    EXPECT_TRUE(store_->currentFile("alpha").empty());
    EXPECT_EQ(store_->liveTicks("alpha", 1), std::nullopt);
    EXPECT_EQ(store_->games(), (std::vector<GameRow>{rowFor("beta", 1)}));
    EXPECT_EQ(store_->gameCount(), 1);
    EXPECT_EQ(store_->turns("beta", 0), (std::vector<net::StoredTurn>{turnFor(0)}));
    EXPECT_EQ(store_->liveTicks("beta", 1), std::make_pair(liveFor(1), int64_t(5)));

    // The id is free again, and nothing of the old game comes with it.
    ASSERT_TRUE(store_->createGame(rowFor("alpha", 0), seatsFor(2), fileFor(0)));
    EXPECT_EQ(store_->seats("alpha"), seatsFor(2));
    EXPECT_TRUE(store_->turns("alpha", 0).empty());
    EXPECT_TRUE(store_->appendTurn("alpha", turnFor(0), fileFor(1), rowFor("alpha", 1)));
}

TEST_P(StoreTest, OddBytesComeBackExactlyAndNoValueReachesSql)
{
    const std::vector<std::string> names{
        "O'Brien's \"army\"",
        "'); DROP TABLE vxm_games; --",
        std::string("nul\0inside", 10),
        "\xff\xfe\x80 not text \\x00 \\'",
        "",
    };
    GameRow row = rowFor("odd-Game_1", 0);
    row.mapName = names[1];
    std::vector<net::SeatRow> seats;
    for (std::size_t i = 0; i < names.size(); ++i)
        seats.push_back(net::SeatRow{int32_t(i), names[i], i % 2 ? everyByte() : Blob{}, i % 2 == 0});
    const Blob bigFile = patternBytes(1 << 20, 5);
    ASSERT_TRUE(store_->createGame(row, seats, bigFile));
    EXPECT_EQ(store_->game(row.id), row);
    EXPECT_EQ(store_->seats(row.id), seats);
    EXPECT_EQ(store_->currentFile(row.id), bigFile);

    net::StoredTurn turn{0, 7, 0xffffffffu, everyByte(), 0, Blob{}};
    GameRow next = rowFor(row.id, 1);
    next.mapName = names[2];
    ASSERT_TRUE(store_->appendTurn(row.id, turn, Blob{}, next));
    EXPECT_EQ(store_->turns(row.id, 0), std::vector<net::StoredTurn>{turn});
    EXPECT_EQ(store_->game(row.id), next);
    EXPECT_TRUE(store_->currentFile(row.id).empty());

    // Ids that are not game ids never reach the database: refused when a
    // game is made, found nowhere when looked up.
    const std::vector<std::string> badIds{
        "",
        std::string(65, 'a'),
        "a b",
        "x' OR '1'='1",
        "odd-Game_1'; DELETE FROM vxm_games; --",
        std::string("odd-Game_1\0", 11),
        "caf\xc3\xa9",
        "a/b",
    };
    for (const std::string& id : badIds) {
        SCOPED_TRACE(id);
        EXPECT_THROW(store_->createGame(rowFor(id, 0), {}, Blob{}), StoreError);
        EXPECT_EQ(store_->game(id), std::nullopt);
        EXPECT_TRUE(store_->seats(id).empty());
        EXPECT_TRUE(store_->turns(id, 0).empty());
        EXPECT_FALSE(store_->appendTurn(id, turnFor(1), Blob{}, rowFor(id, 2)));
        store_->saveLiveTicks(id, 1, Blob{1}, 1);
        EXPECT_EQ(store_->liveTicks(id, 1), std::nullopt);
        EXPECT_FALSE(store_->deleteGame(id));
    }
    EXPECT_TRUE(store_->createGame(rowFor(std::string(64, 'Z'), 0), {}, Blob{}));
    EXPECT_EQ(store_->games().size(), 2u);
    EXPECT_EQ(store_->game(row.id), next);
}

TEST_P(StoreTest, TwoHandlesShareOneDatabase)
{
    // The server and the admin command line, or two servers: each sees the
    // other's writes, and racing writers store each turn exactly once.
    const std::unique_ptr<net::GameStore> other = open();
    ASSERT_TRUE(store_->createGame(rowFor("g", 0), seatsFor(2), fileFor(0)));
    EXPECT_EQ(other->game("g"), rowFor("g", 0));
    EXPECT_FALSE(other->createGame(rowFor("g", 0), seatsFor(2), fileFor(0)));

    constexpr int64_t turns = 30;
    std::atomic<int> stored[2] = {0, 0};
    auto writer = [&](net::GameStore& store, std::atomic<int>& count) {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const int64_t n = store.game("g")->turnNumber;
            if (n >= turns)
                return;
            store.saveLiveTicks("g", n, liveFor(n), n);
            if (store.appendTurn("g", turnFor(n), fileFor(n + 1), rowFor("g", n + 1)))
                ++count;
        }
    };
    std::thread first(writer, std::ref(*store_), std::ref(stored[0]));
    std::thread second(writer, std::ref(*other), std::ref(stored[1]));
    first.join();
    second.join();

    EXPECT_EQ(stored[0] + stored[1], turns);
    std::vector<net::StoredTurn> expected;
    for (int64_t n = 0; n < turns; ++n)
        expected.push_back(turnFor(n));
    EXPECT_EQ(store_->turns("g", 0), expected);
    EXPECT_EQ(other->game("g"), rowFor("g", turns));
    EXPECT_EQ(store_->currentFile("g"), fileFor(turns));
    EXPECT_EQ(other->liveTicks("g", turns - 1), std::nullopt);
}

TEST_P(StoreTest, ManyThreadsWriteThroughOneStore)
{
    // A server's games end their turns at once: their writes share commits
    // (SQLite) or connections (PostgreSQL), and each still gets its own
    // answer, a refused turn among accepted ones included.
    constexpr int games = 8;
    constexpr int64_t turns = 12;
    for (int g = 0; g < games; ++g)
        ASSERT_TRUE(store_->createGame(rowFor("g" + std::to_string(g), 0), seatsFor(2), fileFor(0)));
    std::atomic<int> wrongAnswers{0};
    std::vector<std::thread> threads;
    for (int g = 0; g < games; ++g)
        threads.emplace_back([&, g] {
            const std::string id = "g" + std::to_string(g);
            for (int64_t n = 0; n < turns; ++n) {
                store_->saveLiveTicks(id, n, liveFor(n), n);
                wrongAnswers += store_->appendTurn(id, turnFor(n + 1), fileFor(0), rowFor(id, 0));
                wrongAnswers += !store_->appendTurn(id, turnFor(n), fileFor(n + 1), rowFor(id, n + 1));
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrongAnswers, 0);

    std::vector<net::StoredTurn> expected;
    for (int64_t n = 0; n < turns; ++n)
        expected.push_back(turnFor(n));
    for (int g = 0; g < games; ++g) {
        const std::string id = "g" + std::to_string(g);
        SCOPED_TRACE(id);
        EXPECT_EQ(store_->game(id), rowFor(id, turns));
        EXPECT_EQ(store_->turns(id, 0), expected);
        EXPECT_EQ(store_->currentFile(id), fileFor(turns));
        EXPECT_EQ(store_->liveTicks(id, turns - 1), std::nullopt);
    }
}

TEST_P(StoreTest, ServersStartingTogetherMakeTheTablesOnce)
{
    const std::string where = freshWhere();
    ASSERT_FALSE(where.empty());
    constexpr int servers = 4;
    std::vector<std::unique_ptr<net::GameStore>> opened(servers);
    std::vector<std::string> failures(servers);
    std::vector<std::thread> threads;
    for (int i = 0; i < servers; ++i)
        threads.emplace_back([&, i] {
            try {
                opened[std::size_t(i)] = net::openGameStore(where);
            } catch (const StoreError& e) {
                failures[std::size_t(i)] = e.what();
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < servers; ++i)
        ASSERT_TRUE(opened[std::size_t(i)]) << failures[std::size_t(i)];
    ASSERT_TRUE(opened[0]->createGame(rowFor("g", 0), seatsFor(2), fileFor(0)));
    for (const auto& store : opened)
        EXPECT_EQ(store->game("g"), rowFor("g", 0));
}

// What one listener heard, waited for with a limit.
class Heard {
public:
    void operator()(const std::string& channel, const Blob& payload)
    {
        std::lock_guard lock(mutex_);
        news_.emplace_back(channel, payload);
        changed_.notify_all();
    }
    std::vector<std::pair<std::string, Blob>> waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        // News comes in moments; a minute is a hang.
        changed_.wait_for(lock, std::chrono::minutes(1), [&] { return news_.size() >= count; });
        return news_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, Blob>> news_;
};

TEST_P(StoreTest, NewsReachesEveryStoreOnTheDatabase)
{
    const std::unique_ptr<net::GameStore> other = open();
    auto mine = std::make_shared<Heard>();
    auto theirs = std::make_shared<Heard>();
    store_->subscribe([mine](const std::string& c, const Blob& p) { (*mine)(c, p); });
    other->subscribe([theirs](const std::string& c, const Blob& p) { (*theirs)(c, p); });

    // Empty, every byte value, and the largest payload (more than one
    // NOTIFY holds once encoded).
    const std::vector<std::pair<std::string, Blob>> sent{
        {"alpha", Blob{}},
        {"beta", everyByte()},
        {"alpha", patternBytes(net::maxNewsPayload, 9)},
        {"", Blob{0}},
    };
    for (const auto& [channel, payload] : sent)
        store_->publish(channel, payload);
    EXPECT_EQ(theirs->waitFor(sent.size()), sent);
    EXPECT_EQ(mine->waitFor(sent.size()), sent);

    EXPECT_THROW(store_->publish("alpha", Blob(net::maxNewsPayload + 1)), StoreError);
    EXPECT_THROW(store_->publish(std::string(256, 'c'), Blob{}), StoreError);
    other->publish("gamma", Blob{1, 2});
    EXPECT_EQ(mine->waitFor(sent.size() + 1).back(), std::make_pair(std::string("gamma"), Blob{1, 2}));
}

// Works on the database behind the store's back, as an outside tool would.
void execRaw(const std::string& where, const std::string& sql)
{
    if (where.rfind("sqlite:", 0) == 0) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(where.substr(7).c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        return;
    }
    PGconn* conn = PQconnectdb(where.c_str());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK);
    PGresult* result = PQexec(conn, sql.c_str());
    EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
}

TEST_P(StoreTest, ATurnThatCannotBeStoredLeavesTheGameAsItWas)
{
    // A stray row where the next turn goes: the game row moves on first
    // and the turn's own row then fails, so only one transaction around
    // both keeps the game at its turn start.
    ASSERT_TRUE(store_->createGame(rowFor("g", 0), seatsFor(2), fileFor(0)));
    store_->saveLiveTicks("g", 0, liveFor(0), 4);
    execRaw(where_, "INSERT INTO vxm_turns(game_id, number, player, seed, ticks, tick_count, digest) "
                    "VALUES('g', 0, 0, 0, '', 0, '')");
    EXPECT_THROW(store_->appendTurn("g", turnFor(0), fileFor(1), rowFor("g", 1)), StoreError);
    EXPECT_EQ(store_->game("g"), rowFor("g", 0));
    EXPECT_EQ(store_->currentFile("g"), fileFor(0));
    EXPECT_EQ(store_->liveTicks("g", 0), std::make_pair(liveFor(0), int64_t(4)));

    // The store carries on once the stray row is gone.
    execRaw(where_, "DELETE FROM vxm_turns");
    EXPECT_TRUE(store_->appendTurn("g", turnFor(0), fileFor(1), rowFor("g", 1)));
    EXPECT_EQ(store_->game("g"), rowFor("g", 1));
}

TEST_P(StoreTest, ReopensItsOwnLayoutAndRefusesANewerOne)
{
    ASSERT_TRUE(store_->createGame(rowFor("g", 0), seatsFor(2), fileFor(0)));
    store_.reset();
    EXPECT_EQ(open()->game("g"), rowFor("g", 0));

    execRaw(where_, "UPDATE vxm_schema SET version = 3");
    try {
        open();
        FAIL() << "a database of a newer layout was opened";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("newer server"), std::string::npos) << e.what();
    }
}

// A store written before games could be sealed: its games stay lockstep
// games, and it takes sealed ones from then on.
TEST_P(StoreTest, GamesStoredBeforeSealedOnesStayLockstep)
{
    ASSERT_TRUE(store_->createGame(rowFor("old", 0), seatsFor(2), fileFor(0)));
    store_.reset();
    execRaw(where_, "ALTER TABLE vxm_games DROP COLUMN sealed");
    execRaw(where_, "UPDATE vxm_schema SET version = 1");
    store_ = open();
    EXPECT_EQ(store_->game("old"), rowFor("old", 0));
    EXPECT_FALSE(store_->game("old")->sealed);
    GameRow sealed = rowFor("new", 0);
    sealed.sealed = true;
    ASSERT_TRUE(store_->createGame(sealed, seatsFor(2), fileFor(0)));
    ASSERT_TRUE(store_->appendTurn("new", turnFor(0), fileFor(1), rowFor("new", 1)));
    EXPECT_TRUE(store_->game("new")->sealed) << "a turn never changes what kind of game it is";
    store_.reset();
    EXPECT_TRUE(open()->game("new")->sealed);
}

TEST(StoreOpening, SaysWhyInASentenceWithoutThePassword)
{
    TempDir dir;
    const std::string notADatabase = dir.write("notes.txt", Bytes(4096, 'x'));
    struct Case {
        std::string where;
        std::string said; // a part of the sentence
    };
    const std::vector<Case> cases{
        {"sqlite:", "no SQLite file"},
        {dir.file("missing/folder/games.db"), dir.file("missing/folder/games.db")},
        {"sqlite:" + notADatabase, "not a database"},
        {"mysql://vexmoor:Hunter2pw@127.0.0.1/games", "kind of database"},
        // Loopback port 1: nothing listens there.
        {"postgresql://vexmoor:Hunter2pw@127.0.0.1:1/games", "PostgreSQL"},
        {"postgres://vexmoor:Hunt%65r2pw@127.0.0.1:1/games", "PostgreSQL"},
        {"postgresql://vexmoor:Hunter2pw%zz@127.0.0.1:1/games", "PostgreSQL"},
        {"postgresql://vexmoor@127.0.0.1:1/games?password=Hunter2pw&sslmode=Hunter2pw", "PostgreSQL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        try {
            net::openGameStore(c.where);
            ADD_FAILURE() << "opened";
        } catch (const StoreError& e) {
            const std::string said = e.what();
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            EXPECT_EQ(said.find("Hunt"), std::string::npos) << said;
        }
    }
}

TEST(StoreOpening, APathWithOrWithoutItsPrefixIsOneFile)
{
    TempDir dir;
    ASSERT_TRUE(net::openGameStore("sqlite:" + dir.file("games.db"))->createGame(rowFor("g", 0), {}, fileFor(0)));
    EXPECT_EQ(net::openGameStore(dir.file("games.db"))->currentFile("g"), fileFor(0));
}

} // namespace

namespace {

TEST(StoreOnPostgres, CarriesOnAfterTheDatabaseRestarts)
{
    PostgresServer& server = sharedPostgres();
    if (!server.ok()) {
        if (postgresRequired())
            FAIL() << "PostgreSQL is needed in CI: " << server.why();
        GTEST_SKIP() << "no PostgreSQL to test against: " << server.why();
    }
    const std::string where = server.newDatabase("restarted");
    ASSERT_FALSE(where.empty()) << server.why();
    const auto store = net::openGameStore(where);
    auto heard = std::make_shared<Heard>();
    store->subscribe([heard](const std::string& c, const Blob& p) { (*heard)(c, p); });
    ASSERT_TRUE(store->createGame(rowFor("g", 0), seatsFor(2), fileFor(0)));
    // Every connection of the pool in use once, so that all of them meet the restart.
    std::vector<std::thread> readers;
    for (int i = 0; i < 6; ++i)
        readers.emplace_back([&] { store->turns("g", 0); });
    for (std::thread& t : readers)
        t.join();

    ASSERT_TRUE(server.restart());
    for (int64_t n = 0; n < 6; ++n)
        ASSERT_TRUE(store->appendTurn("g", turnFor(n), fileFor(n + 1), rowFor("g", n + 1)));
    EXPECT_EQ(net::openGameStore(where)->game("g"), rowFor("g", 6));

    // News published while the listener was away is lost; once it is
    // back, news flows again.
    bool through = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (int attempt = 0; !through && std::chrono::steady_clock::now() < until; ++attempt) {
        store->publish("g", Blob{uint8_t(attempt)});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (const auto& [channel, payload] : heard->waitFor(0))
            through = through || channel == "g";
    }
    EXPECT_TRUE(through) << "no news after the restart";
}

TEST(StoreNews, PiecesComeBackTogetherAndDamagedOnesAreDropped)
{
    using net::detail::NewsAssembler;
    using net::detail::newsPieces;
    const Blob big = patternBytes(net::maxNewsPayload, 3);
    const std::vector<std::string> one = newsPieces("g", big, 1);
    const std::vector<std::string> two = newsPieces("h", everyByte(), 2);
    ASSERT_GT(one.size(), 1u);
    for (const std::string& piece : one)
        EXPECT_LT(piece.size(), 8000u) << "a piece longer than NOTIFY takes";

    NewsAssembler assembler;
    for (std::size_t i = 0; i + 1 < one.size(); ++i)
        EXPECT_EQ(assembler.take(one[i]), std::nullopt);
    EXPECT_EQ(assembler.take(two[0]), std::make_pair(std::string("h"), everyByte()));
    EXPECT_EQ(assembler.take(one.back()), std::make_pair(std::string("g"), big));

    const std::string good = two[0];
    const std::vector<std::string> damaged{
        "",
        "v2" + good.substr(2),
        good.substr(0, good.size() - 1),             // base64 cut short
        good.substr(0, 20),                          // no data
        "v1 0000000000000002 0 0 AAAA",              // no pieces
        "v1 0000000000000002 0 99 AAAA",             // too many pieces
        "v1 zz00000000000002 0 1 AAAA",              // not hex
        "v1 0000000000000002 0 1 AAA*",              // not base64
        "v1 0000000000000002 0 1 BQ==",              // a channel longer than the message
        "v1 0000000000000002 1 2 AAAA",              // second piece of nothing
    };
    for (const std::string& piece : damaged) {
        SCOPED_TRACE(piece.substr(0, 60));
        EXPECT_EQ(assembler.take(piece), std::nullopt);
    }
    // Pieces out of order, or a piece that disagrees on their count, drop
    // the message whole.
    NewsAssembler shuffled;
    EXPECT_EQ(shuffled.take(one[1]), std::nullopt);
    EXPECT_EQ(shuffled.take(one[0]), std::nullopt);
    EXPECT_EQ(shuffled.take("v1 0000000000000001 1 3 AAAA"), std::nullopt);
    EXPECT_EQ(shuffled.take(one[1]), std::nullopt);
}

} // namespace
