#include "benchBattleSetup.h"

#include <algorithm>
#include <vector>

#include "battle/core/battleFiles.h"
#include "battle/state/battleState.h"

using namespace vxm;

namespace {

constexpr int centre = 128;
constexpr int destroyedEvery = 6;
constexpr int32_t smokeLasts = 1 << 20; // rounds: the smoke never clears in a timedemo

// Free, passable cells on a chequer pattern, nearest to the map centre first,
// so that units stand apart and turn up on every side of the camera's circle.
std::vector<std::pair<int, int>> standingCells()
{
    std::vector<std::pair<int, int>> cells;
    for (int x = 0; x < battle().mapWidth; ++x)
        for (int y = 0; y < battle().mapHeight; ++y)
            if ((x + y) % 2 == 0 && terrainSpeed(battle().grid[x][y].terrain) > 0.0f && battle().grid[x][y].unitSlot == -1)
                cells.emplace_back(x, y);
    auto distance = [](const std::pair<int, int>& c) {
        return (c.first - centre) * (c.first - centre) + (c.second - centre) * (c.second - centre);
    };
    std::stable_sort(cells.begin(), cells.end(), [&](auto& a, auto& b) { return distance(a) < distance(b); });
    return cells;
}

int placeUnits()
{
    std::vector<std::pair<int, int>> cells = standingCells();
    std::size_t next = 0;
    int placed = 0;
    // Slot by slot across the players, so that the armies mingle.
    for (int slot = 0; slot < slotsPerPlayer; ++slot) {
        for (int p = 0; p < playerCount; ++p) {
            Unit& u = unitAt(p, slot);
            if (!u.present || next >= cells.size())
                continue;
            auto [x, y] = cells[next++];
            battle().grid[x][y].unitSlot = slot;
            battle().grid[x][y].unitPlayer = p;
            u.x = x;
            u.y = y;
            u.placed = true;
            u.heading = placed % 4;
            u.turretAngle = static_cast<float>((placed * 37) % 360);
            u.destroyed = placed % destroyedEvery == destroyedEvery - 1;
            ++placed;
        }
    }
    return placed;
}

// Smoke banks on both sides of the village, clear of the walls.
int laySmoke()
{
    int cells = 0;
    const int banks[][4] = {{116, 132, 121, 136}, {135, 118, 138, 123}, {126, 112, 129, 114}};
    for (const auto& b : banks)
        for (int x = b[0]; x <= b[2]; ++x)
            for (int y = b[1]; y <= b[3]; ++y) {
                MapCell& cell = battle().grid[x][y];
                if (cell.terrain == 4)
                    continue;
                cell.smoke = true;
                cell.smokeUntil = smokeLasts;
                ++cells;
            }
    return cells;
}

} // namespace

namespace vxm::bench {

bool setUpBenchBattle(BenchBattle& made, std::string& error)
{
    resetBattleState();
    if (!loadMap("Battlefield.vxt")) {
        error = "the sample map Battlefield.vxt is not in basevxm/maps";
        return false;
    }
    resetOccupancy();
    const char* armies[4] = {"North.vxa", "South.vxa", "East.vxa", "West.vxa"};
    battle().lastPlayer = playerCount - 1;
    std::array<Text, playerCount> armyFiles;
    for (int p = 0; p < playerCount; ++p)
        armyFiles[p] = armies[p % 4];
    if (!loadArmies(armyFiles)) {
        error = "the sample armies could not be fielded";
        return false;
    }
    made.units = placeUnits();
    made.smokyCells = laySmoke();
    made.destroyedEvery = destroyedEvery;
    battle().currentPlayer = 0;
    battle().roundNumber = 1;
    battle().phase = MovementPhase;
    battle().selectedUnit = -1;
    return true;
}

} // namespace vxm::bench
