// The community back end: PostgreSQL through libpq. Every statement is sent
// with its values as bound parameters in binary form (bytea carries any
// bytes, names included, since text columns refuse NULs). Commits wait for
// the write-ahead log to be flushed (synchronous_commit is forced on for our
// sessions), so a turn is durable when appendTurn returns; calls made at
// once from several threads run on a small pool of connections, and the
// database lets their commits share one flush of its log. News goes out by
// NOTIFY on one fixed channel; a store that subscribes opens one more
// connection that LISTENs, read by a thread of its own.
#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <string_view>
#include <mutex>
#include <random>
#include <thread>

#include "net/store/storeInternals.h"
#include "net/store/storeNews.h"

namespace vxm::net::detail {

namespace {

constexpr Oid boolOid = 16;
constexpr Oid byteaOid = 17;
constexpr Oid int8Oid = 20;
constexpr Oid int4Oid = 23;
constexpr Oid textOid = 25;
constexpr Oid byteaArrayOid = 1001;
constexpr Oid textArrayOid = 1009;
constexpr Oid int8ArrayOid = 1016;

// Serialises creating the tables when several servers start on one empty
// database at once (CREATE TABLE IF NOT EXISTS alone races).
constexpr const char* schemaLock = "SELECT pg_advisory_xact_lock(7238016555)";

const char* const schemaText = R"(
CREATE TABLE IF NOT EXISTS vxm_schema(version integer NOT NULL);
CREATE TABLE IF NOT EXISTS vxm_games(
  id text PRIMARY KEY,
  map_name bytea NOT NULL,
  round integer NOT NULL,
  current_player integer NOT NULL,
  turn_number bigint NOT NULL,
  turn_since bigint NOT NULL,
  turn_limit_hours integer NOT NULL,
  finished boolean NOT NULL,
  victor integer NOT NULL,
  turn_seed bigint NOT NULL,
  file bytea NOT NULL);
CREATE TABLE IF NOT EXISTS vxm_seats(
  game_id text NOT NULL REFERENCES vxm_games(id) ON DELETE CASCADE,
  seat integer NOT NULL,
  army_name bytea NOT NULL,
  key_hash bytea NOT NULL,
  computer boolean NOT NULL,
  PRIMARY KEY(game_id, seat));
CREATE TABLE IF NOT EXISTS vxm_turns(
  game_id text NOT NULL REFERENCES vxm_games(id) ON DELETE CASCADE,
  number bigint NOT NULL,
  player integer NOT NULL,
  seed bigint NOT NULL,
  ticks bytea NOT NULL,
  tick_count bigint NOT NULL,
  digest bytea NOT NULL,
  PRIMARY KEY(game_id, number));
CREATE TABLE IF NOT EXISTS vxm_live_ticks(
  game_id text PRIMARY KEY REFERENCES vxm_games(id) ON DELETE CASCADE,
  turn_number bigint NOT NULL,
  ticks bytea NOT NULL,
  tick_count bigint NOT NULL);
)";

const char* const gameColumns =
    "id, map_name, round, current_player, turn_number, turn_since, turn_limit_hours, finished, victor, turn_seed, "
    "sealed";

const char* const newsChannel = "vexmoor_news";

// Connections one store opens for its calls at most, as calls at once need
// them (the news thread has one more). Commits waiting for the disk share a
// flush only as many at a time as there are connections: eight stored near
// twice as many turns a second as four did here, and nine a server still
// lets ten servers share a database's default hundred connections.
constexpr int poolSize = 8;

// libpq's messages end in a newline and may span lines.
std::string oneLine(const char* message)
{
    std::string out = message ? message : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    for (std::size_t p = out.find('\n'); p != std::string::npos; p = out.find('\n', p))
        out.replace(p, 1, "; ");
    return out;
}

class Params {
public:
    Params& int4(int32_t v) { return number(int4Oid, uint64_t(uint32_t(v)), 4); }
    Params& int8(int64_t v) { return number(int8Oid, uint64_t(v), 8); }
    Params& boolean(bool v) { return number(boolOid, v ? 1 : 0, 1); }
    Params& text(const std::string& v) { return add(textOid, v.data(), v.size()); }
    Params& bytes(const Blob& v) { return add(byteaOid, v.data(), v.size()); }
    Params& name(const std::string& v) { return add(byteaOid, v.data(), v.size()); }

