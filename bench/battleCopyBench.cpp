// What a copy of a battle costs, the price of playing a move forward on a
// copy (the computer's search) or of keeping a game's battle apart from
// another's: a battle of the benchmark battle's size (the 256 x 256 map,
// eight armies, shells in the air, a path window), with and without the
// computer's memory of every player. The reference is copying the unit table
// and the grid alone, the two arrays that make up most of it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "battle/computer/knowledge.h"
#include "battle/state/battleState.h"

using namespace vxm;

namespace {

constexpr int unitsPerArmy = 40;
constexpr int rounds = 400;

void fill(Battle& b)
{
    b.mapWidth = b.mapHeight = gridSize;
    b.lastPlayer = playerCount - 1;
    for (int x = 0; x < gridSize; ++x)
        for (int y = 0; y < gridSize; ++y)
            b.grid[x][y] = MapCell{(x * 7 + y) % 4, -1, -1, false, 0};
    for (int p = 0; p < playerCount; ++p)
        for (int s = 0; s < unitsPerArmy; ++s) {
            Unit& u = b.units[s * playerCount + p];
            u.present = u.placed = true;
            u.x = 100 + s;
            u.y = 90 + 10 * p;
            b.grid[u.x][u.y].unitSlot = s;
            b.grid[u.x][u.y].unitPlayer = p;
        }
    b.projectiles.assign(30, Projectile{});
    b.pathRadius = 24;
    b.pathField.assign(49 * 49, 1.0f);
    b.messageLine.push_back({"Hit Sir!", 80});
}

template <class F>
double medianMicroseconds(F&& f)
{
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
    return times[rounds / 2];
}

} // namespace

int main()
{
    auto source = std::make_unique<Battle>();
    auto target = std::make_unique<Battle>();
    fill(*source);

    const double arrays = medianMicroseconds([&] {
        std::memcpy(static_cast<void*>(target->units), source->units, sizeof source->units);
        std::memcpy(static_cast<void*>(target->grid), source->grid, sizeof source->grid);
    });
    const double rules = medianMicroseconds([&] { *target = *source; });
    {
        // The computer's memory and search maps of all eight players, as a
        // long battle against the computer fills them.
        BattleScope bound(*source);
        for (auto& m : computer::memories())
            for (auto& s : m.seen)
                s.round = 3;
        for (auto& looked : computer::lookedAt())
            looked.assign(gridSize * gridSize, 1);
    }
    const double whole = medianMicroseconds([&] { *target = *source; });
    if (std::memcmp(static_cast<const void*>(target->grid), source->grid, sizeof source->grid) != 0) {
        std::printf("the copy differs from its battle\n");
        return 1;
    }

    std::printf("copying a battle of the benchmark battle's size (256 x 256 map, %d units), median of %d:\n",
                unitsPerArmy * playerCount, rounds);
    std::printf("  unit table and grid alone:           %8.1f us  (%zu bytes)\n", arrays,
                sizeof source->units + sizeof source->grid);
    std::printf("  the battle, as the rules hold it:    %8.1f us  (%zu bytes and the shells, path and messages)\n",
                rules, sizeof(Battle));
    std::printf("  with the computer's memory of eight: %8.1f us\n", whole);
    std::printf("target: under 100 us\n");
    return 0;
}
