/*
 * Tests the turn cycle of a battle through the CoreTest fixture: the order in which units are
 * placed, how F9 or endPhase moves play from phase to phase and player to player, the
 * start-of-turn reset of fuel and actions, defeat and victory, smoke expiry, the turn-passed hook,
 * and the e-mail save that ends a run. TurnFlow lays one map for every test and can field two
 * placed armies. EmailTurn adds a temporary folder holding its own log, so a saved turn can be
 * reloaded and the log read back. Most tests set the phase directly before ending it, so that only
 * one step is exercised.
 */
#include "battle/core/turnFlow.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "battle/core/emailGame.h"
#include "battle/core/log.h"
#include "coreFixture.h"
#include "battle/view/view.h"

using namespace vxm;
using namespace vxm::coretest;

namespace {

class TurnFlow : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // Every test starts on this map, so the coordinates used below, up to the smoke at (63,
        // 63), must lie on it.
        drawMap({"................................................................"}, 64);
    }

    // Two players, all placed: player 0 with a tank and its HQ, player 1 with a tank.
    void twoPlacedArmies()
    {
        // Given coordinates, field puts the unit down as placed; without them, as in the placement
        // tests, the unit stays unplaced.
        field(0, 0, hqHull, refuelUnitTurret, 32, 60);
        field(0, 1, mediumHull, mediumTurret, 30, 58);
        field(1, 0, hqHull, refuelUnitTurret, 32, 3);
        field(1, 1, mediumHull, mediumTurret, 30, 5);
    }

    // Each call ends exactly one phase, as the tests below rely on: movement goes to attack, and
    // attack goes to the next player's turn. A frame with no keys follows the F9 frame.
    void pressF9()
    {
        InputSnapshot f9;
        f9.keyF9 = true;
        tick(f9);
        tick();
    }
};

TEST_F(TurnFlow, PhaseTexts)
{
    EXPECT_EQ(phaseText(1), "Placement phase");
    EXPECT_EQ(phaseText(2), "Movement phase");
    EXPECT_EQ(phaseText(3), "Attack phase");
    // Codes outside 1..3 on either side give the error text.
    EXPECT_EQ(phaseText(0), "Phase Error");
    EXPECT_EQ(phaseText(4), "Phase Error");
}

TEST_F(TurnFlow, PlacementGoesFromTheLastSlotDownAndThenTheTurnBegins)
{
    // Player 0 holds slots 0, 1 and 5, so nextUnitToPlace picks the highest unplaced slot each
    // time: first 5, then 1, then 0.
    field(0, 0, hqHull, refuelUnitTurret);
    field(0, 1, mediumHull, mediumTurret);
    field(0, 5, lightHull, lightTurret);
    field(1, 9, lightHull, lightTurret); // the other player's units do not count
    nextUnitToPlace();
    EXPECT_EQ(battle().phase, PlacementPhase);
    EXPECT_EQ(battle().selectedUnit, 5);
    unitAt(0, 5).placed = true;
    nextUnitToPlace();
    EXPECT_EQ(battle().selectedUnit, 1);
    unitAt(0, 1).placed = true;
    nextUnitToPlace();
    EXPECT_EQ(battle().selectedUnit, 0);

    // The last placement starts the turn proper: fuel of the last turn's
    // movement comes off the tank only now, and every action comes back.
    Unit& tank = unitAt(0, 1);
    // The tank used 3.5 moves last turn, so the reset takes its fuel from the full 72 down to
    // 68.5.
    tank.moveUsed = 3.5f;
    tank.hasActed = true;
    tank.moving = true;
    tank.stepProgress = 0.4f;
    Unit& other = unitAt(1, 9);
    other.moveUsed = 2.0f;
    other.hasActed = true;
    unitAt(0, 0).placed = true;
    nextUnitToPlace();
    EXPECT_EQ(battle().phase, MovementPhase);
    EXPECT_EQ(battle().selectedUnit, -1);
    EXPECT_FLOAT_EQ(tank.fuel, 72.0f - 3.5f);
    EXPECT_EQ(tank.moveUsed, 0.0f);
    EXPECT_FALSE(tank.hasActed);
    EXPECT_FALSE(tank.moving);
    EXPECT_EQ(tank.stepProgress, 0.0f);
    EXPECT_FLOAT_EQ(other.moveUsed, 2.0f); // not this player's turn
    EXPECT_TRUE(other.hasActed);
}

