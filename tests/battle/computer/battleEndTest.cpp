// A battle of computers played headless to its end: no turn follows the
// victory, the log says once how it went, the figures of the closing screen
// agree with the battle's units, and an e-mail game of computers only is
// saved at its end.
#include <algorithm>
#include <string>

#include "battle/computer/computer.h"
#include "battle/core/emailGame.h"
#include "battle/core/log.h"
#include "battle/core/outcome.h"
#include "battle/core/turnFlow.h"
#include "battle/data/points.h"
#include "battle/simulation/visibility.h"
#include "support/tempDir.h"
#include "tests/battle/core/coreFixture.h"

namespace vxm::coretest {
namespace {

class BattleEnd : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        computer::resetComputer();
        logCreate(dir.file("LogFile.txt"));
    }
    void TearDown() override
    {
        computer::resetComputer();
        logCreate("");
        CoreTest::TearDown();
    }

    static Unit& tank(int player, int slot, int x, int y, int heading)
    {
        Unit& u = field(player, slot, mediumHull, mediumTurret, x, y, heading);
        arm(u, apShell, 20, heatShell, 12);
        return u;
    }

    // Computer ticks until the battle is over (true) or the limit.
    static bool playUntilOver(long limit)
    {
        for (long i = 0; i < limit; ++i) {
            if (battleOver())
                return true;
            runLogicTick(computer::computerTick());
        }
        return battleOver();
    }

    std::string log() const { return test::readText(dir.file("LogFile.txt")); }

    test::TempDir dir;
};

int32_t pointsOf(const Unit& u)
{
    return typePoints(ArmyUnitType{"", u.hullType, u.turretType, u.shellType[0], u.shellType[1], u.ammoMax[0],
                                   u.ammoMax[1], 1})
        .total;
}

std::size_t count(const std::string& text, const std::string& piece)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

TEST_F(BattleEnd, ComputersPlayAnEmailGameToItsEndAndSaveIt)
{
    battle().armyNames[0] = "North";
    battle().armyNames[1] = "South";
    field(0, 0, hqHull, refuelUnitTurret, 16, 28);
    field(1, 0, hqHull, refuelUnitTurret, 16, 3);
    for (int s = 1; s <= 3; ++s) {
        tank(0, s, 10 + 3 * s, 20, 2);
        tank(1, s, 10 + 3 * s, 11, 0);
    }
    battle().computerPlayers = 3;
    battle().outlets->saveFile = dir.file("game.emg");
    battle().phase = PlacementPhase;
    nextUnitToPlace();
    updateVisibility();

    ASSERT_TRUE(playUntilOver(400000)) << "round " << battle().roundNumber;
    // Of computers only, no turn was saved for a person: the end was.
    std::string error;
    ASSERT_EQ(loadEmailGame(battle().outlets->saveFile.str(), error), EmailLoad::Loaded) << error;
    EXPECT_TRUE(battleOver());

    const BattleOutcome outcome = battleOutcome();
    ASSERT_EQ(outcome.armies.size(), 2u);
    EXPECT_EQ(outcome.victor, victor());
    EXPECT_EQ(outcome.rounds, battle().roundNumber + 1);
    int32_t lost = 0, destroyed = 0, pointsLost = 0, pointsDestroyed = 0;
    for (const ArmyOutcome& a : outcome.armies) {
        EXPECT_EQ(a.fielded, 4) << a.name;
        int ownLost = 0;
        for (int s = 0; s < slotsPerPlayer; ++s)
            if (const Unit& u = unitAt(a.player, s); u.present && u.destroyed) {
                ++ownLost;
                pointsLost += pointsOf(u);
            }
        EXPECT_EQ(a.lost, ownLost) << a.name;
        EXPECT_GE(a.tally.hits, a.tally.unitsDestroyed) << a.name;
        lost += a.lost;
        destroyed += a.tally.unitsDestroyed;
        pointsDestroyed += a.tally.pointsDestroyed;
    }
    // Every unit lost was destroyed by the other army's fire, worth what it cost.
    EXPECT_GE(lost, 3);
    EXPECT_EQ(destroyed, lost);
    EXPECT_EQ(pointsDestroyed, pointsLost);
    if (outcome.victor >= 0) {
        const ArmyOutcome& won = outcome.armies[std::size_t(outcome.victor)];
        EXPECT_GT(won.tally.shotsFired, 0);
        EXPECT_NE(log().find("Victor: " + won.name + "."), std::string::npos) << log();
    }

    // Nothing follows: the computer's keys pass no turn, the log stays as it is.
    const std::string logAtEnd = log();
    RecordProperty("outcome", outcomeLine(outcome));
    EXPECT_EQ(count(logAtEnd, "Battle over after "), 1u) << logAtEnd;
    EXPECT_NE(logAtEnd.find(outcomeLine(outcome)), std::string::npos) << logAtEnd;
    const int32_t turns = battle().turnsPassed, round = battle().roundNumber, player = battle().currentPlayer;
    for (int i = 0; i < 3000; ++i)
        runLogicTick(computer::computerTick());
    EXPECT_EQ(battle().turnsPassed, turns);
    EXPECT_EQ(battle().roundNumber, round);
    EXPECT_EQ(battle().currentPlayer, player);
    EXPECT_EQ(log(), logAtEnd);
}

} // namespace
} // namespace vxm::coretest
