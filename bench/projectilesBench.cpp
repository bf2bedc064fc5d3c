// One updateProjectiles pass with 200 projectiles in flight over a battle:
// contact tests against walls and units, hits, splits and bursts included.
// Prints the microseconds of one pass.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "battle/state/battleState.h"
#include "battle/state/messageLine.h"
#include "battle/data/catalogue.h"
#include "battle/simulation/projectiles.h"

using namespace vxm;

namespace {

// The number of projectiles spawned by each volley.
constexpr int inFlight = 200;

// The fixed seed makes every rebuild produce the same cells and armies, which keeps the rebuilds
// inside onePass comparable.
void buildBattle()
{
    resetBattleState();
    battle().mapWidth = 128;
    battle().mapHeight = 128;
    battle().lastPlayer = 1;
    battle().currentPlayer = 0;
    std::srand(5);
    // Cells can be drawn twice, so at most 600 cells get terrain 4.
    for (int k = 0; k < 600; ++k)
        battle().grid[std::rand() % 128][std::rand() % 128].terrain = 4;
    for (int p = 0; p < 2; ++p)
        for (int s = 0; s < 128; ++s) {
            int x = std::rand() % 128, y = std::rand() % 128;
            // A slot whose random cell is already taken or has terrain 4 is skipped, so an army
            // can have fewer than 128 units.
            if (battle().grid[x][y].unitSlot != -1 || battle().grid[x][y].terrain == 4)
                continue;
            Unit& u = unitAt(p, s);
            u = Unit{};
            u.hullType = 1;
            u.turretType = 0;
            u.x = x;
            u.y = y;
            u.present = u.placed = true;
            u.hullSdc = u.turretSdc = 1.0f;
            for (int f = 0; f < 6; ++f) {
                // Each of the six faces gets a pair whose second value is copied from the
                // catalogue entry for the unit's type.
                u.hullArmour[f] = {1.0f, hullTypes[1].armour[f]};
                u.turretArmour[f] = {1.0f, turretTypes[0].armour[f]};
            }
            // The grid cell records who stands there, which is what later lookups by cell go
            // through.
            battle().grid[x][y].unitSlot = s;
            battle().grid[x][y].unitPlayer = p;
        }
}

// 200 projectiles at every stage of flight: most flying low over the battle,
// some waiting, some bursting, a few scatter shells about to split.
void launchVolley()
{
    // Projectiles and messages left from the previous volley are cleared, so each volley starts
    // from an empty list.
    clearProjectiles();
    clearMessages();
    const int shells[] = {1, 2, 3, 4, 5};
    for (int i = 0; i < inFlight; ++i) {
        // rand() % 12000 / 100 gives 0 to 119.99, and adding 4 puts x and y between 4 and 123.99,
        // inside the 128-cell map.
        const float x = static_cast<float>(std::rand() % 12000) / 100.0f + 4.0f;
        const float y = static_cast<float>(std::rand() % 12000) / 100.0f + 4.0f;
        // Low over the ground, where every tick asks the contact test about
        // walls and units and some strike.
        const float h = static_cast<float>(std::rand() % 100) / 100.0f + 0.3f;
        // Shell types cycle 1 to 5. Every tenth projectile (i % 10 == 0) passes 5 in the argument
        // after the shell type, and the others pass 0.
        const int shell = shells[i % 5];
        spawnProjectile(x, h, y, 0.1f, 0.01f, -0.08f, shell, i % 10 == 0 ? 5 : 0, "HTS.wav", false);
    }
    // One pass runs here, so timed passes never include the first tick from spawn.
    updateProjectiles();
}

// A fresh volley comes every 20 runs, as projectiles land and leave the list. The middle of the
// sorted times is returned; for 2000 runs that is times[1000].
double medianPassMicroseconds(int runs)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        if (r % 20 == 0)
            launchVolley();
        auto start = std::chrono::steady_clock::now();
        updateProjectiles();
        auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void onePass(benchmark::State& state)
{
    buildBattle();
    int passes = 0;
    launchVolley();
    for (auto _ : state) {
        // passes is incremented before the test, so the first rebuild comes at the 20th iteration,
        // and the first 19 use the volley launched before the loop. Pausing keeps the rebuild out
        // of the timings.
        if (++passes % 20 == 0) {
            state.PauseTiming();
            buildBattle();
            launchVolley();
            state.ResumeTiming();
        }
        updateProjectiles();
    }
    // Reports how many projectiles are still in flight after the last pass.
    state.counters["inFlight"] = static_cast<double>(projectiles().size());
}
BENCHMARK(onePass)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Exits with 2 when the library cannot start.
    if (install_allegro(SYSTEM_NONE, &errno, nullptr) != 0)
        return 2;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Builds a battle and volley only to print the projectile count, taken after the volley's
    // first update.
    buildBattle();
    launchVolley();
    std::printf("\nprojectiles at the first timed pass: %zu\n", projectiles().size());
    // 2000 runs with a new volley every 20 gives 100 volleys.
    const double us = medianPassMicroseconds(2000);
    std::printf("one updateProjectiles pass: %.2f us median (target under 1000 us): %s\n", us,
                us < 1000.0 ? "met" : "NOT MET");
    allegro_exit();
    return 0;
}
