// Writes the benchmark battle that the timedemo flies over: the 256 x 256
// sample map with all eight players' units crowded around its middle, among
// the village walls, with wrecks and smoke, so that a frame holds as much as
// a big battle ever shows.
//
// Usage: vxm_bench_battle <run directory> <e-mail game file>
// The sample map and armies are read from the run directory; the four sample
// armies are fielded twice, by players 0-3 and again by players 4-7.
#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "battle/core/battleFiles.h"
#include "battle/state/battleState.h"
#include "battle/core/emailGame.h"
#include "battle/core/log.h"
#include "battle/core/switches.h"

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

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <run directory> <e-mail game file>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[2]);
    std::error_code ec;
    std::filesystem::current_path(argv[1], ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    install_allegro(SYSTEM_NONE, &errno, std::atexit);
    logCreate((std::filesystem::temp_directory_path() / "vxm_bench_battle.log").string());

    resetBattleState();
    if (!loadMap("Battlefield.vxt")) {
        std::fprintf(stderr, "the sample map Battlefield.vxt is not in %s/basevxm/maps\n", argv[1]);
        return 1;
    }
    resetOccupancy();
    const char* armies[4] = {"North.vxa", "South.vxa", "East.vxa", "West.vxa"};
    battle().lastPlayer = playerCount - 1;
    for (int p = 0; p < playerCount; ++p)
        armyFiles[p] = armies[p % 4];
    if (!loadArmies()) {
        std::fprintf(stderr, "the sample armies could not be fielded from %s\n", argv[1]);
        return 1;
    }
    const int placed = placeUnits();
    const int smoke = laySmoke();
    battle().currentPlayer = 0;
    battle().roundNumber = 1;
    battle().phase = MovementPhase;
    battle().selectedUnit = -1;

    std::string error;
    if (!saveEmailGame(out.string(), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %d units (every %dth a wreck), %d smoky cells\n", out.string().c_str(), placed, destroyedEvery,
                smoke);
    return 0;
}
