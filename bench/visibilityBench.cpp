// updateVisibility against the plain form in which every scan walks its own
// line of sight, on a crowded eight-army battle and on a typical two-army one.
// Prints the milliseconds of each and the ratio; the flags of both forms are
// checked equal before anything is timed.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "battle/state/battleState.h"
#include "battle/data/catalogue.h"
#include "battle/simulation/visibility.h"

using namespace vxm;

namespace {

void placeUnit(int player, int slot, int hull, int turret, int x, int y)
{
    Unit& u = unitAt(player, slot);
    u = Unit{};
    u.hullType = hull;
    u.turretType = turret;
    u.x = x;
    u.y = y;
    u.heading = std::rand() % 4;
    u.turretAngle = static_cast<float>(std::rand() % 360);
    u.present = true;
    u.placed = true;
    battle().grid[x][y].unitSlot = slot;
    battle().grid[x][y].unitPlayer = player;
}

int randomTurret() { return std::rand() % 6; } // anything but the supply turret
int randomHull() { return std::rand() % 8; }

// 8 x 128 units packed into the 32 x 32 cells at the centre of a 256 x 256
// map: every unit is within some sight range of a great many others.
void eightFullArmies(bool walls)
{
    resetBattleState();
    battle().mapWidth = battle().mapHeight = 256;
    battle().lastPlayer = 7;
    battle().currentPlayer = 0;
    std::srand(42);
    std::vector<std::pair<int, int>> cells;
    for (int x = 112; x < 144; ++x)
        for (int y = 112; y < 144; ++y)
            cells.emplace_back(x, y);
    for (int i = static_cast<int>(cells.size()) - 1; i > 0; --i)
        std::swap(cells[i], cells[std::rand() % (i + 1)]);
    std::size_t next = 0;
    if (walls) {
        // Short wall pieces between the units make many lines of sight fail,
        // which the shortcut cannot skip.
        for (int k = 0; k < 160; ++k) {
            auto [x, y] = cells[next++];
            battle().grid[x][y].terrain = 4;
        }
    }
    for (int p = 0; p < playerCount; ++p)
        for (int s = 0; s < slotsPerPlayer && next < cells.size(); ++s) {
            auto [x, y] = cells[next++];
            placeUnit(p, s, s == 0 ? headQuartersHull : randomHull(), s == 0 ? refuelTurret : randomTurret(), x, y);
        }
}

// Two armies of 40 facing each other across a 128 x 64 map with some walls.
void typicalBattle()
{
    resetBattleState();
    battle().mapWidth = 128;
    battle().mapHeight = 64;
    battle().lastPlayer = 1;
    battle().currentPlayer = 0;
    std::srand(7);
    for (int k = 0; k < 300; ++k)
        battle().grid[std::rand() % 128][std::rand() % 64].terrain = 4;
    for (int p = 0; p < 2; ++p)
        for (int s = 0; s < 40; ++s) {
            int x, y;
            do {
                x = 44 + std::rand() % 40;
                y = (p == 0 ? 22 : 34) + std::rand() % 10 - 5;
            } while (battle().grid[x][y].unitSlot != -1 || battle().grid[x][y].terrain == 4);
            placeUnit(p, s, s == 0 ? headQuartersHull : randomHull(), s == 0 ? refuelTurret : randomTurret(), x, y);
            unitAt(p, s).heading = p == 0 ? 0 : 2;
        }
}

struct Scenario {
    const char* name;
    std::function<void()> build;
};

const Scenario scenarios[] = {
    {"8 x 128 units, open ground", [] { eightFullArmies(false); }},
    {"8 x 128 units, wall pieces", [] { eightFullArmies(true); }},
    {"2 x 40 units, typical", typicalBattle},
};

bool sameFlags()
{
    bool flags[unitTableSize][2];
    updateVisibility();
    for (int i = 0; i < unitTableSize; ++i) {
        flags[i][0] = battle().units[i].visible;
        flags[i][1] = battle().units[i].identified;
    }
    updateVisibilityEveryScan();
    for (int i = 0; i < unitTableSize; ++i)
        if (flags[i][0] != battle().units[i].visible || flags[i][1] != battle().units[i].identified)
            return false;
    return true;
}

// Median of repeated runs, in milliseconds, over every player's view.
double medianMs(void (*update)(), int runs)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const int saved = battle().currentPlayer;
        battle().currentPlayer = r % (battle().lastPlayer + 1);
        auto start = std::chrono::steady_clock::now();
        update();
        auto end = std::chrono::steady_clock::now();
        battle().currentPlayer = saved;
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void runBenchmark(benchmark::State& state, const Scenario* scenario, void (*update)())
{
    scenario->build();
    for (auto _ : state) {
        update();
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (install_allegro(SYSTEM_NONE, &errno, nullptr) != 0)
        return 2;
    for (const Scenario& s : scenarios) {
        s.build();
        for (int p = 0; p <= battle().lastPlayer; ++p) {
            battle().currentPlayer = p;
            if (!sameFlags()) {
                std::printf("MISMATCH in \"%s\" for player %d: not timing\n", s.name, p);
                return 1;
            }
        }
        battle().currentPlayer = 0;
        benchmark::RegisterBenchmark((std::string("updateVisibility/") + s.name).c_str(), runBenchmark, &s,
                                     &updateVisibility)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("everyScanWalks/") + s.name).c_str(), runBenchmark, &s,
                                     &updateVisibilityEveryScan)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-30s %14s %16s %8s\n", "battle", "update ms", "every scan ms", "ratio");
    double worst = 0.0;
    for (const Scenario& s : scenarios) {
        s.build();
        const double fast = medianMs(&updateVisibility, 41);
        const double plain = medianMs(&updateVisibilityEveryScan, 9);
        worst = std::max(worst, fast);
        std::printf("%-30s %14.3f %16.3f %7.1fx\n", s.name, fast, plain, plain / fast);
    }
    std::printf("worst case %.3f ms (target under 5 ms): %s\n", worst, worst < 5.0 ? "met" : "NOT MET");
    allegro_exit();
    return 0;
}
