/*
 * Creates a net game's rows from a battle's first file and checks seat secrets against their
 * stored hashes. storeNewGame draws one random 32-byte key for each seat from 0 to
 * summary.lastPlayer and keeps only each key's SHA-256 in the seat rows. The keys themselves go
 * back to the caller through `created`, and it retries under fresh random game names until the
 * store accepts one. Game files go into the store deflated through storedForm and come back
 * through fromStoredForm, while nextRow derives the next turn's row from the current one.
 */
#include "net/gameSetup.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <ctime>
#include <stdexcept>

#include "net/link.h"
#include "net/protocol.h"

namespace vxm::net {

namespace {

void randomBytes(uint8_t* out, std::size_t n)
{
    // RAND_bytes reports success only by returning 1; anything else throws, so no key, seed or
    // name is built from unfilled bytes.
    if (RAND_bytes(out, static_cast<int>(n)) != 1)
        throw std::runtime_error("OpenSSL's random generator failed");
}

std::string randomGameId()
{
    // Nine bytes are 72 bits, a multiple of six, so the name is exactly 12 base64url characters
    // with no partly filled last character.
    uint8_t bytes[9];
    randomBytes(bytes, sizeof bytes);
    return base64url(bytes, sizeof bytes);
}

} // namespace

SeatKey randomKey()
{
    SeatKey k{};
    randomBytes(k.data(), k.size());
    return k;
}

uint32_t randomSeed()
{
    uint8_t b[4];
    randomBytes(b, sizeof b);
    // The four bytes are joined with the first as the lowest.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

Blob hashKey(const SeatKey& key)
{
    Blob h(SHA256_DIGEST_LENGTH);
    SHA256(key.data(), key.size(), h.data());
    return h;
}

bool keyMatches(const SeatRow& seat, const SeatKey& key)
{
    // A size mismatch, such as an empty stored hash, fails before the compare, and CRYPTO_memcmp
    // takes the same time wherever the bytes differ.
    const Blob h = hashKey(key);
    return seat.keyHash.size() == h.size() && CRYPTO_memcmp(seat.keyHash.data(), h.data(), h.size()) == 0;
}

Blob storedForm(const Blob& gameFile) { return deflateBlob(gameFile); }

bool fromStoredForm(const Blob& stored, Blob& gameFile, std::string& error)
{
    std::optional<Blob> file = inflateBlob(stored.data(), stored.size(), error);
    if (!file) {
        error = "the stored game file " + error;
        return false;
    }
    gameFile = std::move(*file);
    return true;
}

bool storeNewGame(GameStore& store, const std::string& mapName, const Blob& startFile, const BattleSummary& summary,
                  int32_t turnLimitHours, CreatedGame& created, std::string& error, bool sealed)
{
    // Mask of seats 0 to lastPlayer: lastPlayer 2 gives (1 << 3) - 1 = 0b111, and if `computers`
    // holds all three bits every seat is a computer and the game is refused; bits above lastPlayer
    // are ignored.
    if ((summary.computers & ((1u << (summary.lastPlayer + 1)) - 1)) == (1u << (summary.lastPlayer + 1)) - 1) {
        error = "a net game needs at least one seat for a person";
        return false;
    }
    GameRow row;
    row.mapName = mapName;
    row.round = summary.round;
    row.currentPlayer = summary.player;
    row.turnNumber = 0;
    row.turnSince = static_cast<int64_t>(std::time(nullptr));
    row.turnLimitHours = turnLimitHours;
    row.finished = summary.finished();
    row.victor = summary.victor;
    row.turnSeed = randomSeed();
    row.sealed = sealed;
    // Cleared so that key i belongs to seat i even when `created` is reused.
    created.keys.clear();
    std::vector<SeatRow> seats;
    for (int p = 0; p <= summary.lastPlayer; ++p) {
        created.keys.push_back(randomKey());
        SeatRow seat;
        seat.seat = p;
        // A seat beyond the listed army names gets an empty name.
        seat.armyName = p < static_cast<int>(summary.armyNames.size()) ? summary.armyNames[p] : "";
        seat.keyHash = hashKey(created.keys.back());
        seat.computer = (summary.computers >> p & 1u) != 0;
        seats.push_back(std::move(seat));
    }
    try {
        // A false from createGame means the name was not accepted, so up to eight fresh names are
        // tried; a StoreError on any attempt ends the loop with its message.
        for (int attempt = 0; attempt < 8; ++attempt) {
            row.id = randomGameId();
            if (store.createGame(row, seats, storedForm(startFile))) {
                created.id = row.id;
                return true;
            }
        }
        error = "no free game name was found";
    } catch (const StoreError& e) {
        error = e.what();
    }
    return false;
}

GameRow nextRow(const GameRow& row, const BattleSummary& next, uint32_t seed, int64_t now)
{
    GameRow r = row;
    r.round = next.round;
    r.currentPlayer = next.player;
    // Turns count from 0 at creation; id, mapName, turnLimitHours and sealed carry over from the
    // copy.
    r.turnNumber = row.turnNumber + 1;
    r.turnSince = now;
    r.finished = next.finished();
    r.victor = next.victor;
    r.turnSeed = seed;
    return r;
}

} // namespace vxm::net
