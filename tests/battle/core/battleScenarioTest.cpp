// Two players fight a whole small battle through input snapshots only:
// placement, a move, shots until a unit is destroyed, turns handed over with
// F9, and an e-mail save and reload in the middle.
#include <algorithm>
#include <filesystem>

#include <unistd.h>

#include "battle/core/emailGame.h"
#include "battle/core/orders.h"
#include "battle/core/outcome.h"
#include "battle/core/turnFlow.h"
#include "battle/simulation/visibility.h"
#include "coreFixture.h"

using namespace vxm;
using namespace vxm::coretest;

namespace {

class BattleScenario : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // 24 x 24: the two placement zones (rows 0..17 and 7..23) overlap.
        drawMap({"........................"}, 24);
        for (int x = 0; x < 24; ++x)
            battle().grid[x][12].terrain = 1; // a road across the middle
        dir = std::filesystem::temp_directory_path() / ("vxm-scenario-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        CoreTest::TearDown();
    }

    void pressF9()
    {
        InputSnapshot f9;
        f9.keyF9 = true;
        ASSERT_TRUE(tick(f9).endPhaseRan);
        tick();
    }

    // Runs ticks until nothing flies; returns them.
    int settle()
    {
        int n = 0;
        while (projectilesInFlight() && n < 2000) {
            tick();
            ++n;
        }
        return n;
    }

    int said(const std::string& text) const
    {
        auto all = texts();
        return static_cast<int>(std::count(all.begin(), all.end(), text));
    }

    std::filesystem::path dir;
};

