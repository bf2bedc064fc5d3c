// What one player may know: its own units, the map, the enemy units its own
// sight shows now and what it saw of them earlier in this battle.
//
// Everything the computer decides from passes through here, so that a unit
// its player cannot see never reaches a decision. The memory outlives the
// turn: it is kept in the e-mail game file, so a computer that plays in
// another person's run remembers what it saw in the last one.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "battle/state/battleState.h"
#include "battle/data/binaryIo.h"

namespace vxm::computer {

// One enemy unit as last seen. Type fields are -1 until it was identified.
struct Sighting {
    int32_t round = -1; // roundNumber when last seen; -1 never seen
    int32_t x = 0;
    int32_t y = 0;
    int32_t heading = 0;
    int32_t hull = -1;
    int32_t turret = -1;
    bool identified = false;
    bool destroyed = false;
    bool gone = false;  // looked for where last seen, and not there
    float wear = 0.0f; // share of a kill our own shots are reckoned to have done
    int32_t here = -1;  // roundNumber when first seen on the cell it was last seen on
};

struct Memory {
    std::array<Sighting, unitTableSize> seen{}; // by unit table entry
};

// What each player has seen of the enemy, in the bound battle.
std::array<Memory, playerCount>& memories();

// Cells each player's units have had in close sight since its search began
// (x * gridSize + y; empty until it first looks): where an enemy that has not
// been seen is not hiding. Kept in the game file like the memory, so that a
// search spread over e-mail turns does not go back over searched ground.
std::array<std::vector<uint8_t>, playerCount>& lookedAt();

// Forgets the memory and the search maps.
void forgetEverything();

// Takes in what `player` sees now. Its flags are only its own while it is the
// current player, so this is only ever called in its own turn.
void observe(int player);

// An enemy the player can act on: seen now, or an identified unit that can
// never move and has not been seen destroyed.
struct Contact {
    int entry;  // unit table entry
    int player;
    int x, y;
    int heading;
    int hull, turret; // -1 when not identified
    bool visibleNow;
    float wear;
    float turretAngle; // as the view shows it; 0 when out of sight
    bool still;        // seen on the same cell over two rounds or more
};
std::vector<Contact> contacts(int player);

// Cell occupancy as the player knows it.
enum Known : uint8_t { Free = 0, OwnUnit = 1, OwnWreck = 2, EnemyUnit = 3, EnemyWreck = 4 };
struct KnownMap {
    std::array<std::array<uint8_t, gridSize>, gridSize> cell{}; // [x][y]
};
void buildKnownMap(int player, KnownMap& out);

// The memory of every computer player in `mask`, as the data of an extra
// block (an int32 version first), and back. Decoding checks everything before
// it changes the memory; false on a damaged block.
Bytes encodeMemory(uint32_t mask);
bool decodeMemory(const Bytes& data);

// The search maps of the players in `mask` that have looked at any cell, as
// the data of an extra block, one bit a cell of the map; empty when none
// has. Decoding checks the whole block against the loaded map before it
// replaces the maps of the players it holds; false on a damaged block.
Bytes encodeSearch(uint32_t mask);
bool decodeSearch(const Bytes& data);

} // namespace vxm::computer
