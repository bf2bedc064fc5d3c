// The computer's levels and the weaknesses of its play that were mended: the
// level comes from the command line and stays with the game file, and a
// computer stands where its own shells reach, keeps out of the enemy's
// first shot and fires first at the guns.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "battle/computer/computer.h"
#include "battle/computer/knowledge.h"
#include "battle/core/emailGame.h"
#include "battle/session/options.h"
#include "battle/core/turnFlow.h"
#include "battle/data/binaryIo.h"
#include "battle/simulation/visibility.h"
#include "support/tempDir.h"
#include "tests/battle/computer/computerFixture.h"
#include "tests/battle/core/coreFixture.h"
#include "battle/view/view.h"

namespace vxm::coretest {
namespace {

class LevelTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        computer::resetComputer();
    }
    void TearDown() override
    {
        computer::resetComputer();
        clearExtraBlockSources();
        CoreTest::TearDown();
    }

    static Unit& tank(int player, int slot, int x, int y, int heading = 0)
    {
        Unit& u = field(player, slot, mediumHull, mediumTurret, x, y, heading);
        arm(u, apShell, 20, heatShell, 12);
        return u;
    }

    // Player 0 saw the unit identified where it stands, in `round`.
    static void remember(int player, int slot, const Unit& u, int round)
    {
        computer::Sighting& s = computer::memories()[0].seen[slot * playerCount + player];
        s.round = round;
        s.x = u.x;
        s.y = u.y;
        s.heading = u.heading;
        s.hull = u.hullType;
        s.turret = u.turretType;
        s.identified = true;
        s.here = round;
    }
};

TEST_F(LevelTest, TheSwitchSetsALevelAndIgnoresWhatItCannotRead)
{
    const struct {
        std::vector<const char*> args;
        std::array<int32_t, 3> levels; // players 0..2
    } cases[] = {
        {{"VXM"}, {NormalLevel, NormalLevel, NormalLevel}},
        {{"VXM", "-cpulevel", "1:hard"}, {NormalLevel, HardLevel, NormalLevel}},
        {{"VXM", "-CPULEVEL", "0:Easy", "-cpulevel", "2:HARD"}, {EasyLevel, NormalLevel, HardLevel}},
        {{"VXM", "-cpulevel", "1:easy", "-cpulevel", "1:normal"}, {NormalLevel, NormalLevel, NormalLevel}},
        {{"VXM", "-cpulevel", "8:hard", "-cpulevel", "1:expert", "-cpulevel", "2hard"},
         {NormalLevel, NormalLevel, NormalLevel}},
        {{"VXM", "-cpulevel", "1:", "-cpulevel", ":hard", "-cpulevel"}, {NormalLevel, NormalLevel, NormalLevel}},
        // The value is taken even when it looks like a switch, as -map's is.
        {{"VXM", "-cpulevel", "-cpu", "1"}, {NormalLevel, NormalLevel, NormalLevel}},
    };
    for (const auto& c : cases) {
        enterSwitches(parseSwitches(static_cast<int>(c.args.size()), c.args.data()));
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(computer::levelOf(p), c.levels[p]) << c.args.size() << " arguments, player " << p;
    }
    const Options o = parseSwitches(4, std::array<const char*, 4>{"VXM", "-cpulevel", "1:hard", "-window"}.data());
    enterSwitches(o);
    EXPECT_TRUE(o.windowed) << "the switches after it are still read";
    EXPECT_EQ(battle().computerPlayers, 0u) << "a level alone does not make a player the computer's";
}

