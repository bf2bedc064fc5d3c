// The embedded back end: one SQLite file in write-ahead-log mode. A commit
// is fsynced before it returns (synchronous=FULL), which is what lets a
// server acknowledge a turn the moment appendTurn returns. Other processes
// (the admin command line beside a running server) open the same file; a
// writer that meets a lock waits for it up to busyWaitMs.
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "net/store/storeInternals.h"
#include "net/store/storeNews.h"

namespace vxm::net::detail {

namespace {

// The longest a single wait for another connection's lock lasts, counted from the first busy call
// of that wait.
constexpr int busyWaitMs = 10000;

// SQLite's own busy wait sleeps longer and longer between tries (up to a
// tenth of a second), and SQLite has no queue for its write lock: beside a
// server whose games write back to back, the admin command line would keep
// waking while the lock is held and give up. Trying every millisecond
// finds the short gaps between the server's transactions.
int waitForLock(void* start, int count)
{
    // start points at the store's busySince_; a count of 0 marks the first try of a new wait.
    auto& since = *static_cast<std::chrono::steady_clock::time_point*>(start);
    if (count == 0)
        since = std::chrono::steady_clock::now();
    else if (std::chrono::steady_clock::now() - since > std::chrono::milliseconds(busyWaitMs))
        return 0;
    // Sleeps 500 to 1100 microseconds, the step cycling with count: count 3 sleeps 800. Returning
    // 1 asks SQLite to try again; 0, after busyWaitMs, makes the call fail with SQLITE_BUSY.
    std::this_thread::sleep_for(std::chrono::microseconds(500 + count % 7 * 100));
    return 1;
}

// vxm_games has no sealed column here; createSchema adds it when the stored layout is older than
// 2, a fresh file included.
const char* const schemaText = R"(
CREATE TABLE IF NOT EXISTS vxm_schema(version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS vxm_games(
  id TEXT PRIMARY KEY NOT NULL,
  map_name BLOB NOT NULL,
  round INTEGER NOT NULL,
  current_player INTEGER NOT NULL,
  turn_number INTEGER NOT NULL,
  turn_since INTEGER NOT NULL,
  turn_limit_hours INTEGER NOT NULL,
  finished INTEGER NOT NULL,
  victor INTEGER NOT NULL,
  turn_seed INTEGER NOT NULL,
  file BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS vxm_seats(
  game_id TEXT NOT NULL REFERENCES vxm_games(id) ON DELETE CASCADE,
  seat INTEGER NOT NULL,
  army_name BLOB NOT NULL,
  key_hash BLOB NOT NULL,
  computer INTEGER NOT NULL,
  PRIMARY KEY(game_id, seat));
CREATE TABLE IF NOT EXISTS vxm_turns(
  game_id TEXT NOT NULL REFERENCES vxm_games(id) ON DELETE CASCADE,
  number INTEGER NOT NULL,
  player INTEGER NOT NULL,
  seed INTEGER NOT NULL,
  ticks BLOB NOT NULL,
  tick_count INTEGER NOT NULL,
  digest BLOB NOT NULL,
  PRIMARY KEY(game_id, number));
CREATE TABLE IF NOT EXISTS vxm_live_ticks(
  game_id TEXT PRIMARY KEY NOT NULL REFERENCES vxm_games(id) ON DELETE CASCADE,
  turn_number INTEGER NOT NULL,
  ticks BLOB NOT NULL,
  tick_count INTEGER NOT NULL);
)";

// The order of these names fixes the column indexes that bindGame binds and readGame reads.
const char* const gameColumns =
    "id, map_name, round, current_player, turn_number, turn_since, turn_limit_hours, finished, victor, turn_seed, "
    "sealed";

class Statement {
public:
    // Prepares at once and throws StoreError with the connection's message if the SQL does not
    // compile. The `where` text prefixes every error this statement raises.
    Statement(sqlite3* db, const std::string& sql, const std::string& where) : db_(db), where_(where)
    {
        // The length passed includes the terminating NUL, which SQLite accepts as the end of the
        // text.
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size() + 1), &stmt_, nullptr) != SQLITE_OK)
            fail();
    }
    // Finalizing also covers a statement that failed to prepare, since sqlite3_finalize takes a
    // null handle.
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Each bind takes the next parameter index, counted from 1, so the calls must come in the
    // order of the SQL's placeholders.
    Statement& bind(int64_t value)
    {
        check(sqlite3_bind_int64(stmt_, ++bound_, value));
        return *this;
    }
    Statement& bind(const std::string& text)
    {
        // SQLITE_STATIC means SQLite does not copy the text, so the string must live until the
        // statement has been stepped.
        check(sqlite3_bind_text(stmt_, ++bound_, text.data(), int(text.size()), SQLITE_STATIC));
        return *this;
    }
    // A blob: the bytes exactly, NULs and all. An empty one is bound as an
    // empty blob, never as NULL.
    Statement& bindBytes(const void* data, std::size_t size)
    {
        // sqlite3_bind_blob takes an int length, so anything past INT32_MAX is refused before it
        // could wrap.
        if (size > std::size_t(INT32_MAX))
            throw StoreError(where_ + ": a value of " + std::to_string(size) + " bytes is too large to store");
        static const char none = 0;
        // A null pointer would bind SQL NULL and break the NOT NULL columns, so an empty value
        // points at a one-byte dummy with length 0.
        check(sqlite3_bind_blob(stmt_, ++bound_, size ? data : &none, int(size), SQLITE_STATIC));
        return *this;
    }
    Statement& bind(const Blob& blob) { return bindBytes(blob.data(), blob.size()); }
    Statement& bindName(const std::string& name) { return bindBytes(name.data(), name.size()); }

