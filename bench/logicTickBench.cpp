// One whole logic tick of a busy attack phase at a window: 200 projectiles in
// flight over two armies, the Alt key pressed (a path field of the largest
// window), then the window's view steered by the same input with the camera
// scrolling, as the play loop runs them. The same tick with nothing in the
// air is the reference. Prints the median microseconds of one tick.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "battle/state/battleState.h"
#include "battle/core/logicTick.h"
#include "battle/state/messageLine.h"
#include "battle/core/pathField.h"
#include "battle/data/catalogue.h"
#include "battle/simulation/projectiles.h"
#include "battle/view/view.h"

using namespace vxm;

namespace {

// The rules' tick and then the view's, as the window's loop runs them.
void windowTick(const InputSnapshot& in)
{
    runLogicTick(in);
    steerView(windowView(), in);
}

constexpr int inFlight = 200;

void buildBattle()
{
    resetBattleState();
    resetLogicTick();
    battle().mapWidth = battle().mapHeight = 128;
    battle().lastPlayer = 1;
    battle().currentPlayer = 0;
    battle().phase = MovementPhase;
    std::srand(11);
    for (int k = 0; k < 500; ++k)
        battle().grid[std::rand() % 128][std::rand() % 128].terrain = 4;
    for (int p = 0; p < 2; ++p)
        for (int s = 0; s < 40; ++s) {
            int x = 40 + std::rand() % 48, y = 40 + std::rand() % 48;
            if (battle().grid[x][y].unitSlot != -1 || battle().grid[x][y].terrain == 4)
                continue;
            Unit& u = unitAt(p, s);
            u = Unit{};
            u.hullType = 5; // IFV: allowance 10, the largest window
            u.turretType = 0;
            u.x = x;
            u.y = y;
            u.present = u.placed = true;
            u.fuel = 128.0f;
            u.hullSdc = u.turretSdc = 1.0f;
            for (int f = 0; f < 6; ++f) {
                u.hullArmour[f] = {1.0f, hullTypes[5].armour[f]};
                u.turretArmour[f] = {1.0f, turretTypes[0].armour[f]};
            }
            battle().grid[x][y].unitSlot = s;
            battle().grid[x][y].unitPlayer = p;
        }
    battle().selectedUnit = -1;
    for (int s = 0; s < 40 && battle().selectedUnit < 0; ++s)
        if (unitAt(0, s).present)
            battle().selectedUnit = s;
    preparePathWindowFor(battle().selectedUnit);
}

// Rounds in the air over the armies, low enough that every one is tested
// against the cell beneath it, none landing in the measured tick.
void launchVolley()
{
    clearProjectiles();
    for (int k = 0; k < inFlight; ++k) {
        float x = 40.0f + static_cast<float>(std::rand() % 4800) / 100.0f;
        float y = 40.0f + static_cast<float>(std::rand() % 4800) / 100.0f;
        float height = 0.2f + static_cast<float>(std::rand() % 100) / 100.0f;
        spawnProjectile(x, height, y, 0.1f, 0.05f, -0.1f, 1 + k % 3, 0, "HTS.wav", false);
    }
    updateProjectiles(); // they join the list after a pass
}

double medianTickMicroseconds(bool withVolley, int samples)
{
    buildBattle();
    const Unit& u = unitAt(0, battle().selectedUnit);
    InputSnapshot altDown;
    altDown.cursorX = u.x + 8;
    altDown.cursorY = u.y + 9;
    altDown.alt = true;
    altDown.mouseX = 2; // scrolling left
    InputSnapshot altUp;
    std::vector<double> us;
    for (int i = 0; i < samples; ++i) {
        if (withVolley)
            launchVolley();
        windowTick(altUp);
        auto start = std::chrono::steady_clock::now();
        windowTick(altDown);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        clearMessages();
    }
    std::sort(us.begin(), us.end());
    return us[us.size() / 2];
}

void busyTick(benchmark::State& state)
{
    buildBattle();
    const Unit& u = unitAt(0, battle().selectedUnit);
    InputSnapshot altDown;
    altDown.cursorX = u.x + 8;
    altDown.cursorY = u.y + 9;
    altDown.alt = true;
    InputSnapshot altUp;
    for (auto _ : state) {
        state.PauseTiming();
        launchVolley();
        windowTick(altUp);
        clearMessages();
        state.ResumeTiming();
        windowTick(altDown);
    }
}
BENCHMARK(busyTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    install_allegro(SYSTEM_NONE, &errno, nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    double quiet = medianTickMicroseconds(false, 2000);
    double busy = medianTickMicroseconds(true, 2000);
    std::printf("\none logic tick, Alt pressed, camera scrolling (target: under 1000 us with %d projectiles)\n", inFlight);
    std::printf("nothing in the air:     %8.1f us\n", quiet);
    std::printf("%d projectiles:        %8.1f us   (%.1fx)\n", inFlight, busy, busy / quiet);
    clearProjectiles();
    return 0;
}