    Params& textArray(const std::vector<std::string_view>& v) { return array(textArrayOid, textOid, v); }
    Params& byteaArray(const std::vector<std::string_view>& v) { return array(byteaArrayOid, byteaOid, v); }
    Params& int8Array(const std::vector<int64_t>& v)
    {
        std::vector<std::string> bigEndian;
        for (int64_t n : v) {
            std::string bytes(8, '\0');
            for (int i = 0; i < 8; ++i)
                bytes[std::size_t(i)] = char(uint64_t(n) >> (8 * (7 - i)) & 0xff);
            bigEndian.push_back(std::move(bytes));
        }
        return array(int8ArrayOid, int8Oid, std::vector<std::string_view>(bigEndian.begin(), bigEndian.end()));
    }

    int count() const { return int(params_.size()); }
    std::vector<Oid> types() const
    {
        std::vector<Oid> out;
        for (const Param& p : params_)
            out.push_back(p.type);
        return out;
    }
    std::vector<const char*> values() const
    {
        std::vector<const char*> out;
        for (const Param& p : params_)
            out.push_back(p.owned ? p.own.data() : p.data);
        return out;
    }
    std::vector<int> lengths() const
    {
        std::vector<int> out;
        for (const Param& p : params_)
            out.push_back(p.size);
        return out;
    }

private:
    struct Param {
        Oid type;
        bool owned;
        std::string own;
        const char* data;
        int size;
    };

    Params& number(Oid type, uint64_t v, int size)
    {
        std::string bigEndian(std::size_t(size), '\0');
        for (int i = 0; i < size; ++i)
            bigEndian[std::size_t(i)] = char(v >> (8 * (size - 1 - i)) & 0xff);
        params_.push_back(Param{type, true, std::move(bigEndian), nullptr, size});
        return *this;
    }
    // A one-dimensional array in the binary form the database reads: its
    // shape, then each element's length and bytes.
    Params& array(Oid type, Oid elementType, const std::vector<std::string_view>& elements)
    {
        std::string out;
        auto put = [&out](uint32_t v) {
            for (int i = 3; i >= 0; --i)
                out += char(v >> (8 * i) & 0xff);
        };
        put(1);                              // dimensions
        put(0);                              // no nulls
        put(elementType);
        put(uint32_t(elements.size()));
        put(1);                              // first index
        for (std::string_view element : elements) {
            put(uint32_t(element.size()));
            out.append(element);
        }
        if (out.size() > std::size_t(INT32_MAX))
            throw StoreError("a value of " + std::to_string(out.size()) + " bytes is too large to store");
        const int size = int(out.size());
        params_.push_back(Param{type, true, std::move(out), nullptr, size});
        return *this;
    }

    Params& add(Oid type, const void* data, std::size_t size)
    {
        if (size > std::size_t(INT32_MAX))
            throw StoreError("a value of " + std::to_string(size) + " bytes is too large to store");
        static const char none = 0;
        params_.push_back(Param{type, false, {}, size ? static_cast<const char*>(data) : &none, int(size)});
        return *this;
    }

    std::vector<Param> params_;
};

class Result {
public:
    explicit Result(PGresult* result) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result& operator=(Result&&) = delete;

    int rows() const { return PQntuples(result_); }
    int64_t affected() const { return std::atoll(PQcmdTuples(result_)); }

    int32_t int4(int row, int column) const { return int32_t(uint32_t(number(row, column, 4))); }
    int64_t int8(int row, int column) const { return int64_t(number(row, column, 8)); }
    bool boolean(int row, int column) const { return number(row, column, 1) != 0; }
    Blob bytes(int row, int column) const
    {
        const auto* data = reinterpret_cast<const uint8_t*>(PQgetvalue(result_, row, column));
        return Blob(data, data + PQgetlength(result_, row, column));
    }
    std::string text(int row, int column) const
    {
        return std::string(PQgetvalue(result_, row, column), std::size_t(PQgetlength(result_, row, column)));
    }

private:
    uint64_t number(int row, int column, int size) const
    {
        if (PQgetisnull(result_, row, column) || PQgetlength(result_, row, column) != size)
            throw StoreError("PostgreSQL answered a value of an unexpected size");
        const auto* data = reinterpret_cast<const uint8_t*>(PQgetvalue(result_, row, column));
        uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v = v << 8 | data[i];
        return v;
    }

