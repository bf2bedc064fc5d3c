// The battle state: one battle per process, held in program-wide plain data.
//
// Every rule of the battle reads and writes these directly, and the e-mail
// game file stores them byte for byte, so field order and widths are a file
// layout (see emailGame.cpp for the byte positions). Nothing here is freed or
// rebuilt during a battle; units are never removed, only marked destroyed.
#pragma once

#include <cstdint>

#include "battle/data/catalogue.h"
#include "battle/state/text.h"

namespace vxm {

inline constexpr int playerCount = 8;
inline constexpr int slotsPerPlayer = 128;
inline constexpr int unitTableSize = playerCount * slotsPerPlayer;
inline constexpr int gridSize = 256;
inline constexpr int hotkeyCount = 10;

enum Phase : int32_t { PlacementPhase = 1, MovementPhase = 2, AttackPhase = 3 };

struct FaceArmour {
    float sdc; // structural damage coefficient, 1.0 = intact
    float ac;  // armour class
};

struct Unit {
    int32_t hullType;
    int32_t turretType;
    int32_t x;
    int32_t y;
    int32_t heading; // 0 faces +y, 1 +x, 2 -y, 3 -x
    float turretAngle; // degrees, 0 = +y, growing towards +x
    FaceArmour hullArmour[6];
    float hullSdc;
    FaceArmour turretArmour[6];
    float turretSdc;
    bool destroyed;
    float stepProgress;
    float moveUsed;
    bool moving;
    bool placed;
    bool present;
    bool visible;
    bool identified;
    float fuel;
    int32_t ammo[2]; // a supply unit: ammo[0] ammunition stock, ammo[1] fuel stock
    int32_t ammoMax[2];
    int32_t shellType[2]; // -1 = none
    int32_t shellSlot;
    char name[64];
    bool hasActed;
};

struct MapCell {
    int32_t terrain;
    int32_t unitSlot;   // -1 = empty; emptiness is told by this field alone
    int32_t unitPlayer; // may keep a stale player after the unit has left
    bool smoke;
    int32_t smokeUntil; // the last roundNumber in which the smoke lasts
};

struct PlayerLook {
    const char* colourName;
    float red, green, blue;
    float startX, startY; // fractions of the map width and height
};

extern const PlayerLook playerLooks[playerCount];

// Speed factor of a terrain code; codes outside the table are impassable.
float terrainSpeed(int32_t terrain);

extern Unit units[unitTableSize];
extern MapCell grid[gridSize][gridSize]; // [x][y]

extern int32_t mapWidth;
extern int32_t mapHeight;
extern int32_t lastPlayer;
extern int32_t currentPlayer;
extern int32_t roundNumber;
extern int32_t phase;
extern int32_t selectedUnit;
extern int32_t hotkeys[hotkeyCount][playerCount]; // entry d * 8 + p
extern Text armyNames[playerCount];
extern Text gameDir;
extern int32_t moveTargetX;
extern int32_t moveTargetY;

// Record of player p, slot s: entry s * 8 + p.
inline Unit& unitAt(int player, int slot) { return units[slot * playerCount + player]; }
inline bool onMap(int x, int y) { return x >= 0 && y >= 0 && x < mapWidth && y < mapHeight; }
inline bool isSupplyUnit(const Unit& u) { return u.turretType == refuelTurret; }

// The per-battle reset of start-up: hotkeys -1, every cell empty and clear of
// smoke; terrain stays.
void resetOccupancy();

// Everything back to the values a fresh process starts with; for tests and
// for a second battle in one process.
void resetBattleState();

} // namespace vxm
