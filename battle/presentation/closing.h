// The screen at the end of a battle: who won (or that no one did), after how
// many rounds, and for each army the units it fielded, lost and destroyed,
// the points it destroyed, its shots and hits; then what the keys do. Drawn
// over black, like the hand-over screen, from the battle's outcome alone.
#pragma once

#include <string>
#include <vector>

#include "battle/core/outcome.h"
#include "hud.h"

namespace vxm {

// The lines on the 640 x 480 virtual screen: the verdict first, then the
// rounds, the column heads, one row of an army's name and one of its
// figures per army, the keys, and after a first battle what to try next.
std::vector<HudLine> closingLines(const BattleOutcome& outcome, bool suggestNext = false);

inline constexpr const char* nextStepLine = "Next: a Quick Battle against Normal, or a friend over the net.";

// The screen for the battle as it stands, without the flip (a screenshot
// reads it back before it is shown).
void drawClosingScreen();

// Draws it and shows it.
void renderClosingScreen();

} // namespace vxm