    PGresult* result_;
};

class PostgresStore final : public GameStore {
public:
    explicit PostgresStore(const std::string& address) : address_(address), secrets_(secretsInAddress(address))
    {
        PGconn* first = connectTo();
        where_ = "PostgreSQL database " + oneLine(PQdb(first)) + " on " + oneLine(PQhost(first)) + ":"
                 + oneLine(PQport(first));
        idle_.push_back(first);
        opened_ = 1;
        try {
            Lease db(*this);
            createSchema(db);
        } catch (...) {
            for (PGconn* conn : idle_)
                PQfinish(conn);
            throw;
        }
        std::random_device random;
        nextMessageId_ = uint64_t(random()) << 32 ^ random();
    }

    ~PostgresStore() override
    {
        if (listenThread_.joinable()) {
            stopping_ = true;
            const char wake = 1;
            [[maybe_unused]] const ssize_t written = write(wakeWrite_, &wake, 1);
            listenThread_.join();
        }
        if (wakeRead_ >= 0) {
            close(wakeRead_);
            close(wakeWrite_);
        }
        PQfinish(listenConn_);
        for (PGconn* conn : idle_)
            PQfinish(conn);
    }

    bool createGame(const GameRow& game, const std::vector<SeatRow>& seats, const Blob& startFile) override
    {
        if (!validGameId(game.id))
            throw StoreError("a game id is 1 to 64 letters, digits, '-' or '_', not \"" + printable(game.id) + "\"");
        Lease db(*this);
        Transaction transaction(db);
        Params params;
        gameParams(params, game.id, game, game.turnNumber).boolean(game.sealed).bytes(startFile);
        const Result inserted = db.run(std::string("INSERT INTO vxm_games(") + gameColumns
                                        + ", file) VALUES($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12) "
                                          "ON CONFLICT(id) DO NOTHING",
                                       params);
        if (inserted.affected() == 0)
            return false;
        for (const SeatRow& seat : seats)
            db.run("INSERT INTO vxm_seats(game_id, seat, army_name, key_hash, computer) VALUES($1,$2,$3,$4,$5)",
                   Params().text(game.id).int4(seat.seat).name(seat.armyName).bytes(seat.keyHash).boolean(
                       seat.computer));
        transaction.commit();
        return true;
    }

    std::optional<GameRow> game(const std::string& id) override
    {
        if (!validGameId(id))
            return std::nullopt;
        Lease db(*this);
        const Result result =
            db.run(std::string("SELECT ") + gameColumns + " FROM vxm_games WHERE id = $1", Params().text(id));
        if (result.rows() == 0)
            return std::nullopt;
        return readGame(result, 0);
    }

    std::vector<GameRow> games() override
    {
        Lease db(*this);
        const Result result = db.run(std::string("SELECT ") + gameColumns + " FROM vxm_games ORDER BY id", Params());
        std::vector<GameRow> rows;
        for (int r = 0; r < result.rows(); ++r)
            rows.push_back(readGame(result, r));
        return rows;
    }

    int64_t gameCount() override
    {
        Lease db(*this);
        return db.run("SELECT count(*) FROM vxm_games", Params()).int8(0, 0);
    }

    std::vector<SeatRow> seats(const std::string& id) override
    {
        if (!validGameId(id))
            return {};
        Lease db(*this);
        const Result result = db.run("SELECT seat, army_name, key_hash, computer FROM vxm_seats WHERE game_id = $1 "
                                     "ORDER BY seat",
                                     Params().text(id));
        std::vector<SeatRow> rows;
        for (int r = 0; r < result.rows(); ++r)
            rows.push_back(SeatRow{result.int4(r, 0), result.text(r, 1), result.bytes(r, 2), result.boolean(r, 3)});
        return rows;
    }

    Blob currentFile(const std::string& id) override
    {
        if (!validGameId(id))
            return {};
        Lease db(*this);
        const Result result = db.run("SELECT file FROM vxm_games WHERE id = $1", Params().text(id));
        return result.rows() ? result.bytes(0, 0) : Blob{};
    }

