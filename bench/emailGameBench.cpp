// Saving and loading an e-mail game that holds eight full armies: the time a
// player waits at the end of a turn and at the start of the next.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "battle/state/battleState.h"
#include "battle/core/emailGame.h"

using namespace vxm;

namespace {

const std::string benchFile = "/tmp/vxm-bench-turn.emg";

void fillEightArmies()
{
    resetBattleState();
    mapWidth = mapHeight = 256;
    lastPlayer = 7;
    for (int p = 0; p < playerCount; ++p) {
        armyNames[p] = "Army " + std::to_string(p);
        for (int s = 0; s < slotsPerPlayer; ++s) {
            Unit& u = unitAt(p, s);
            u.present = u.placed = true;
            u.hullType = s % hullTypeCount;
            u.turretType = s % turretTypeCount;
            u.shellType[0] = u.shellType[1] = -1;
            u.x = p * 32 + s % 32;
            u.y = s / 32 * 8;
            u.fuel = 72.0f;
            std::snprintf(u.name, sizeof u.name, "Unit %d", s);
            grid[u.x][u.y].unitSlot = s;
            grid[u.x][u.y].unitPlayer = p;
        }
    }
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 256; ++y)
            grid[x][y].terrain = (x * 7 + y * 3) % 11 < 7 ? 0 : (x + y) % 5;
}

void saveGame(benchmark::State& state)
{
    fillEightArmies();
    std::string error;
    for (auto _ : state)
        if (!saveEmailGame(benchFile, error))
            state.SkipWithError(error.c_str());
}
BENCHMARK(saveGame)->Unit(benchmark::kMillisecond);

void loadGame(benchmark::State& state)
{
    fillEightArmies();
    std::string error;
    if (!saveEmailGame(benchFile, error))
        state.SkipWithError(error.c_str());
    for (auto _ : state)
        if (loadEmailGame(benchFile, error) != EmailLoad::Loaded)
            state.SkipWithError(error.c_str());
}
BENCHMARK(loadGame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    install_allegro(SYSTEM_NONE, &errno, nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::remove(benchFile.c_str());
    return 0;
}
