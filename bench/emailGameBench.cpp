// Saving and loading an e-mail game that holds eight full armies: the time a
// player waits at the end of a turn and at the start of the next; and the
// stream alone, turned into the battle and back, which is what every turn
// check, replay step and fuzz input pays for: once on the full 256 x 256 map
// of eight armies, once on the skirmish's size with two.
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
    battle().mapWidth = battle().mapHeight = 256;
    battle().lastPlayer = 7;
    for (int p = 0; p < playerCount; ++p) {
        battle().armyNames[p] = "Army " + std::to_string(p);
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
            battle().grid[u.x][u.y].unitSlot = s;
            battle().grid[u.x][u.y].unitPlayer = p;
        }
    }
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 256; ++y)
            battle().grid[x][y].terrain = (x * 7 + y * 3) % 11 < 7 ? 0 : (x + y) % 5;
}

// Two armies of twenty on a 96 x 96 map: the usual game.
void fillSkirmish()
{
    resetBattleState();
    battle().mapWidth = battle().mapHeight = 96;
    battle().lastPlayer = 1;
    for (int p = 0; p <= battle().lastPlayer; ++p) {
        battle().armyNames[p] = "Army " + std::to_string(p);
        for (int s = 0; s < 20; ++s) {
            Unit& u = unitAt(p, s);
            u.present = u.placed = true;
            u.shellType[0] = u.shellType[1] = -1;
            u.x = 10 + s;
            u.y = 10 + 70 * p;
            battle().grid[u.x][u.y].unitSlot = s;
            battle().grid[u.x][u.y].unitPlayer = p;
        }
    }
    for (int x = 0; x < battle().mapWidth; ++x)
        for (int y = 0; y < battle().mapHeight; ++y)
            battle().grid[x][y].terrain = (x * 7 + y * 3) % 11 < 7 ? 0 : (x + y) % 5;
}

void decodeStream(benchmark::State& state)
{
    state.range(0) ? fillEightArmies() : fillSkirmish();
    const Bytes stream = encodeBattle();
    std::string error;
    for (auto _ : state)
        if (!decodeBattle(stream, "bench.emg", error))
            state.SkipWithError(error.c_str());
}
BENCHMARK(decodeStream)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void encodeStream(benchmark::State& state)
{
    state.range(0) ? fillEightArmies() : fillSkirmish();
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeBattle());
}
BENCHMARK(encodeStream)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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
