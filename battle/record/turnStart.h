// The battle as it stood when the current player's turn began.
//
// Game files hold the start of a turn, never the middle of one: a hot-seat
// save written in the middle of a turn writes this, and a turn record keeps
// it as the state the turn is played again from. It is taken when the battle
// starts and at every hand-over, after the next player's start-of-turn reset.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/core/emailGame.h"
#include "battle/data/binaryIo.h"

namespace vxm {

void captureTurnStart();

// How every turn that is played begins, whoever plays it (hot-seat, e-mail,
// the server, a net client, the computer): the logic as every turn starts
// (enterTurnStart), that start captured for the record and the saves, the
// dice seeded with the turn's seed. A turn played again from its record
// begins from the record instead (TurnReplay).
void beginTurn(uint32_t seed);

// The battle's own stream (no extra blocks) at the last capture; empty before.
const Bytes& turnStartBattle();
// The shots and hits at the last capture, as the block a save of the turn
// start carries (none while nothing has been fired).
const std::vector<ExtraBlock>& turnStartTallies();

void forgetTurnStart();

} // namespace vxm