TEST_F(TurnFlow, TwoPlayersHandTheTurnOverWithF9)
{
    twoPlacedArmies();
    // Both armies are already placed, so the turn starts in movement and no placement comes
    // between players.
    battle().phase = MovementPhase;
    Unit& tank = unitAt(1, 1);
    tank.moveUsed = 2.5f;
    tank.hasActed = true;
    // The camera is moved by hand so the test can check that the hand-over leaves it where it was.
    windowView().camera.x = 5.0f;
    windowView().camera.yaw = 100.0f;
    windowView().camera.pitch = 10.0f;
    windowView().camera.height = 3.0f;

    pressF9();
    EXPECT_EQ(battle().phase, AttackPhase);
    EXPECT_EQ(battle().currentPlayer, 0);
    // The second press passes the turn to player 1, and the round stays 0 until play comes back to
    // player 0.
    pressF9();
    EXPECT_EQ(battle().currentPlayer, 1);
    EXPECT_EQ(battle().phase, MovementPhase); // nothing left to place
    EXPECT_EQ(battle().roundNumber, 0);
    // Player 1's tank pays for its 2.5 used moves only now that its own turn begins: 72 - 2.5 =
    // 69.5.
    EXPECT_FLOAT_EQ(tank.fuel, 72.0f - 2.5f);
    EXPECT_FALSE(tank.hasActed);
    // Where a window looks after the hand-over is its own business.
    EXPECT_FLOAT_EQ(windowView().camera.x, 5.0f);
    EXPECT_EQ(windowView().camera.yaw, 100.0f);

    // Two more presses end player 1's movement and attack, and the turn returning to player 0
    // starts round 1.
    pressF9();
    pressF9();
    EXPECT_EQ(battle().currentPlayer, 0);
    EXPECT_EQ(battle().phase, MovementPhase);
    EXPECT_EQ(battle().roundNumber, 1);
    EXPECT_FALSE(battle().outlets->quitRequested); // no e-mail game
}

TEST_F(TurnFlow, NewPlayerWithUnitsLeftStartsInPlacement)
{
    twoPlacedArmies();
    // Slot 2 gets no coordinates, so player 1 has a unit left to place, and that unit is selected
    // when the turn arrives.
    Unit& late = field(1, 2, lightHull, lightTurret);
    battle().phase = AttackPhase;
    endPhase();
    EXPECT_EQ(battle().currentPlayer, 1);
    EXPECT_EQ(battle().phase, PlacementPhase);
    EXPECT_EQ(battle().selectedUnit, 2);
    EXPECT_FALSE(late.placed);
}

TEST_F(TurnFlow, PhaseChangeReleasesThePathWindow)
{
    twoPlacedArmies();
    battle().phase = MovementPhase;
    battle().selectedUnit = 1;
    // The path window belongs to the movement phase, so ending that phase has to release it.
    preparePathWindowFor(1);
    ASSERT_TRUE(hasPathWindow());
    endPhase();
    EXPECT_FALSE(hasPathWindow());
    EXPECT_EQ(battle().selectedUnit, 1); // the attack phase keeps the selection
}