    // True while there is a row to read.
    bool step()
    {
        // Any result other than a row or done, a busy timeout included, becomes a StoreError.
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    // Steps until done, discarding rows; meant for INSERT, UPDATE and DELETE.
    void run()
    {
        while (step()) {
        }
    }

    int64_t integer(int column) { return sqlite3_column_int64(stmt_, column); }
    Blob blob(int column)
    {
        const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
        // SQLite gives a null pointer for an empty or NULL value; both read as an empty Blob.
        return data ? Blob(data, data + sqlite3_column_bytes(stmt_, column)) : Blob{};
    }
    std::string text(int column)
    {
        // Reading through the blob accessor returns the stored bytes unchanged, so names bound
        // with bindName come back with any NULs intact.
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return data ? std::string(data, std::size_t(sqlite3_column_bytes(stmt_, column))) : std::string{};
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail();
    }
    [[noreturn]] void fail() { throw StoreError(where_ + ": " + sqlite3_errmsg(db_)); }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::string where_;
    int bound_ = 0;
};

class SqliteStore final : public GameStore {
public:
    // The connection is opened without SQLite's own mutex, so every use of db_ must hold mutex_ or
    // run inside commitTogether, which takes it.
    explicit SqliteStore(const std::string& path) : path_(path), where_("game database " + path)
    {
        const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // If open failed before a handle was made, only the result code can explain why.
            const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            throw StoreError("cannot open the " + where_ + ": " + why);
        }
        try {
            // The handler's clock lives in busySince_, one per connection.
            sqlite3_busy_handler(db_, waitForLock, &busySince_);
            sqlite3_extended_result_codes(db_, 1);
            exec("PRAGMA journal_mode=WAL");
            exec("PRAGMA synchronous=FULL");
            exec("PRAGMA foreign_keys=ON");
            createSchema();
            std::error_code ec;
            // The hub is looked up by the canonical path when it resolves, so stores that open one
            // file by different spellings share it; otherwise by the path as given.
            const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
            hub_ = NewsHub::forFile(ec ? path : canonical.string());
        } catch (...) {
            sqlite3_close(db_);
            throw;
        }
    }

    ~SqliteStore() override
    {
        // Listeners are removed from the shared hub before the connection closes, so none is left
        // behind.
        for (int token : tokens_)
            hub_->remove(token);
        sqlite3_close(db_);
    }

    bool createGame(const GameRow& game, const std::vector<SeatRow>& seats, const Blob& startFile) override
    {
        // An invalid id is refused before the lock or any SQL is reached.
        if (!validGameId(game.id))
            throw StoreError("a game id is 1 to 64 letters, digits, '-' or '_', not \"" + printable(game.id) + "\"");
        std::lock_guard lock(mutex_);
        Transaction transaction(*this);
        Statement insert(db_,
                         std::string("INSERT INTO vxm_games(") + gameColumns
                             + ", file) VALUES(?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT(id) DO NOTHING",
                         where_);
        // Ten values from bindGame, then sealed and the start file, fill the twelve placeholders
        // in column order.
        bindGame(insert, game.id, game, game.turnNumber).bind(game.sealed ? 1 : 0).bind(startFile).run();
        // An existing id makes the insert a no-op; returning here lets the Transaction destructor
        // roll back, so no seats are written for it.
        if (sqlite3_changes(db_) == 0)
            return false;
        for (const SeatRow& seat : seats)
            Statement(db_,
                      "INSERT INTO vxm_seats(game_id, seat, army_name, key_hash, computer) VALUES(?,?,?,?,?)",
                      where_)
                .bind(game.id)
                .bind(seat.seat)
                .bindName(seat.armyName)
                .bind(seat.keyHash)
                .bind(seat.computer ? 1 : 0)
                .run();
        // The game and all its seats become visible in one commit or not at all.
        transaction.commit();
        return true;
    }

