// The computer player as it stood before its levels: kept unchanged as the
// baseline that every later change of the computer is measured against in the
// arena. It has its own namespace and its own memory, so that it and the
// current computer can play one battle against each other.
#pragma once

#include "battle/core/logicTick.h"

namespace vxm::classic {

// The next tick's input for currentPlayer, whoever that is.
InputSnapshot computerTick();

// The unit the computer acts with now (a slot of currentPlayer), or -1; the
// view follows it.
int actingUnit();

// Forgets every plan and everything seen: a new battle.
void resetComputer();

// Thinking time (processor time) of the last phase played, in microseconds,
// and the most any phase took since the last reset.
struct ThinkingTime {
    double lastPhase = 0;
    double worstPhase = 0;
};
ThinkingTime thinkingTime();

} // namespace vxm::classic