class EmailTurn : public TurnFlow {
protected:
    void SetUp() override
    {
        TurnFlow::SetUp();
        // The process id in the folder name keeps test processes that run at the same time apart.
        // Removing the folder first clears anything an earlier run with the same id left behind.
        dir = std::filesystem::temp_directory_path() / ("vxm-turn-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The log goes into the test folder so that logText can read what a failed save wrote.
        logCreate((dir / "LogFile.txt").string());
        twoPlacedArmies();
        battle().armyNames[0] = "North";
        battle().armyNames[1] = "South";
        // Starting in attack means one endPhase hands the turn to player 1.
        battle().phase = AttackPhase;
    }
    void TearDown() override
    {
        logCreate("");
        std::filesystem::remove_all(dir);
        TurnFlow::TearDown();
    }
    std::string logText() const
    {
        std::ifstream in(dir / "LogFile.txt");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::filesystem::path dir;
};

TEST_F(EmailTurn, SavedTurnNamesTheNextPlayerAndAsksToQuit)
{
    // Giving a save file makes this an e-mail game: the hand-over writes the file and asks the
    // program to quit.
    battle().outlets->saveFile = (dir / "game.emg").string();
    endPhase();
    EXPECT_TRUE(battle().outlets->quitRequested);
    ASSERT_TRUE(std::filesystem::exists(battle().outlets->saveFile.str()));

    // The state is cleared before loading, so the values checked next can only have come from the
    // file.
    resetBattleState();
    std::string error;
    ASSERT_EQ(loadEmailGame(battle().outlets->saveFile.str(), error), EmailLoad::Loaded) << error;
    EXPECT_EQ(battle().currentPlayer, 1);
    EXPECT_EQ(battle().armyNames[1], "South");
    EXPECT_TRUE(unitAt(1, 1).placed);
}

TEST_F(EmailTurn, AComputersTurnIsPlayedBeforeTheFileGoesOut)
{
    battle().outlets->saveFile = (dir / "game.emg").string();
    // Bit 1 marks player 1 as a computer, so this run plays that turn itself. The file is written
    // only when the turn passes back to player 0, a human.
    battle().computerPlayers = 0b10;
    endPhase();
    EXPECT_FALSE(battle().outlets->quitRequested); // player 1 is the computer: this run plays it
    EXPECT_FALSE(std::filesystem::exists(battle().outlets->saveFile.str()));
    EXPECT_EQ(battle().currentPlayer, 1);
    battle().phase = AttackPhase;
    endPhase();
    EXPECT_TRUE(battle().outlets->quitRequested);
    EXPECT_TRUE(std::filesystem::exists(battle().outlets->saveFile.str()));
    EXPECT_EQ(battle().currentPlayer, 0);
}

TEST_F(EmailTurn, FailedSaveKeepsTheBattleRunningAndSaysSo)
{
    // The folder does not exist, so the save fails. The turn still passes, the player sees a short
    // message, and the log names the file.
    battle().outlets->saveFile = (dir / "missing-folder" / "game.emg").string();
    endPhase();
    EXPECT_FALSE(battle().outlets->quitRequested);
    EXPECT_EQ(battle().currentPlayer, 1); // the turn has passed; nothing is lost by staying
    EXPECT_EQ(texts(), (std::vector<std::string>{"Could not save the e-mail game, Sir!"}));
    EXPECT_NE(logText().find("Could not save the e-mail game: e-mail game file " + battle().outlets->saveFile.str()), std::string::npos)
        << logText();
}


TEST_F(TurnFlow, BeatenPlayersAreAnnouncedOnceAndSkipped)
{
    // With lastPlayer 2 there are three players, 0 to 2. Each gets an HQ and one armed unit.
    battle().lastPlayer = 2;
    battle().armyNames[0] = "North";
    battle().armyNames[1] = "South";
    battle().armyNames[2] = "East";
    twoPlacedArmies();
    field(2, 0, hqHull, refuelUnitTurret, 60, 32);
    field(2, 1, lightHull, lightTurret, 58, 32);
    battle().phase = MovementPhase;
    EXPECT_EQ(victor(), -1);

    unitAt(1, 1).destroyed = true; // South keeps only its Head Quarters: no weapon left
    // The defeat is noticed during ticks, not at a hand-over, and its message appears only once.
    tick();
    tick();
    EXPECT_EQ(texts(), (std::vector<std::string>{"South is defeated, Sir!"}));
    EXPECT_TRUE(isDefeated(1));
    EXPECT_FALSE(isDefeated(0));
    EXPECT_FALSE(isDefeated(5)); // a seat nobody took
    EXPECT_EQ(victor(), -1);

    // Four presses go from North through East: two end North's turn, two end East's, and South is
    // passed over.
    pressF9();
    pressF9();
    EXPECT_EQ(battle().currentPlayer, 2); // South's turn skipped
    pressF9();
    pressF9();
    EXPECT_EQ(battle().currentPlayer, 0);
    EXPECT_EQ(battle().roundNumber, 1);

    // East is now down to its HQ as well, which leaves North as the only army with a weapon,
    // player 0.
    unitAt(2, 1).destroyed = true;
    tick();
    EXPECT_EQ(victor(), 0);
    // Once there is a victor, the caption adds a victor field after the phase and the current
    // army.
    EXPECT_EQ(phaseCaption(0), "Movement phase - North - Victor: North");
    // After victory the presses change nothing: player, phase and round all stay as they were.
    pressF9();
    pressF9();
    EXPECT_EQ(battle().currentPlayer, 0); // the battle is over: no turn follows
    EXPECT_EQ(battle().phase, MovementPhase);
    EXPECT_EQ(battle().roundNumber, 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"East is defeated, Sir!", "South is defeated, Sir!"})); // newest first
}

