// Turn and phase flow: players take turns in number order, each turn passing
// through placement (while units are still off the map), movement and attack.
#pragma once

#include <string_view>

namespace vxm {

// "Placement phase", "Movement phase", "Attack phase" or "Phase Error".
std::string_view phaseText(int phase);

// Selects the current player's next unit to place, the highest unplaced slot;
// with none left, begins the turn proper: movement phase, last turn's fuel
// taken from the tanks, every action given back.
void nextUnitToPlace();

// The end-phase key outside the placement phase, the selected unit standing.
// Refused with a message while projectiles fly. After the attack phase the
// turn passes on, and in an e-mail game the game is saved and the loop asked
// to quit; a failed save is reported and the battle goes on.
void endPhase();

} // namespace vxm
