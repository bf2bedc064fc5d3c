// Making a net game out of a battle's first file: its name, one secret per
// seat (kept only as a hash), the first turn's seed; and the checks a seat's
// secret goes through. Shared by the server's CreateGame message and the
// command line's --create and --import.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "net/battleHost.h"
#include "net/store/gameStore.h"

namespace vxm::net {

using SeatKey = std::array<uint8_t, 32>;

struct CreatedGame {
    std::string id;
    std::vector<SeatKey> keys; // in seat order
};

// Random bytes from OpenSSL's generator; throws std::runtime_error if it fails.
SeatKey randomKey();
uint32_t randomSeed();

// SHA-256 of a secret: the secrets are 256 random bits, so a plain hash is
// as good as a slow one and costs nothing at each join.
Blob hashKey(const SeatKey& key);
// Compared in constant time.
bool keyMatches(const SeatRow& seat, const SeatKey& key);

// The store keeps game files deflated: a battle's stream is about 1.5 MB,
// mostly the empty part of the largest map, and a turn rewrites it.
Blob storedForm(const Blob& gameFile);
// False with a sentence when the stored blob does not unpack.
bool fromStoredForm(const Blob& stored, Blob& gameFile, std::string& error);

// Stores a new game from its first file; false with a sentence. A sealed
// game's turns are played by the server, which sends each program only its
// army's view.
bool storeNewGame(GameStore& store, const std::string& mapName, const Blob& startFile, const BattleSummary& summary,
                  int32_t turnLimitHours, CreatedGame& created, std::string& error, bool sealed = false);

// The row of the game as the turn after `result` begins.
GameRow nextRow(const GameRow& row, const BattleSummary& next, uint32_t seed, int64_t now);

} // namespace vxm::net