TEST_F(TurnFlow, TheHookSeesTheNextPlayersTurnBegun)
{
    twoPlacedArmies();
    battle().phase = AttackPhase;
    unitAt(1, 1).moveUsed = 1.0f;
    std::vector<std::pair<int, int>> seen; // player and phase at each call
    // The hook runs after the new player's start-of-turn reset, and it records player and phase at
    // each call.
    setTurnPassedHook([&] {
        seen.push_back({battle().currentPlayer, battle().phase});
        EXPECT_EQ(unitAt(1, 1).moveUsed, 0.0f); // the start-of-turn reset is done
    });
    const int32_t before = battle().turnsPassed;
    InputSnapshot f9;
    f9.keyF9 = true;
    // turnPassed is set only in the result of the frame on which the hand-over happens. The frame
    // after it reports false.
    EXPECT_TRUE(tick(f9).turnPassed);
    EXPECT_FALSE(tick().turnPassed);
    // The hook captures the local vector by reference, so it is cleared before that vector goes
    // out of scope.
    setTurnPassedHook(nullptr);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, MovementPhase}}));
    EXPECT_EQ(battle().turnsPassed, before + 1);
}

// Smoke that has outlived its round is gone at the next hand-over, also
// where no frame has ever been drawn.
TEST_F(TurnFlow, SmokeExpiresWhenALaterRoundsTurnBegins)
{
    twoPlacedArmies();
    // At a hand-over, a cloud whose smokeUntil is below the round that is then current is cleared.
    // In round 4 that clears clouds until 3 and 2 and keeps the one until 4. In round 5 it also
    // clears the one until 4 and keeps the one until 5.
    battle().roundNumber = 4;
    struct Cloud {
        int x, y, until;
        bool after; // still smoking once the turn has passed
    } clouds[] = {{10, 10, 3, false}, {11, 10, 4, false}, {63, 63, 2, false}, {12, 10, 5, true}};
    for (const Cloud& c : clouds) {
        battle().grid[c.x][c.y].smoke = true;
        battle().grid[c.x][c.y].smokeUntil = c.until;
    }
    battle().phase = AttackPhase;
    endPhase(); // player 1, still round 4
    EXPECT_FALSE(battle().grid[10][10].smoke);
    EXPECT_TRUE(battle().grid[11][10].smoke);
    battle().phase = AttackPhase;
    endPhase(); // round 5
    ASSERT_EQ(battle().roundNumber, 5);
    for (const Cloud& c : clouds)
        EXPECT_EQ(battle().grid[c.x][c.y].smoke, c.after) << c.x;
}
} // namespace