    std::optional<GameRow> game(const std::string& id) override
    {
        // Invalid ids are answered as absent without a query.
        if (!validGameId(id))
            return std::nullopt;
        std::lock_guard lock(mutex_);
        Statement select(db_, std::string("SELECT ") + gameColumns + " FROM vxm_games WHERE id = ?", where_);
        select.bind(id);
        if (!select.step())
            return std::nullopt;
        return readGame(select);
    }

    std::vector<GameRow> games() override
    {
        std::lock_guard lock(mutex_);
        Statement select(db_, std::string("SELECT ") + gameColumns + " FROM vxm_games ORDER BY id", where_);
        std::vector<GameRow> rows;
        while (select.step())
            rows.push_back(readGame(select));
        return rows;
    }

    int64_t gameCount() override
    {
        std::lock_guard lock(mutex_);
        Statement count(db_, "SELECT count(*) FROM vxm_games", where_);
        // count(*) always yields exactly one row, so the step's result need not be checked.
        count.step();
        return count.integer(0);
    }

    std::vector<SeatRow> seats(const std::string& id) override
    {
        if (!validGameId(id))
            return {};
        std::lock_guard lock(mutex_);
        Statement select(db_,
                         "SELECT seat, army_name, key_hash, computer FROM vxm_seats WHERE game_id = ? ORDER BY seat",
                         where_);
        select.bind(id);
        std::vector<SeatRow> rows;
        while (select.step())
            rows.push_back(SeatRow{int32_t(select.integer(0)), select.text(1), select.blob(2), select.integer(3) != 0});
        return rows;
    }

    Blob currentFile(const std::string& id) override
    {
        if (!validGameId(id))
            return {};
        std::lock_guard lock(mutex_);
        Statement select(db_, "SELECT file FROM vxm_games WHERE id = ?", where_);
        select.bind(id);
        // An unknown game and a game whose file is empty both give an empty Blob.
        return select.step() ? select.blob(0) : Blob{};
    }

    bool appendTurn(const std::string& id, const StoredTurn& turn, const Blob& nextFile,
                    const GameRow& updated) override
    {
        if (!validGameId(id))
            return false;
        // The write goes through commits_, whose batches are committed by commitTogether; the
        // return value is storeTurn's result, false when the game was not at turn.number.
        return commits_.run([&] { return storeTurn(id, turn, nextFile, updated); });
    }

    std::vector<StoredTurn> turns(const std::string& id, int64_t fromNumber) override
    {
        if (!validGameId(id))
            return {};
        std::lock_guard lock(mutex_);
        Statement select(db_,
                         "SELECT number, player, seed, ticks, tick_count, digest FROM vxm_turns "
                         "WHERE game_id = ? AND number >= ? ORDER BY number",
                         where_);
        // fromNumber is inclusive: from 3 returns turns 3, 4 and onward in order.
        select.bind(id).bind(fromNumber);
        std::vector<StoredTurn> rows;
        while (select.step())
            rows.push_back(StoredTurn{select.integer(0), int32_t(select.integer(1)), uint32_t(select.integer(2)),
                                      select.blob(3), select.integer(4), select.blob(5)});
        return rows;
    }

    void saveLiveTicks(const std::string& id, int64_t turnNumber, const Blob& ticks, int64_t tickCount) override
    {
        if (!validGameId(id))
            return;
        // keepLiveTicks writes nothing when the game has moved past turnNumber, and that is not an
        // error here.
        commits_.run([&] {
            keepLiveTicks(id, turnNumber, ticks, tickCount);
            return true;
        });
    }

    void saveLiveTicksTogether(const std::vector<LiveTicks>& games) override
    {
        commits_.run([&] {
            // Ids that fail validation are skipped silently while the rest of the batch is still
            // saved.
            for (const LiveTicks& game : games)
                if (validGameId(game.id))
                    keepLiveTicks(game.id, game.turnNumber, game.ticks, game.tickCount);
            return true;
        });
    }

