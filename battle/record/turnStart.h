// The battle as it stood when the current player's turn began.
//
// Game files hold the start of a turn, never the middle of one: a hot-seat
// save written in the middle of a turn writes this, and a turn record keeps
// it as the state the turn is played again from. It is taken when the battle
// starts and at every hand-over, after the next player's start-of-turn reset.
#pragma once

#include <vector>

#include "battle/core/emailGame.h"
#include "battle/data/binaryIo.h"

namespace vxm {

void captureTurnStart();

// The battle's own stream (no extra blocks) at the last capture; empty before.
const Bytes& turnStartBattle();
// The shots and hits at the last capture, as the block a save of the turn
// start carries (none while nothing has been fired).
const std::vector<ExtraBlock>& turnStartTallies();

void forgetTurnStart();

} // namespace vxm
