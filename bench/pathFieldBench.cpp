// The path field of a unit with the largest window (R = 20): what the player
// waits for each time Alt is pressed. The cheapest-first search against the
// plain depth-first fill from the destination, on open grass and on maps
// built to make the fill revisit cells over and over.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "battle/state/battleState.h"
#include "battle/core/pathField.h"

using namespace vxm;

namespace {

// The unit stands at cell (64, 64) of the 128 x 128 map, so every target offset used below (at
// most 20 from the centre) lands well inside the map.
constexpr int centre = 64;

// A map pattern given as a terrain code for each cell, plus the target as an offset (targetI,
// targetJ) from the centre cell where the unit stands.
struct Layout {
    const char* name;
    std::function<int32_t(int x, int y)> terrain;
    int targetI, targetJ;
};

// Grass 0, road 1, water 2, bridge 3, wall 4.
const Layout layouts[] = {
    {"open grass", [](int, int) { return 0; }, 20, 0},
    {"open grass, diagonal target", [](int, int) { return 0; }, 10, 10},
    {"road and grass stripes", [](int x, int) { return x % 2 == 0 ? 1 : 0; }, 0, 20},
    {"road and grass checkerboard", [](int x, int y) { return (x + y) % 2 == 0 ? 1 : 0; }, 20, 0},
    {"maze of walls with road corridors",
     [](int x, int y) {
         // A wall runs down every fourth column with a one-cell gap every 10 rows. Columns at
         // multiples of 8 have their gap where y % 10 == 0, and the others have it at y % 10 == 5.
         // For example, x = 4 is open only at y = 5, 15, and so on, so a path has to zigzag from
         // gap to gap.
         if (x % 4 == 0 && (y + (x % 8 == 0 ? 0 : 5)) % 10 != 0)
             return 4;
         // Off the walls, every third row is road and the rest is grass.
         return y % 3 == 0 ? 1 : 0;
     },
     20, 0},
    {"bridges, roads and water",
     [](int x, int y) {
         // r cycles through 0..9 across the map. Values 0-2 give road, 3-4 bridge, 5 water and 6-9
         // grass. For example, (1, 0) gives r = 7, which is grass.
         int r = (x * 7 + y * 13) % 10;
         return r < 3 ? 1 : r < 5 ? 3 : r < 6 ? 2 : 0;
     },
     14, -6},
};

// Resets the whole battle state before painting, so every layout starts from the same blank
// battle.
void build(const Layout& layout)
{
    resetBattleState();
    battle().mapWidth = battle().mapHeight = 128;
    for (int x = 0; x < battle().mapWidth; ++x)
        for (int y = 0; y < battle().mapHeight; ++y)
            battle().grid[x][y].terrain = layout.terrain(x, y);
    // The unit's cell and the target cell are forced to grass, so no pattern can put the start or
    // the destination on a wall or on water.
    battle().grid[centre][centre].terrain = 0;
    battle().grid[centre + layout.targetI][centre + layout.targetJ].terrain = 0;
    battle().currentPlayer = 0;
    battle().selectedUnit = 1;
    battle().grid[centre][centre].unitSlot = 1;
    battle().grid[centre][centre].unitPlayer = 0;
    preparePathWindow(centre, centre, 10, false); // allowance 10, tracked: R = 20
}

using Search = void (*)(int, int);

// Runs the search repeatedly until 0.3 s of processor time has passed or 100000 runs are done, and
// returns the mean time per run. For example, 300000 us over 6000 runs gives 50 us.
double microsecondsPerField(const Layout& layout, Search search)
{
    build(layout);
    int tx = centre + layout.targetI;
    int ty = centre + layout.targetJ;
    // Processor time of this process: the figures hold on a busy machine.
    int runs = 0;
    std::clock_t start = std::clock();
    double spent = 0.0;
    do {
        search(tx, ty);
        ++runs;
        spent = 1e6 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    } while (spent < 300000.0 && runs < 100000);
    return spent / runs;
}

// The map is built once, outside the timed loop, so only computePathField is timed. range(0) picks
// the layout.
void fastField(benchmark::State& state)
{
    const Layout& layout = layouts[state.range(0)];
    build(layout);
    for (auto _ : state)
        computePathField(centre + layout.targetI, centre + layout.targetJ);
    state.SetLabel(layout.name);
}
// DenseRange registers one run for each layout index, from 0 to the last.
BENCHMARK(fastField)->DenseRange(0, std::size(layouts) - 1)->Unit(benchmark::kMicrosecond);

// Same as fastField, but timing the depth-first fill.
void depthFirstFill(benchmark::State& state)
{
    const Layout& layout = layouts[state.range(0)];
    build(layout);
    for (auto _ : state)
        computePathFieldByFlood(centre + layout.targetI, centre + layout.targetJ);
    state.SetLabel(layout.name);
}
BENCHMARK(depthFirstFill)->DenseRange(0, std::size(layouts) - 1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    install_allegro(SYSTEM_NONE, &errno, nullptr);

    // Equal fields first: a fast wrong answer is worth nothing.
    for (const Layout& layout : layouts) {
        build(layout);
        computePathFieldByFlood(centre + layout.targetI, centre + layout.targetJ);
        // Copied, because the next call overwrites battle().pathField.
        std::vector<float> reference = battle().pathField;
        computePathField(centre + layout.targetI, centre + layout.targetJ);
        // Vector equality compares every element with ==, so any cell whose cost differs at all
        // stops the program before timing.
        if (battle().pathField != reference) {
            std::printf("fields differ on %s\n", layout.name);
            return 1;
        }
    }

    // Removes the library's own flags from argc/argv before running the registered cases.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\npath field, R = 20 (target: under 100 us, at least 10x the depth-first fill at worst)\n");
    std::printf("%-36s %12s %16s %8s\n", "map", "search us", "depth-first us", "ratio");
    for (const Layout& layout : layouts) {
        double fast = microsecondsPerField(layout, computePathField);
        double literal = microsecondsPerField(layout, computePathFieldByFlood);
        // The ratio is depth-first time over search time. For example, 500 us against 40 us prints
        // 12.5x.
        std::printf("%-36s %12.1f %16.1f %7.1fx\n", layout.name, fast, literal, literal / fast);
    }
    return 0;
}