    bool appendTurn(const std::string& id, const StoredTurn& turn, const Blob& nextFile,
                    const GameRow& updated) override
    {
        if (!validGameId(id))
            return false;
        Lease db(*this);
        // One statement, so one transaction and one round trip. The row
        // moves on only from the turn it held: a second writer of the same
        // turn waits for the row lock, then finds it moved and stores nothing.
        Params params;
        gameParams(params, id, updated, turn.number + 1)
            .bytes(nextFile)
            .int8(turn.number)
            .int4(turn.player)
            .int8(int64_t(turn.seed))
            .bytes(turn.ticks)
            .int8(turn.tickCount)
            .bytes(turn.digest);
        const Result result = db.run(
            "WITH moved AS ("
            "  UPDATE vxm_games SET map_name = $2, round = $3, current_player = $4, turn_number = $5,"
            "    turn_since = $6, turn_limit_hours = $7, finished = $8, victor = $9, turn_seed = $10, file = $11"
            "  WHERE id = $1 AND turn_number = $12 RETURNING id),"
            " stored AS ("
            "  INSERT INTO vxm_turns(game_id, number, player, seed, ticks, tick_count, digest)"
            "  SELECT id, $12, $13, $14, $15, $16, $17 FROM moved RETURNING 1),"
            " dropped AS (DELETE FROM vxm_live_ticks WHERE game_id IN (SELECT id FROM moved) RETURNING 1)"
            " SELECT (SELECT count(*) FROM moved), (SELECT count(*) FROM stored)",
            params);
        return result.int8(0, 0) == 1 && result.int8(0, 1) == 1;
    }

    std::vector<StoredTurn> turns(const std::string& id, int64_t fromNumber) override
    {
        if (!validGameId(id))
            return {};
        Lease db(*this);
        const Result result = db.run("SELECT number, player, seed, ticks, tick_count, digest FROM vxm_turns "
                                     "WHERE game_id = $1 AND number >= $2 ORDER BY number",
                                     Params().text(id).int8(fromNumber));
        std::vector<StoredTurn> rows;
        for (int r = 0; r < result.rows(); ++r)
            rows.push_back(StoredTurn{result.int8(r, 0), result.int4(r, 1), uint32_t(result.int8(r, 2)),
                                      result.bytes(r, 3), result.int8(r, 4), result.bytes(r, 5)});
        return rows;
    }

    void saveLiveTicks(const std::string& id, int64_t turnNumber, const Blob& ticks, int64_t tickCount) override
    {
        if (!validGameId(id))
            return;
        Lease db(*this);
        keepLiveTicks(db, id, turnNumber, ticks, tickCount);
    }

    void saveLiveTicksTogether(const std::vector<LiveTicks>& games) override
    {
        // One statement over arrays: one round trip for a thousand games.
        // A game named twice for one turn keeps its last ticks, as calls one
        // by one would; of its turns, only the one in play matches, so no
        // row is written twice (which one statement may not do).
        std::map<std::pair<std::string_view, int64_t>, const LiveTicks*> last;
        for (const LiveTicks& game : games)
            if (validGameId(game.id))
                last[{game.id, game.turnNumber}] = &game;
        if (last.empty())
            return;
        std::vector<std::string_view> ids;
        std::vector<std::string_view> ticks;
        std::vector<int64_t> turnNumbers;
        std::vector<int64_t> tickCounts;
        for (const auto& [key, game] : last) {
            ids.push_back(key.first);
            ticks.emplace_back(reinterpret_cast<const char*>(game->ticks.data()), game->ticks.size());
            turnNumbers.push_back(game->turnNumber);
            tickCounts.push_back(game->tickCount);
        }
        Lease db(*this);
        db.run("INSERT INTO vxm_live_ticks(game_id, turn_number, ticks, tick_count) "
               "SELECT g.id, g.turn_number, u.ticks, u.tick_count "
               "FROM unnest($1, $2, $3, $4) AS u(id, turn_number, ticks, tick_count) "
               "JOIN vxm_games g ON g.id = u.id AND g.turn_number = u.turn_number FOR SHARE OF g "
               "ON CONFLICT(game_id) DO UPDATE SET turn_number = excluded.turn_number, ticks = excluded.ticks, "
               "tick_count = excluded.tick_count",
               Params().textArray(ids).int8Array(turnNumbers).byteaArray(ticks).int8Array(tickCounts));
    }

