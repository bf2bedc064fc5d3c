// Turn and phase flow: players take turns in number order, each turn passing
// through placement (while units are still off the map), movement and attack.
#pragma once

#include <functional>
#include <string>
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

// Played by the computer (-cpu, or the computer players a saved game keeps).
bool isComputerPlayer(int player);

// A player none of whose units with a weapon is left undestroyed; a unit not
// yet placed still counts. Defeated players' turns are skipped.
bool isDefeated(int player);

// The one player left undefeated when two or more took part, or -1.
int victor();

// "<phase> - <army name>" of a player, and once the battle is decided, who
// won it.
std::string phaseCaption(int player);

// Posts "<army name> is defeated, Sir!" for each player newly defeated.
// Run after every logic tick; a restored battle first takes its fallen
// players as already announced.
void announceDefeats();
void takeDefeatsAsAnnounced();

// Upper layers (the computer, records, saves) learn here that the turn has
// passed: called after the next player's start-of-turn reset and before an
// e-mail game saves.
void setTurnPassedHook(std::function<void()> hook);
const std::function<void()>& turnPassedHook();

// Hand-overs are counted in Battle::turnsPassed, so that a caller can tell
// one happened.

// The logic as every turn begins, from the battle as it stands: phase and
// selection from the units left to place, latches released, no path window,
// no projectiles. The tick count and a pending quit are kept. Leaves the
// battle's own stream as it was. Where a window looks is its own View's
// business.
void enterTurnStart();

// Every rule's state back to a fresh process's, with no map or army: the
// battle's data (the computer's seats and the game directory too), the
// logic tick, the path window, projectiles and messages.
void resetRules();

} // namespace vxm
