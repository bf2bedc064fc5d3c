// The screen between two people's turns in hot-seat play. It shows nothing
// of the battle: a black picture with the next army's name in its player's
// colour, the round and the prompt, so that the player who just finished and
// the one who sits down next never see each other's view.
#pragma once

#include <string>
#include <vector>

#include "hud.h"

namespace vxm {

// The lines of the screen for a player and a round, on the 640 x 480
// virtual screen; the first is the army name.
std::vector<HudLine> handoverLines(int player, int round);

// The screen for the current player, without the flip (a screenshot reads
// it back before it is shown).
void drawHandoverScreen();

// Draws it and shows it.
void renderHandoverScreen();

} // namespace vxm