    std::optional<std::pair<Blob, int64_t>> liveTicks(const std::string& id, int64_t turnNumber) override
    {
        if (!validGameId(id))
            return std::nullopt;
        Lease db(*this);
        const Result result = db.run("SELECT ticks, tick_count FROM vxm_live_ticks "
                                     "WHERE game_id = $1 AND turn_number = $2",
                                     Params().text(id).int8(turnNumber));
        if (result.rows() == 0)
            return std::nullopt;
        return std::make_pair(result.bytes(0, 0), result.int8(0, 1));
    }

    bool deleteGame(const std::string& id) override
    {
        if (!validGameId(id))
            return false;
        Lease db(*this);
        return db.run("DELETE FROM vxm_games WHERE id = $1", Params().text(id)).affected() > 0;
    }

    void publish(const std::string& channel, const Blob& payload) override
    {
        const std::vector<std::string> pieces = newsPieces(channel, payload, nextMessageId_++);
        Lease db(*this);
        const std::string notify = std::string("SELECT pg_notify('") + newsChannel + "', $1)";
        if (pieces.size() == 1) {
            db.run(notify, Params().text(pieces[0]));
            return;
        }
        // One transaction: its notifications reach listeners together and
        // in order, never mixed with another's.
        Transaction transaction(db);
        for (const std::string& piece : pieces)
            db.run(notify, Params().text(piece));
        transaction.commit();
    }

    void subscribe(std::function<void(const std::string& channel, const Blob& payload)> listener) override
    {
        std::lock_guard lock(listenMutex_);
        if (!listenThread_.joinable()) {
            if (wakeRead_ < 0) {
                int pipeEnds[2];
                if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
                    throw StoreError(where_ + ": cannot make the pipe that wakes the news thread");
                wakeRead_ = pipeEnds[0];
                wakeWrite_ = pipeEnds[1];
            }
            // Listening before subscribe returns: nothing published after it is missed.
            PGconn* conn = connectTo();
            try {
                listenOn(conn);
            } catch (...) {
                PQfinish(conn);
                throw;
            }
            listenConn_ = conn;
            listenThread_ = std::thread([this] { listenLoop(); });
        }
        listeners_.push_back(std::make_shared<NewsListener>(std::move(listener)));
    }

private:
    // A connection of the pool, held for one call (and its transaction).
    class Lease {
    public:
        explicit Lease(PostgresStore& store) : store_(store), conn_(store.borrow()) {}
        ~Lease() { store_.giveBack(conn_); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Result run(const std::string& sql, const Params& params) { return store_.run(conn_, sql, params); }
        PGconn* conn() const { return conn_; }

    private:
        PostgresStore& store_;
        PGconn* conn_;
    };

    class Transaction {
    public:
        explicit Transaction(Lease& db) : db_(db) { db_.run("BEGIN", Params()); }
        ~Transaction()
        {
            if (!done_)
                PQclear(PQexec(db_.conn(), "ROLLBACK"));
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit()
        {
            db_.run("COMMIT", Params());
            done_ = true;
        }

    private:
        Lease& db_;
        bool done_ = false;
    };

    void keepLiveTicks(Lease& db, const std::string& id, int64_t turnNumber, const Blob& ticks, int64_t tickCount)
    {
        // FOR SHARE waits for an appendTurn in flight and then sees the row
        // moved on, so that ticks of a stored turn are never written back.
        db.run("INSERT INTO vxm_live_ticks(game_id, turn_number, ticks, tick_count) "
               "SELECT id, turn_number, $3, $4 FROM vxm_games WHERE id = $1 AND turn_number = $2 FOR SHARE "
               "ON CONFLICT(game_id) DO UPDATE SET turn_number = excluded.turn_number, ticks = excluded.ticks, "
               "tick_count = excluded.tick_count",
               Params().text(id).int8(turnNumber).bytes(ticks).int8(tickCount));
    }

    std::string clean(const char* message) const { return withoutSecrets(oneLine(message), secrets_); }