TEST_F(BattleScenario, TwoPlayersFightUntilAUnitIsDestroyed)
{
    battle().lastPlayer = 1;
    battle().armyNames[0] = "Blue Force";
    battle().armyNames[1] = "Red Force";
    field(0, 0, hqHull, refuelUnitTurret).ammo[0] = 100;
    arm(field(0, 1, mediumHull, lightTurret), heatShell, 20, apShell, 20);
    field(1, 0, hqHull, refuelUnitTurret);
    arm(field(1, 1, lightHull, lightTurret), apShell, 20);
    battle().currentPlayer = 0;
    enterTurnStart();

    // Player 0 places the tank, then the headquarters; the turn begins.
    ASSERT_EQ(battle().selectedUnit, 1);
    click(12, 17);
    ASSERT_EQ(battle().selectedUnit, 0);
    click(12, 6); // 16.2 rows from the start point: outside the zone
    EXPECT_EQ(battle().selectedUnit, 0);
    click(12, 22);
    EXPECT_EQ(battle().phase, MovementPhase);

    // Two cells north onto the road.
    Unit& tank = unitAt(0, 1);
    click(12, 17);
    ASSERT_EQ(battle().selectedUnit, 1);
    preview(12, 15);
    click(12, 15, true);
    driveUntilStopped();
    EXPECT_EQ(tank.y, 15);
    EXPECT_FLOAT_EQ(tank.moveUsed, 2.0f);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].sample, "TSS.wav");
    pressF9();
    EXPECT_EQ(battle().phase, AttackPhase);
    pressF9();

    // Player 1 still has everything to place.
    EXPECT_EQ(battle().currentPlayer, 1);
    EXPECT_EQ(battle().phase, PlacementPhase);
    click(12, 7);
    click(12, 1);
    EXPECT_EQ(battle().phase, MovementPhase);
    EXPECT_FLOAT_EQ(tank.fuel, 72.0f); // player 0's fuel is paid at player 0's next turn
    pressF9();

    // The end of player 1's attack phase saves the e-mail game and quits.
    battle().outlets->saveFile = (dir / "battle.emg").string();
    pressF9();
    EXPECT_TRUE(battle().outlets->quitRequested);
    EXPECT_EQ(battle().currentPlayer, 0);
    EXPECT_FLOAT_EQ(tank.fuel, 70.0f);

    // The next player starts the program on that file.
    Unit before = tank;
    resetBattleState();
    resetLogicTick();
    clearMessages();
    std::string error;
    ASSERT_EQ(loadEmailGame(battle().outlets->saveFile.str(), error), EmailLoad::Loaded) << error;
    enterTurnStart();
    battle().outlets->saveFile = ""; // the rest is played at one desk
    EXPECT_EQ(battle().currentPlayer, 0);
    EXPECT_EQ(battle().phase, MovementPhase);
    EXPECT_EQ(battle().lastPlayer, 1);
    EXPECT_EQ(battle().armyNames[1], "Red Force");
    EXPECT_EQ(tank.x, before.x);
    EXPECT_EQ(tank.y, before.y);
    EXPECT_FLOAT_EQ(tank.fuel, 70.0f);
    EXPECT_EQ(battle().grid[12][7].unitSlot, 1);
    EXPECT_EQ(battle().grid[12][7].unitPlayer, 1);
    EXPECT_EQ(battle().grid[12][12].terrain, 1);

    // Shots at the enemy tank, one a turn, until it is a wreck.
    Unit& enemy = unitAt(1, 1);
    int shots = 0;
    while (!enemy.destroyed && shots < 30) {
        EXPECT_EQ(battle().currentPlayer, 0);
        pressF9(); // to the attack phase
        click(12, 15);
        ASSERT_EQ(battle().selectedUnit, 1);
        sounds.clear();
        click(12, 7, false, true);
        int fired = battle().logicTicks;
        ASSERT_TRUE(tank.hasActed) << texts().front();
        EXPECT_FLOAT_EQ(tank.turretAngle, 128.0f / 0.708333f);
        ++shots;

        // While the shell flies the phase cannot end.
        InputSnapshot f9;
        f9.keyF9 = true;
        tick(f9);
        EXPECT_EQ(battle().phase, AttackPhase);
        EXPECT_EQ(messages().front().text, "Can't end turn.  Projectiles in motion");
        int flight = settle();
        EXPECT_GT(flight, 19);

        // The gun sounds in the tick of the click, the impact once, later.
        ASSERT_EQ(sounds.size(), 2u);
        EXPECT_EQ(sounds[0].sample, "HTS.wav");
        EXPECT_EQ(sounds[0].tick, fired);
        EXPECT_EQ(sounds[1].sample, "EXP.wav");
        EXPECT_GT(sounds[1].tick, fired + 20);
        EXPECT_NEAR(sounds[1].y, 7.5f, 1.5f);

        tick(); // F9 up
        pressF9(); // to player 1
        pressF9();
        pressF9(); // back to player 0
    }
    EXPECT_TRUE(enemy.destroyed);
    EXPECT_GE(shots, 2);
    RecordProperty("shots", shots);
    EXPECT_EQ(said("Unit Destroyed, Sir!"), 1);
    EXPECT_EQ(tank.ammo[0], 20 - shots);
    // Player 1 lost its only gun: it is beaten, and the battle ended with
    // the shot that decided it: the keys pressed since passed no turn.
    EXPECT_TRUE(isDefeated(1));
    EXPECT_EQ(victor(), 0);
    EXPECT_TRUE(battleOver());
    EXPECT_EQ(battle().currentPlayer, 0);
    EXPECT_EQ(battle().phase, AttackPhase);
    EXPECT_EQ(battle().roundNumber, shots); // the round of the deciding shot

    // One more shot at the wreck, the gun given its action back: it stops
    // the shell and nothing more happens.
    tank.hasActed = false;
    click(12, 15);
    click(12, 7, false, true);
    settle();
    EXPECT_EQ(said("Unit Destroyed, Sir!"), 1);

    // The wreck still blocks its cell and cannot be selected.
    tick();
    click(12, 7);
    EXPECT_EQ(battle().selectedUnit, -1);
}

} // namespace