// The level goes out with the e-mail turn and comes back; a level the
// command line names wins over the file's.
TEST_F(LevelTest, TheGameFileKeepsTheLevel)
{
    test::TempDir dir;
    const std::string path = dir.file("turn.emg");
    tank(0, 1, 3, 3);
    tank(1, 1, 9, 9);
    computer::attachToGameFile();
    const Options o =
        parseSwitches(7, std::array<const char*, 7>{"VXM", "-cpu", "1", "-cpulevel", "1:hard", "-cpulevel", "0:easy"}.data());
    battle().computerPlayers |= o.computerPlayers;
    std::copy(o.computerLevels.begin(), o.computerLevels.end(), battle().computerLevels);
    std::string error;
    ASSERT_TRUE(saveEmailGame(path, error)) << error;

    for (bool commandLine : {false, true}) {
        enterSwitches(commandLine ? parseSwitches(3, std::array<const char*, 3>{"VXM", "-cpulevel", "1:easy"}.data())
                                  : Options{});
        ASSERT_EQ(loadEmailGame(path, error), EmailLoad::Loaded) << error;
        std::string warning;
        computer::restoreFromGameFile(warning);
        EXPECT_EQ(warning, "");
        EXPECT_EQ(computer::levelOf(1), commandLine ? EasyLevel : HardLevel);
        EXPECT_EQ(computer::levelOf(0), NormalLevel) << "only the computer's players are kept";
    }
}