    PGconn* connectTo()
    {
        // The address comes last so that whatever it says wins.
        const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
        const char* values[] = {"10", "vexmoor", address_.c_str(), nullptr};
        PGconn* conn = PQconnectdbParams(keys, values, 1);
        if (!conn)
            throw StoreError("cannot open the PostgreSQL database: out of memory");
        if (PQstatus(conn) != CONNECTION_OK) {
            const std::string why = clean(PQerrorMessage(conn));
            PQfinish(conn);
            throw StoreError("cannot open the PostgreSQL database: " + why);
        }
        // Notices ("table exists, skipping") would go to the server's stderr.
        PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
        try {
            prepareSession(conn);
        } catch (...) {
            PQfinish(conn);
            throw;
        }
        return conn;
    }

    void prepareSession(PGconn* conn)
    {
        // A database whose owner turned synchronous commits off would let
        // a turn be acknowledged before it is on disk.
        PQclear(check(PQexec(conn, "SET synchronous_commit TO on"), conn));
    }

    // Calls at once use connections of their own, up to poolSize: the
    // database works on them side by side, and commits that wait for the
    // disk together share one sync of its log.
    PGconn* borrow()
    {
        std::unique_lock lock(poolMutex_);
        poolChanged_.wait(lock, [&] { return !idle_.empty() || opened_ < poolSize; });
        if (idle_.empty()) {
            ++opened_;
            lock.unlock();
            try {
                return connectTo();
            } catch (...) {
                lock.lock();
                --opened_;
                poolChanged_.notify_one();
                throw;
            }
        }
        PGconn* conn = idle_.back();
        idle_.pop_back();
        lock.unlock();
        try {
            ready(conn);
        } catch (...) {
            giveBack(conn);
            throw;
        }
        return conn;
    }

    void giveBack(PGconn* conn)
    {
        std::lock_guard lock(poolMutex_);
        idle_.push_back(conn);
        poolChanged_.notify_one();
    }

    // A connection lost (the database restarted) is made again before the
    // call. A server that goes away says so or closes the socket, which
    // shows here without a round trip; a loss that nothing announced fails
    // the call that meets it, and the next call connects again.
    void ready(PGconn* conn)
    {
        // Its farewell message first, then the end of the stream.
        for (int read = 0; read < 4 && PQstatus(conn) == CONNECTION_OK; ++read) {
            pollfd socket{PQsocket(conn), POLLIN, 0};
            if (socket.fd < 0 || poll(&socket, 1, 0) <= 0 || !PQconsumeInput(conn))
                break;
        }
        if (PQstatus(conn) != CONNECTION_OK) {
            PQreset(conn);
            if (PQstatus(conn) != CONNECTION_OK)
                throw StoreError("lost the " + where_ + ": " + clean(PQerrorMessage(conn)));
            prepareSession(conn);
        }
        if (PQtransactionStatus(conn) != PQTRANS_IDLE)
            PQclear(PQexec(conn, "ROLLBACK"));
    }

    PGresult* check(PGresult* result, PGconn* conn)
    {
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return result;
        const std::string why = clean(result ? PQresultErrorMessage(result) : PQerrorMessage(conn));
        PQclear(result);
        throw StoreError(where_ + ": " + (why.empty() ? std::string("no answer") : why));
    }

    Result run(PGconn* conn, const std::string& sql, const Params& params)
    {
        const std::vector<Oid> types = params.types();
        const std::vector<const char*> values = params.values();
        const std::vector<int> lengths = params.lengths();
        const std::vector<int> formats(values.size(), 1);
        return Result(check(PQexecParams(conn, sql.c_str(), params.count(), types.data(), values.data(),
                                         lengths.data(), formats.data(), 1),
                            conn));
    }

    void createSchema(Lease& db)
    {
        Transaction transaction(db);
        db.run(schemaLock, Params());
        PQclear(check(PQexec(db.conn(), schemaText), db.conn()));
        const Result version = db.run("SELECT coalesce(max(version), 0) FROM vxm_schema", Params());
        const int32_t found = version.int4(0, 0);
        if (found > schemaVersion)
            throw StoreError("the " + where_ + " was written by a newer server (layout " + std::to_string(found)
                             + ", this one knows " + std::to_string(schemaVersion) + ")");
        // Games stored before sealed ones existed stay lockstep games.
        if (found < 2)
            db.run("ALTER TABLE vxm_games ADD COLUMN IF NOT EXISTS sealed boolean NOT NULL DEFAULT false", Params());
        if (found < schemaVersion) {
            db.run("DELETE FROM vxm_schema", Params());
            db.run("INSERT INTO vxm_schema(version) VALUES($1)", Params().int4(schemaVersion));
        }
        transaction.commit();
    }

