#include "battle/record/turnStart.h"

#include <gtest/gtest.h>

#include "battle/core/emailGame.h"
#include "battle/core/turnFlow.h"
#include "../core/coreFixture.h"

using namespace vxm;
using namespace vxm::coretest;

namespace {

class TurnStart : public CoreTest {
protected:
    void TearDown() override
    {
        setTurnPassedHook(nullptr);
        forgetTurnStart();
        CoreTest::TearDown();
    }
};

// Taken at the hand-over, the capture is what the next player's turn starts
// from, whatever happens in that turn afterwards.
TEST_F(TurnStart, HoldsTheBattleAsTheTurnBegan)
{
    field(0, 1, mediumHull, mediumTurret, 5, 5);
    field(1, 1, mediumHull, mediumTurret, 20, 20);
    battle().phase = AttackPhase;
    EXPECT_TRUE(turnStartBattle().empty());
    setTurnPassedHook(captureTurnStart);
    endPhase();
    ASSERT_EQ(battle().currentPlayer, 1);
    const Bytes atStart = encodeBattle();
    EXPECT_EQ(turnStartBattle(), atStart);

    unitAt(1, 1).fuel -= 3.0f;
    unitAt(1, 1).hasActed = true;
    EXPECT_EQ(turnStartBattle(), atStart);
    EXPECT_NE(encodeBattle(), atStart);
}

} // namespace