TEST_F(LevelTest, ADamagedLevelBlockIsLeftOutAndNamed)
{
    const int32_t levelsBlock = ComputerMemoryBlock + 1;
    const struct {
        const char* what;
        std::vector<int32_t> data;
    } cases[] = {
        {"a later version", {2, 1, HardLevel}},
        {"a ninth player", {1, 8, HardLevel}},
        {"a level beyond Hard", {1, 1, 3}},
        {"a player given twice", {1, 1, HardLevel, 1, EasyLevel}},
        {"cut short", {1, 1}},
        {"too long", {1, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        ByteWriter w;
        for (int32_t v : c.data)
            w.int32(v);
        battle().lastPlayer = 1;
        std::string error;
        ASSERT_TRUE(decodeBattle(encodeGameFile({{levelsBlock, w.data()}}), "turn.emg", error)) << error;
        enterSwitches(Options{});
        std::string warning;
        computer::restoreFromGameFile(warning);
        EXPECT_EQ(warning, "The game file's block of the computer's levels is damaged and was left out.\n") << c.what;
        for (int p = 0; p < playerCount; ++p)
            EXPECT_EQ(computer::levelOf(p), NormalLevel) << c.what << ": nothing half-read";
    }
}

// A light tank with armour-piercing and HEAT rounds (reach 13 cells) and an
// enemy gun pit it knows of 19 cells off, whose turret could take sabot
// (reach 21): it closes to where its own shells reach. It once stood off as
// far as sabot, which it does not carry, would have reached.
TEST_F(LevelTest, ATankClosesToTheReachOfTheShellsItCarries)
{
    for (ComputerLevel level : {NormalLevel, HardLevel}) {
        resetBattleState();
        computer::resetComputer();
        drawMap({"................................"}, 40);
        battle().lastPlayer = 1;
        battle().roundNumber = 5;
        computer::setLevel(0, level);
        Unit& u = field(0, 1, lightHull, lightTurret, 16, 30, 2);
        arm(u, apShell, 20, heatShell, 10);
        Unit& pit = field(1, 1, implacementHull, lightTurret, 16, 11, 0);
        arm(pit, sabotShell, 20);
        remember(1, 1, pit, battle().roundNumber - 1);
        battle().currentPlayer = 0;
        ASSERT_NO_FATAL_FAILURE(playComputerMovement());
        const float d = std::hypot(float(u.x - pit.x), float(u.y - pit.y));
        EXPECT_LE(d, 13.3f) << "level " << level << ": stood at " << u.x << "," << u.y;
    }
}

// An enemy hover tank seen last round 25 cells off: its sabot reaches 21
// cells after a drive of 7. Ours reach 13 and drive 8, so they cannot fire
// this turn; they do not stop where it could fire first without moving.
TEST_F(LevelTest, TanksThatCannotFireKeepOutOfTheEnemysFirstShot)
{
    drawMap({"................................"}, 40);
    battle().lastPlayer = 1;
    battle().roundNumber = 5;
    for (int slot : {1, 2})
        arm(field(0, slot, lightHull, lightTurret, 13 + 3 * slot, 36, 2), apShell, 20, heatShell, 10);
    Unit& hover = field(1, 1, hoverHull, lightTurret, 17, 11, 0);
    arm(hover, sabotShell, 16, heatShell, 10);
    remember(1, 1, hover, battle().roundNumber - 1);
    battle().currentPlayer = 0;
    ASSERT_NO_FATAL_FAILURE(playComputerMovement());
    for (int slot : {1, 2}) {
        const Unit& u = unitAt(0, slot);
        EXPECT_GT(std::hypot(float(u.x - hover.x), float(u.y - hover.y)), 20.8f)
            << "slot " << slot << " stood at " << u.x << "," << u.y;
    }
}

// Two targets in reach: a fuel bowser worth many points and a light tank
// worth few. The first shell goes to the gun that would fire back.
TEST_F(LevelTest, TheFirstShotGoesToTheGunNotThePriciestTarget)
{
    battle().lastPlayer = 1;
    tank(0, 1, 14, 24, 2);
    tank(0, 2, 18, 24, 2);
    Unit& bowser = field(1, 1, refuelTruckHull, refuelUnitTurret, 13, 15, 0);
    bowser.ammo[0] = bowser.ammo[1] = 50;
    Unit& light = field(1, 2, lightHull, lightTurret, 19, 15, 0);
    arm(light, apShell, 20);
    battle().phase = AttackPhase;
    updateVisibility();
    ASSERT_TRUE(bowser.visible && light.visible);
    int firstX = -1, firstY = -1;
    for (int i = 0; i < 20000 && battle().currentPlayer == 0 && firstX < 0; ++i) {
        const InputSnapshot in = computer::computerTick();
        if (in.alt && in.leftButton) {
            firstX = in.cursorX;
            firstY = in.cursorY;
        }
        timerTicks = timerTicks + 1;
        runLogicTick(in);
    }
    EXPECT_EQ(firstX, light.x);
    EXPECT_EQ(firstY, light.y);
}

// Whoever comes into sight at the end of its move is shot at first. Normal
// and Hard let an enemy they have not yet seen come to them: inside the
// ground that enemy could fire on by its next turn they go no deeper, where
// Easy drives on towards the enemy's start point. The wait ends when the
// enemy could have crossed the whole way, and after eight rounds at most: on
// a long map against an enemy that holds its ground, the whole battle went
// by in waiting.
TEST_F(LevelTest, AnEnemyNotYetSeenIsLetComeForAWhile)
{
    struct Case {
        const char* what;
        ComputerLevel level;
        int mapHeight, round, tanksAt;
        bool waits;
    };
    const Case cases[] = {
        {"Easy", EasyLevel, 64, 1, 30, false},
        {"Normal", NormalLevel, 64, 1, 30, true},
        {"Hard", HardLevel, 64, 1, 30, true},
        {"Normal, long map, round 6", NormalLevel, 160, 6, 100, true},
        {"Normal, long map, round 9", NormalLevel, 160, 9, 100, false},
        {"Hard, long map, round 9", HardLevel, 160, 9, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetBattleState();
        resetLogicTick();
        computer::resetComputer();
        drawMap({"................................"}, c.mapHeight);
        battle().lastPlayer = 1;
        battle().roundNumber = c.round;
        for (int slot : {1, 2})
            tank(0, slot, 10 + 4 * slot, c.tanksAt, 2);
        tank(1, 1, 16, 4); // at its start point, out of sight
        computer::setLevel(0, c.level);
        battle().currentPlayer = 0;
        ASSERT_NO_FATAL_FAILURE(playComputerMovement());
        const int nearest = std::min(unitAt(0, 1).y, unitAt(0, 2).y);
        ASSERT_FALSE(unitAt(1, 1).visible) << "the fixture keeps the enemy out of sight";
        if (c.waits)
            EXPECT_GE(nearest, c.tanksAt);
        else
            EXPECT_LT(nearest, c.tanksAt);
    }
}

} // namespace
} // namespace vxm::coretest
