// What one player may know: its own units, the map, the enemy units its own
// sight shows now and what it saw of them earlier in this battle.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "battle/state/battleState.h"

namespace vxm::classic {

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
};

struct Memory {
    std::array<Sighting, unitTableSize> seen{}; // by unit table entry
};

extern thread_local std::array<Memory, playerCount> memories;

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
};
std::vector<Contact> contacts(int player);

// Cell occupancy as the player knows it.
enum Known : uint8_t { Free = 0, OwnUnit = 1, OwnWreck = 2, EnemyUnit = 3, EnemyWreck = 4 };
struct KnownMap {
    std::array<std::array<uint8_t, gridSize>, gridSize> cell{}; // [x][y]
};
void buildKnownMap(int player, KnownMap& out);

} // namespace vxm::classic
