// Where a server keeps its games: the seats and their key hashes, the game
// file as the current turn began, every accepted turn, and the ticks of the
// turn in play so that a restarted server or a reconnecting player goes on
// from the tick it held. Two back ends: an embedded SQLite file (the default,
// no set-up) and PostgreSQL (a community server; several server processes
// may share one database and hear each other's news).
//
// Every write returns only once it is durable; a turn is stored with the new
// game state in one transaction, so a kill at any moment leaves either the
// old turn start or the new one, never half of each. Nothing here ever builds
// SQL text from its arguments: every value is a bound parameter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vxm::net {

using Blob = std::vector<uint8_t>;

// The largest `payload` publish takes, on either back end.
constexpr std::size_t maxNewsPayload = 7000;

struct SeatRow {
    int32_t seat = 0;       // player number, 0..7
    std::string armyName;   // as the battle names it
    Blob keyHash;           // hash of the invitation secret (never the secret)
    bool computer = false;  // played by the server

    bool operator==(const SeatRow&) const = default;
};

struct GameRow {
    std::string id;                 // the game's name in links: [A-Za-z0-9_-]{1,64}
    std::string mapName;
    int32_t round = 0;
    int32_t currentPlayer = 0;
    int64_t turnNumber = 0;         // turns accepted so far
    int64_t turnSince = 0;          // Unix seconds when the current turn began
    int32_t turnLimitHours = 0;     // 0: none
    bool finished = false;
    int32_t victor = -1;
    uint32_t turnSeed = 0;          // the dice of the current turn, issued by the server
    // The server plays the turns and sends each program only its army's
    // view; false for the games made before, which the programs play
    // themselves from the whole battle.
    bool sealed = false;

    bool operator==(const GameRow&) const = default;
};

struct StoredTurn {
    int64_t number = 0;   // 0, 1, 2, ... in play order
    int32_t player = 0;
    uint32_t seed = 0;
    Blob ticks;           // the turn's ticks, encoded as the turn record encodes them
    int64_t tickCount = 0;
    Blob digest;          // SHA-256 of the battle as the next turn began

    bool operator==(const StoredTurn&) const = default;
};

// The live ticks of one game's turn in play, for saving many games' at once.
struct LiveTicks {
    std::string id;
    int64_t turnNumber = 0;
    Blob ticks;
    int64_t tickCount = 0;
};

// One object may be called from several threads at once.
// Several objects (in one process or several) may share one database.
class GameStore {
public:
    virtual ~GameStore() = default;

    // False when the id is taken; throws StoreError on a storage fault or
    // an id that is not a valid game id (validGameId). Lookups with an
    // invalid id simply find nothing.
    virtual bool createGame(const GameRow& game, const std::vector<SeatRow>& seats, const Blob& startFile) = 0;
    virtual std::optional<GameRow> game(const std::string& id) = 0;
    virtual std::vector<GameRow> games() = 0;
    // How many games are stored, without reading them (a server's figures).
    virtual int64_t gameCount() = 0;
    virtual std::vector<SeatRow> seats(const std::string& id) = 0;

    // The whole game file (battle and extra blocks) as the current turn began.
    virtual Blob currentFile(const std::string& id) = 0;

    // One accepted turn, the file as the next turn begins and the updated
    // row, in one transaction; the live ticks of the finished turn are
    // dropped. False (nothing written) when `turn.number` is not the next
    // or there is no such game. The stored row's turnNumber becomes
    // turn.number + 1 whatever `updated` says; its id is `id`.
    // A disk syncs a few hundred times a second, and each call waits for
    // one; calls made at once from several threads share syncs (one SQLite
    // commit, or the flushes of PostgreSQL's log), so a server with many
    // games should store turns from a few threads, not one after another.
    // A killed caller's last call may still be stored by PostgreSQL after
    // the caller is gone: read the game again after a restart.
    virtual bool appendTurn(const std::string& id, const StoredTurn& turn, const Blob& nextFile,
                            const GameRow& updated) = 0;
    virtual std::vector<StoredTurn> turns(const std::string& id, int64_t fromNumber) = 0;

    // The ticks of the turn in play so far (encoded), replaced as they grow.
    // Kept only while `turnNumber` is the game's turn in play (its
    // turnNumber): ticks of a turn already stored, or of an unknown game,
    // are let go without a word, so that a late writer cannot bring back
    // the ticks appendTurn dropped.
    virtual void saveLiveTicks(const std::string& id, int64_t turnNumber, const Blob& ticks, int64_t tickCount) = 0;
    virtual std::optional<std::pair<Blob, int64_t>> liveTicks(const std::string& id, int64_t turnNumber) = 0;

    // saveLiveTicks for many games in one transaction, so one sync of the
    // disk: what a server saving every game's ticks at once should call (a
    // sync each would take seconds for a thousand games).
    virtual void saveLiveTicksTogether(const std::vector<LiveTicks>& games) = 0;

    virtual bool deleteGame(const std::string& id) = 0;

    // News between server processes sharing one database: `channel` is a
    // game id, `payload` at most maxNewsPayload bytes (StoreError beyond).
    // SQLite delivers within this process only, to every store object on
    // the same file, on the publishing thread before publish returns;
    // PostgreSQL through LISTEN/NOTIFY to every process (this one too), on
    // a thread of the subscribing store. News is a hint to look again, not
    // a log: a listener that lost its link to PostgreSQL misses what was
    // published until it is back. Listeners live as long as the store.
    virtual void publish(const std::string& channel, const Blob& payload) = 0;
    virtual void subscribe(std::function<void(const std::string& channel, const Blob& payload)> listener) = 0;
};

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// [A-Za-z0-9_-]{1,64}: the ids games are stored under.
bool validGameId(const std::string& id);

// "sqlite:PATH" or a path: SQLite; "postgresql://..." or "postgres://...":
// PostgreSQL. Throws StoreError with a sentence when it cannot open; the
// sentence never holds a password from the address. Creates the tables
// when they are missing, and refuses a database a newer server wrote.
std::unique_ptr<GameStore> openGameStore(const std::string& where);

} // namespace vxm::net
