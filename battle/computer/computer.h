// The computer player: plays a whole turn of any player it is asked to, by
// the same orders as a person, deciding only from what that player may know.
//
// It produces input rather than calling orders: each call gives the snapshot
// for the next logic tick and sets the picked cell that tick's orders read.
// The caller runs the tick (runLogicTick) at once. A window does so at game
// speed so that people can follow; the arena and the tests do so headless.
#pragma once

#include "battle/core/logicTick.h"

namespace vxm::computer {

// The next tick's input for currentPlayer, whoever that is.
InputSnapshot computerTick();

// The unit the computer acts with now (a slot of currentPlayer), or -1; the
// view follows it.
int actingUnit();

// Forgets every plan and everything seen: a new battle.
void resetComputer();

// Thinking time of the last phase played, in microseconds, and the most any
// phase took since the last reset.
struct ThinkingTime {
    double lastPhase = 0;
    double worstPhase = 0;
};
ThinkingTime thinkingTime();

} // namespace vxm::computer
