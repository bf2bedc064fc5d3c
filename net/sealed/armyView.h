// One army's view of a battle: everything that army's player may know at one
// tick, and nothing more, as a plain value.
//
// In a sealed game the server holds the battle and each program holds only
// its army's view. The view is what the window needs to draw, select and give
// orders: the army's own units whole; the enemy units it sees now, as the
// window draws them (place, heading, turret, step, moving, destroyed,
// identified, and their types only once identified); every wreck, which the
// window shows to everyone; the smoke, shells and sounds the army could see
// or hear; the message line when it is the army's turn; and what all players
// know (terrain, whose turn, the phase, the round, army names, seat kinds).
//
// An enemy unit carries a view-local `id`, never its slot: ids are handed out
// in the order units come into sight, and a unit lost from sight and seen
// again gets a new one, so that no id tells how many units an army has, which
// unit is which, or how many were never seen. The design draws no mark where
// an enemy was last seen, so a unit out of sight is simply absent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battle/state/battleState.h"

namespace vxm::sealed {

inline constexpr int32_t unknownType = -1;

// One of the army's own units, whole, in its slot.
struct OwnUnit {
    int32_t slot = 0;
    Unit unit{};
};
bool operator==(const OwnUnit& a, const OwnUnit& b);

// An enemy unit as the window draws it.
struct Contact {
    uint32_t id = 0; // view-local, from 1
    int32_t player = 0;
    int32_t x = 0, y = 0;
    int32_t heading = 0;
    float turretAngle = 0;
    float stepProgress = 0;
    bool moving = false;
    bool destroyed = false;
    bool seen = true; // in sight now; false only for a wreck out of sight
    bool identified = false;
    int32_t hullType = unknownType;   // known once identified, and of every wreck
    int32_t turretType = unknownType; // known once identified (a wreck shows none)
    bool operator==(const Contact&) const = default;
};

// A cell the army knows to be in smoke, and the last round the smoke lasts.
struct SmokeCell {
    int32_t x = 0, y = 0;
    int32_t until = 0;
    bool operator==(const SmokeCell&) const = default;
};

// A shell in flight or bursting, as the window draws it.
struct ShownShell {
    float x = 0, height = 0, y = 0;
    int32_t shell = 0;
    float burstScale = 1;
    bool operator==(const ShownShell&) const = default;
};

// A sound the rules played in the tick, by its sample's file name.
struct SoundHeard {
    std::string sample;
    float x = 0, height = 0, y = 0;
    bool operator==(const SoundHeard&) const = default;
};

// The map's terrain codes, mapWidth x mapHeight, entry x * mapHeight + y.
// It never changes during a battle, so views share one copy.
using Terrain = std::shared_ptr<const std::vector<int32_t>>;

struct ArmyView {
    uint32_t sequence = 0; // counts the views made for this army, from 1
    int32_t army = 0;

    // What every player knows.
    int32_t mapWidth = 0, mapHeight = 0;
    Terrain terrain;
    std::array<std::string, playerCount> armyNames;
    int32_t lastPlayer = -1;
    int32_t currentPlayer = 0;
    int32_t roundNumber = 0;
    int32_t phase = PlacementPhase;
    uint32_t computerPlayers = 0;
    uint32_t defeatsAnnounced = 0;
    int32_t turnsPassed = 0;

    // The army's own: its choices at the window hold only in its own turn.
    int32_t selectedUnit = -1;
    int32_t moveTargetX = 0, moveTargetY = 0;
    std::array<int32_t, hotkeyCount> hotkeys{};
    ArmyTally tally;
    std::vector<OwnUnit> ownUnits; // the units present, by slot

    // What it sees and hears.
    std::vector<Contact> contacts; // by id
    std::vector<SmokeCell> smoke;  // by cell, x first
    std::vector<ShownShell> shells;
    std::vector<SoundHeard> sounds; // played in this tick
    std::vector<Message> messages;  // newest first, as drawn
    int32_t messageTicks = 0;
};

bool operator==(const ArmyView& a, const ArmyView& b);

// The same codes, whether shared or not.
bool sameTerrain(const Terrain& a, const Terrain& b);

// Unit fields compared bit for bit (floats included): a unit in a view equals
// the battle's only when every figure came across unchanged.
bool sameUnit(const Unit& a, const Unit& b);

} // namespace vxm::sealed
