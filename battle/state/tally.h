// What each army has done in the battle so far: rounds fired, hits on enemy
// units, enemy units destroyed and their worth in points. Kept as the shots
// fly and land, since the battle's own record (the units) cannot tell who
// fired a shell; the closing screen and the outcome line read them.
//
// Part of the battle: reset with it, saved in the game file (an extra block
// of the e-mail file), and credited to the current player, the only one
// whose shells fly.
#pragma once

#include <cstdint>

#include "battle/state/battleState.h"

namespace vxm {

void resetTallies();
bool talliesEmpty();

// The current player's shot of `rounds` left the gun.
void tallyShot(int32_t rounds);
// A shell of the current player struck an enemy's live unit; `destroyed`
// when the hit destroyed it, a unit worth `points`.
void tallyHit(bool destroyed, int32_t points);

} // namespace vxm
