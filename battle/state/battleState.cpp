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
    static constexpr float speeds[] = {1.0f, 2.0f, 0.0f, 1.5f, 0.0f};
    return terrain >= 0 && terrain < 5 ? speeds[terrain] : 0.0f;
}

Unit units[unitTableSize];
MapCell grid[gridSize][gridSize];

int32_t mapWidth = 128;
int32_t mapHeight = 64;
int32_t lastPlayer = -1;
int32_t currentPlayer = 0;
int32_t roundNumber = 0;
int32_t phase = PlacementPhase;
int32_t selectedUnit = -1;
int32_t hotkeys[hotkeyCount][playerCount];
Text armyNames[playerCount];
Text gameDir;
int32_t moveTargetX = 0;
int32_t moveTargetY = 0;

void resetOccupancy()
{
    for (auto& row : hotkeys)
        std::fill(std::begin(row), std::end(row), -1);
    for (auto& column : grid)
        for (MapCell& cell : column) {
            cell.unitSlot = -1;
            cell.unitPlayer = -1;
            cell.smoke = false;
        }
}

void resetBattleState()
{
    std::memset(static_cast<void*>(units), 0, sizeof units);
    std::memset(static_cast<void*>(grid), 0, sizeof grid);
    resetOccupancy();
    for (auto& column : grid)
        for (MapCell& cell : column)
            cell.smokeUntil = 0;
    mapWidth = 128;
    mapHeight = 64;
    lastPlayer = -1;
    currentPlayer = 0;
    roundNumber = 0;
    phase = PlacementPhase;
    selectedUnit = -1;
    for (Text& name : armyNames)
        name = "";
    gameDir = "";
    resetTallies();
    moveTargetX = 0;
    moveTargetY = 0;
}

} // namespace vxm