    std::optional<std::pair<Blob, int64_t>> liveTicks(const std::string& id, int64_t turnNumber) override
    {
        if (!validGameId(id))
            return std::nullopt;
        std::lock_guard lock(mutex_);
        // Ticks saved for an earlier turn are never returned for a later one; a mismatch reads as
        // absent.
        Statement select(db_, "SELECT ticks, tick_count FROM vxm_live_ticks WHERE game_id = ? AND turn_number = ?",
                         where_);
        select.bind(id).bind(turnNumber);
        if (!select.step())
            return std::nullopt;
        return std::make_pair(select.blob(0), select.integer(1));
    }

    bool deleteGame(const std::string& id) override
    {
        if (!validGameId(id))
            return false;
        std::lock_guard lock(mutex_);
        Transaction transaction(*this);
        // Child rows are deleted explicitly, children before the game row, in one transaction.
        for (const char* table : {"vxm_live_ticks", "vxm_turns", "vxm_seats"})
            Statement(db_, std::string("DELETE FROM ") + table + " WHERE game_id = ?", where_).bind(id).run();
        Statement(db_, "DELETE FROM vxm_games WHERE id = ?", where_).bind(id).run();
        // Only the last DELETE's change count is read, so the result says whether the game row
        // itself existed.
        const bool found = sqlite3_changes(db_) > 0;
        transaction.commit();
        return found;
    }

    void publish(const std::string& channel, const Blob& payload) override
    {
        // Publishing does not take mutex_; the payload is checked before it reaches any listener.
        checkNews(channel, payload);
        hub_->deliver(channel, payload);
    }

    void subscribe(std::function<void(const std::string& channel, const Blob& payload)> listener) override
    {
        // mutex_ guards tokens_, which the destructor walks.
        std::lock_guard lock(mutex_);
        tokens_.push_back(hub_->add(std::move(listener)));
    }

private:
    // Runs inside the caller's transaction and takes no lock or transaction of its own.
    bool storeTurn(const std::string& id, const StoredTurn& turn, const Blob& nextFile, const GameRow& updated)
    {
        // The row moves on only from the turn it held, so that two writers
        // (or a retry) can never store one turn twice or skip one.
        Statement update(db_,
                         "UPDATE vxm_games SET id = ?, map_name = ?, round = ?, current_player = ?, turn_number = ?, "
                         "turn_since = ?, turn_limit_hours = ?, finished = ?, victor = ?, turn_seed = ?, file = ? "
                         "WHERE id = ? AND turn_number = ?",
                         where_);
        // The new row takes turn.number + 1 whatever updated.turnNumber holds. With turn.number 7
        // and the row at 7, the row moves to 8 and turn 7 is inserted; a retry then finds 8,
        // changes nothing and returns false.
        bindGame(update, id, updated, turn.number + 1).bind(nextFile).bind(id).bind(turn.number).run();
        if (sqlite3_changes(db_) == 0)
            return false;
        Statement(db_,
                  "INSERT INTO vxm_turns(game_id, number, player, seed, ticks, tick_count, digest) "
                  "VALUES(?,?,?,?,?,?,?)",
                  where_)
            .bind(id)
            .bind(turn.number)
            .bind(turn.player)
            .bind(int64_t(turn.seed))
            .bind(turn.ticks)
            .bind(turn.tickCount)
            .bind(turn.digest)
            .run();
        // Live ticks belong to the turn just closed, so they are dropped with it.
        Statement(db_, "DELETE FROM vxm_live_ticks WHERE game_id = ?", where_).bind(id).run();
        return true;
    }

    void keepLiveTicks(const std::string& id, int64_t turnNumber, const Blob& ticks, int64_t tickCount)
    {
        // The INSERT ... SELECT writes only while the game row exists and still holds turnNumber;
        // the upsert replaces an earlier save for the same game.
        Statement(db_,
                  "INSERT INTO vxm_live_ticks(game_id, turn_number, ticks, tick_count) "
                  "SELECT id, turn_number, ?, ? FROM vxm_games WHERE id = ? AND turn_number = ? "
                  "ON CONFLICT(game_id) DO UPDATE SET turn_number = excluded.turn_number, ticks = excluded.ticks, "
                  "tick_count = excluded.tick_count",
                  where_)
            .bind(ticks)
            .bind(tickCount)
            .bind(id)
            .bind(turnNumber)
            .run();
    }

    // BEGIN IMMEDIATE takes the write lock at once, so that a writer waits
    // for another process's writer in the busy handler instead of failing
    // when a read turns into a write.
    class Transaction {
    public:
        // A failed BEGIN throws before the object exists, so no rollback is attempted for it.
        explicit Transaction(SqliteStore& store) : store_(store) { store_.exec("BEGIN IMMEDIATE"); }
        ~Transaction()
        {
            // Any exit without a successful commit, a failed COMMIT included, rolls back; a
            // failure of the rollback itself is ignored, since a destructor must not throw.
            if (!done_)
                sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit()
        {
            // done_ is set only after COMMIT succeeds.
            store_.exec("COMMIT");
            done_ = true;
        }

    private:
        SqliteStore& store_;
        bool done_ = false;
    };

