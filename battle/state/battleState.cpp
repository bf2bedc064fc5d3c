/*
 * Holds the shared battle data: player colours and start positions, the terrain speed table and
 * the process's own battle with its per-thread binding. It also does the resets that clear
 * occupancy or the whole battle.
 */
#include "battle/state/battleState.h"

#include "battle/state/tally.h"

#include <algorithm>
#include <cstring>

namespace vxm {

const PlayerLook playerLooks[playerCount] = {
    {"Blue", 0.0f, 0.0f, 1.0f, 0.5f, 0.925f},     {"Red", 1.0f, 0.0f, 0.0f, 0.5f, 0.075f},
    {"Green", 0.0f, 0.5f, 0.0f, 0.925f, 0.5f},    {"Yellow", 1.0f, 1.0f, 0.0f, 0.075f, 0.5f},
    {"Orange", 1.0f, 0.5f, 0.0f, 0.075f, 0.075f}, {"Purple", 0.5f, 0.2f, 1.0f, 0.925f, 0.075f},
    {"White", 1.0f, 1.0f, 1.0f, 0.925f, 0.925f},  {"Cyan", 0.0f, 1.0f, 1.0f, 0.075f, 0.925f},
};

float terrainSpeed(int32_t terrain)
{
    // Codes 2 and 4 have speed 0, so nothing crosses them, and unknown codes fall through to 0 as
    // well.
    static constexpr float speeds[] = {1.0f, 2.0f, 0.0f, 1.5f, 0.0f};
    return terrain >= 0 && terrain < 5 ? speeds[terrain] : 0.0f;
}

Battle processBattle;
// Because of constinit, every thread begins bound to processBattle before any dynamic
// initialisation runs.
thread_local constinit Battle* boundBattle = &processBattle;

void resetOccupancy()
{
    for (auto& row : battle().hotkeys)
        std::fill(std::begin(row), std::end(row), -1);
    for (auto& column : battle().grid)
        for (MapCell& cell : column) {
            cell.unitSlot = -1;
            cell.unitPlayer = -1;
            cell.smoke = false;
        }
}

void resetBattleState()
{
    std::memset(static_cast<void*>(battle().units), 0, sizeof battle().units);
    std::memset(static_cast<void*>(battle().grid), 0, sizeof battle().grid);
    // Occupancy is reset after the memset because a zeroed cell would otherwise name slot 0 of
    // player 0 as its unit.
    resetOccupancy();
    for (auto& column : battle().grid)
        for (MapCell& cell : column)
            cell.smokeUntil = 0;
    battle().mapWidth = 128;
    battle().mapHeight = 64;
    battle().lastPlayer = -1;
    battle().currentPlayer = 0;
    battle().roundNumber = 0;
    battle().phase = PlacementPhase;
    battle().selectedUnit = -1;
    for (Text& name : battle().armyNames)
        name = "";
    battle().gameDir = "";
    resetTallies();
    battle().moveTargetX = 0;
    battle().moveTargetY = 0;
}

} // namespace vxm
