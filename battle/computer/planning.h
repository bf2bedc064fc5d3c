// Thinking ahead: the battle as one player believes it stands, and the plans
// for its army's turn played through the real rules on copies of it.
//
// The believed battle holds the player's own units as they are, the enemy
// its side has seen where and as it was last seen, and guesses for the
// enemy it has not seen, placed on ground near their start that none of its
// units has looked at. Nothing of an enemy's true state that the player
// cannot see reaches it: no hidden position, damage, fuel or rounds, no
// memory of the enemy's own, and dice of its own. On copies of it each plan
// is played: the player's movement and attack phases by the plan, then every
// enemy's turn as the Normal computer would play it from what it sees, and
// the plans are ranked by what was destroyed on each side.
//
// Internal to the computer library: computer.cpp asks for a plan at the start
// of a movement phase, and plays it.
#pragma once

#include <cstdint>

#include "battle/state/battleState.h"

namespace vxm::computer {

// How Hard may play its army's turn. Each is the level's own scoring with one
// thing changed; the search picks one a turn.
enum class Plan : int32_t { Own, Bold, Wary, Hold, Press };
inline constexpr int planCount = 5;

// The battle as `player` (the current player) believes it: see above.
Battle believedBattle(int player);

// The plan that came out best for `player` on copies of `believed`, and the
// processor time the search took, in microseconds. The work done is fixed
// by the army's size, never by the clock, so that the same battle gets the
// same plan on every machine. Runs the playouts on a thread of its own, so
// that nothing the window or the log hold is touched; the caller waits.
struct PlanChoice {
    Plan plan = Plan::Own;
    double thinking = 0;
};
PlanChoice choosePlan(const Battle& believed, int player);

// From computer.cpp: what a unit of that type is worth to either side, its
// points with an armed one counting half again (an unknown turret as a gun).
float unitValue(int hull, int turret);

// From computer.cpp: in the bound battle (a copy), `player` plays `plan`
// without searching, and every other player is a Normal computer with no
// memory of its own.
void preparePlayout(int player, Plan plan);

} // namespace vxm::computer