    // One transaction for the writes queued together; each in a savepoint
    // of its own, so that one write's fault is its own.
    void commitTogether(const std::vector<GroupCommit::Pending*>& batch)
    {
        std::lock_guard lock(mutex_);
        Transaction transaction(*this);
        for (GroupCommit::Pending* pending : batch) {
            // A lone job gets no savepoint, and its exception propagates so the whole transaction
            // rolls back.
            if (batch.size() > 1)
                exec("SAVEPOINT job");
            try {
                pending->result = pending->job();
            } catch (...) {
                if (batch.size() == 1)
                    throw;
                // In a batch the failing job's error is kept for its own caller, and ROLLBACK TO
                // undoes only its writes.
                pending->error = std::current_exception();
                exec("ROLLBACK TO job");
            }
            // ROLLBACK TO leaves the savepoint open, so RELEASE is needed on both the success and
            // the failure path.
            if (batch.size() > 1)
                exec("RELEASE job");
        }
        // If this commit throws, every job in the batch is rolled back together.
        transaction.commit();
    }

    // Runs one or more statements without parameters; SQLite's message is freed before StoreError
    // is thrown.
    void exec(const char* sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string why = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw StoreError(where_ + ": " + why);
        }
    }

    void createSchema()
    {
        // The tables are created, the layout checked and the version row written in one write
        // transaction.
        Transaction transaction(*this);
        exec(schemaText);
        Statement version(db_, "SELECT max(version) FROM vxm_schema", where_);
        version.step();
        const int64_t found = version.integer(0); // none yet reads as 0
        // A file from a newer layout is refused before anything is changed, and the rollback
        // undoes the table creation.
        if (found > schemaVersion)
            throw StoreError("the " + where_ + " was written by a newer server (layout " + std::to_string(found)
                             + ", this one knows " + std::to_string(schemaVersion) + ")");
        // Games stored before sealed ones existed stay lockstep games.
        if (found < 2)
            exec("ALTER TABLE vxm_games ADD COLUMN sealed INTEGER NOT NULL DEFAULT 0");
        // The version table keeps one row, replaced whenever the stored layout is older.
        if (found < schemaVersion) {
            exec("DELETE FROM vxm_schema");
            Statement(db_, "INSERT INTO vxm_schema(version) VALUES(?)", where_).bind(schemaVersion).run();
        }
        transaction.commit();
    }

    // Binds the first ten of gameColumns in order; turnNumber overrides game.turnNumber so
    // storeTurn can advance the row.
    Statement& bindGame(Statement& statement, const std::string& id, const GameRow& game, int64_t turnNumber)
    {
        return statement.bind(id)
            .bindName(game.mapName)
            .bind(game.round)
            .bind(game.currentPlayer)
            .bind(turnNumber)
            .bind(game.turnSince)
            .bind(game.turnLimitHours)
            .bind(game.finished ? 1 : 0)
            .bind(game.victor)
            .bind(int64_t(game.turnSeed));
    }

    // Column indexes follow gameColumns' order, with sealed at 10.
    static GameRow readGame(Statement& row)
    {
        GameRow game;
        game.id = row.text(0);
        game.mapName = row.text(1);
        game.round = int32_t(row.integer(2));
        game.currentPlayer = int32_t(row.integer(3));
        game.turnNumber = row.integer(4);
        game.turnSince = row.integer(5);
        game.turnLimitHours = int32_t(row.integer(6));
        game.finished = row.integer(7) != 0;
        game.victor = int32_t(row.integer(8));
        game.turnSeed = uint32_t(row.integer(9));
        game.sealed = row.integer(10) != 0;
        return game;
    }

    // Serializes all use of db_, which was opened without SQLite's own locking.
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::string path_;
    std::string where_;
    std::shared_ptr<NewsHub> hub_;
    std::vector<int> tokens_;
    // Set by waitForLock when a wait starts and compared against busyWaitMs on every later try.
    std::chrono::steady_clock::time_point busySince_;
    // Declared last, so it is constructed after, and destroyed before, the members its lambda
    // reaches through this.
    GroupCommit commits_{[this](const std::vector<GroupCommit::Pending*>& batch) { commitTogether(batch); }};
};

} // namespace

std::unique_ptr<GameStore> openSqliteStore(const std::string& path)
{
    return std::make_unique<SqliteStore>(path);
}

} // namespace vxm::net::detail