    Params& gameParams(Params& params, const std::string& id, const GameRow& game, int64_t turnNumber)
    {
        return params.text(id)
            .name(game.mapName)
            .int4(game.round)
            .int4(game.currentPlayer)
            .int8(turnNumber)
            .int8(game.turnSince)
            .int4(game.turnLimitHours)
            .boolean(game.finished)
            .int4(game.victor)
            .int8(int64_t(game.turnSeed));
    }

    static GameRow readGame(const Result& result, int r)
    {
        GameRow game;
        game.id = result.text(r, 0);
        game.mapName = result.text(r, 1);
        game.round = result.int4(r, 2);
        game.currentPlayer = result.int4(r, 3);
        game.turnNumber = result.int8(r, 4);
        game.turnSince = result.int8(r, 5);
        game.turnLimitHours = result.int4(r, 6);
        game.finished = result.boolean(r, 7);
        game.victor = result.int4(r, 8);
        game.turnSeed = uint32_t(result.int8(r, 9));
        game.sealed = result.boolean(r, 10);
        return game;
    }

    void listenOn(PGconn* conn)
    {
        PQclear(check(PQexec(conn, (std::string("LISTEN ") + newsChannel).c_str()), conn));
    }

    // Waits for the socket (or the wake pipe) up to `limit`; false when
    // the store is closing.
    bool waitFor(int socket, std::chrono::milliseconds limit)
    {
        pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {socket, POLLIN, 0}};
        poll(fds, socket >= 0 ? 2 : 1, int(limit.count()));
        return !stopping_;
    }

    void listenLoop()
    {
        NewsAssembler assembler;
        std::chrono::milliseconds backoff(100);
        while (!stopping_) {
            if (!listenConn_) {
                // The link was lost: try again, less often the longer it lasts.
                if (!waitFor(-1, backoff))
                    break;
                backoff = std::min(backoff * 2, std::chrono::milliseconds(5000));
                listenConn_ = listeningConnection();
                if (listenConn_)
                    backoff = std::chrono::milliseconds(100);
                continue;
            }
            // libpq may hold news already, read along with an earlier answer.
            while (PGnotify* note = PQnotifies(listenConn_)) {
                std::optional<std::pair<std::string, Blob>> news;
                if (note->relname && std::string(note->relname) == newsChannel && note->extra)
                    news = assembler.take(note->extra);
                PQfreemem(note);
                if (news)
                    deliver(news->first, news->second);
            }
            if (!waitFor(PQsocket(listenConn_), std::chrono::milliseconds(1000)))
                break;
            if (!PQconsumeInput(listenConn_) || PQstatus(listenConn_) != CONNECTION_OK) {
                PQfinish(listenConn_);
                listenConn_ = nullptr;
            }
        }
    }

    // A new connection that listens, or null when the database cannot be reached.
    PGconn* listeningConnection()
    {
        PGconn* conn = nullptr;
        try {
            conn = connectTo();
            listenOn(conn);
            return conn;
        } catch (const StoreError&) {
            PQfinish(conn);
            return nullptr;
        }
    }

    void deliver(const std::string& channel, const Blob& payload)
    {
        std::vector<std::shared_ptr<NewsListener>> listeners;
        {
            std::lock_guard lock(listenMutex_);
            listeners = listeners_;
        }
        for (auto& listener : listeners) {
            try {
                (*listener)(channel, payload);
            } catch (...) {
                // A listener's fault is its own; the news thread goes on for the others.
            }
        }
    }

    const std::string address_;
    const std::vector<std::string> secrets_;
    std::string where_ = "PostgreSQL database";
    std::mutex poolMutex_;
    std::condition_variable poolChanged_;
    std::vector<PGconn*> idle_;
    int opened_ = 0;
    std::atomic<uint64_t> nextMessageId_{0};

    std::mutex listenMutex_;
    std::vector<std::shared_ptr<NewsListener>> listeners_;
    PGconn* listenConn_ = nullptr;
    std::thread listenThread_;
    std::atomic<bool> stopping_{false};
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
};

} // namespace

std::unique_ptr<GameStore> openPostgresStore(const std::string& address)
{
    return std::make_unique<PostgresStore>(address);
}

} // namespace vxm::net::detail
