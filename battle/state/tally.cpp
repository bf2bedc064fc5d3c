/*
 * Keeps each army's counts of rounds fired, hits and kills in the bound battle, always credited to
 * the current player's entry.
 */
#include "tally.h"

#include <algorithm>

namespace vxm {

void resetTallies() { std::fill(std::begin(battle().armyTallies), std::end(battle().armyTallies), ArmyTally{}); }

bool talliesEmpty()
{
    // Empty when every army's tally equals a default-constructed one.
    return std::all_of(std::begin(battle().armyTallies), std::end(battle().armyTallies), [](const ArmyTally& t) { return t == ArmyTally{}; });
}

namespace {
ArmyTally* currentTally()
{
    // A current player outside 0..playerCount-1 gets no tally, so that shot or hit goes uncounted
    // instead of indexing past the array.
    return battle().currentPlayer >= 0 && battle().currentPlayer < playerCount ? &battle().armyTallies[battle().currentPlayer] : nullptr;
}
} // namespace

void tallyShot(int32_t rounds)
{
    if (ArmyTally* t = currentTally())
        t->shotsFired += rounds;
}

void tallyHit(bool destroyed, int32_t points)
{
    ArmyTally* t = currentTally();
    if (!t)
        return;
    t->hits += 1;
    if (destroyed) {
        t->unitsDestroyed += 1;
        t->pointsDestroyed += points;
    }
}

} // namespace vxm
