// What the computer's tests share: playing a movement phase through.
#pragma once

#include <gtest/gtest.h>

#include "battle/computer/computer.h"
#include "battle/core/logicTick.h"
#include "battle/view/view.h"
#include "battle/core/turnFlow.h"
#include "battle/state/battleState.h"

namespace vxm::coretest {

// The current player's units placed and its movement phase played by the
// computer, tick by tick at game speed, to the attack phase.
inline void playComputerMovement()
{
    battle().phase = PlacementPhase;
    nextUnitToPlace();
    ASSERT_EQ(battle().phase, MovementPhase);
    for (int i = 0; i < 20000 && battle().phase == MovementPhase; ++i) {
        timerTicks = timerTicks + 1;
        runLogicTick(computer::computerTick());
    }
    ASSERT_EQ(battle().phase, AttackPhase);
}

} // namespace vxm::coretest
