// The outcome of a battle: when it is over, the figures and the line that
// say how it went, and the shots and hits that travel in the game file.
#include "battle/core/outcome.h"

#include "battle/core/log.h"
#include "battle/data/binaryIo.h"
#include "coreFixture.h"
#include "support/tempDir.h"

namespace vxm::coretest {
namespace {

using Outcome = CoreTest;

// The battle is over only when at most one player still has an armed unit and no projectile is in
// flight; a battle with a single player is never over.
TEST_F(Outcome, TheBattleIsOverWhenAtMostOneArmedPlayerIsLeft)
{
    struct Case {
        const char* what;
        int lastPlayer;
        std::vector<int> armedPlayers; // one tank each; every player has a Head Quarters
        bool inFlight;
        bool over;
    };
    const Case cases[] = {
        {"two armed", 1, {0, 1}, false, false},
        {"one armed", 1, {1}, false, true},
        {"one armed, a shell still flying", 1, {1}, true, false},
        {"none armed", 1, {}, false, true},
        {"two of three armed", 2, {0, 2}, false, false},
        {"one player alone", 0, {0}, false, false},
        {"one player alone and unarmed", 0, {}, false, false},
    };
    for (const Case& c : cases) {
        // The loop does not call SetUp, so the battle state and projectiles are cleared by hand
        // for each case.
        resetBattleState();
        clearProjectiles();
        battle().lastPlayer = c.lastPlayer;
        // Each player's Head Quarters in slot 0 is unarmed, so it alone does not keep a player in
        // the battle.
        for (int p = 0; p <= c.lastPlayer; ++p)
            field(p, 0, hqHull, refuelUnitTurret);
        for (int p : c.armedPlayers)
            arm(field(p, 1, mediumHull, mediumTurret), apShell, 20);
        // A shell still in flight holds the end back, even with one armed player left.
        if (c.inFlight)
            spawnProjectile(5, 1, 5, 0.1f, 0, 0.1f, apShell, 0, "", false);
        EXPECT_EQ(battleOver(), c.over) << c.what;
    }
    // Cleared again so that no projectile is left over for later tests.
    clearProjectiles();
}

TEST_F(Outcome, FiguresAndTheLineSayHowItWent)
{
    battle().lastPlayer = 1;
    battle().roundNumber = 6;
    battle().armyNames[0] = "North";
    battle().armyNames[1] = "South";
    field(0, 0, hqHull, refuelUnitTurret);
    arm(field(0, 1, mediumHull, mediumTurret), apShell, 20);
    arm(field(0, 2, mediumHull, mediumTurret), apShell, 20);
    unitAt(0, 2).destroyed = true;
    field(1, 0, hqHull, refuelUnitTurret).destroyed = true;
    arm(field(1, 1, lightHull, lightTurret), apShell, 20);
    unitAt(1, 1).destroyed = true;
    // The tally fields come in the order of the line: shots, hits, destroyed units, points.
    battle().armyTallies[0] = {9, 4, 2, 310};
    battle().armyTallies[1] = {5, 2, 1, 140};

    // Every unit of South is destroyed, so North is the victor.
    const BattleOutcome o = battleOutcome();
    EXPECT_EQ(o.victor, 0);
    // rounds is roundNumber + 1: 6 gives 7.
    EXPECT_EQ(o.rounds, 7);
    ASSERT_EQ(o.armies.size(), 2u);
    // fielded counts every unit, the Head Quarters included; lost counts the destroyed ones.
    EXPECT_EQ(o.armies[1].fielded, 2);
    EXPECT_EQ(o.armies[1].lost, 2);
    EXPECT_EQ(outcomeLine(o), "Battle over after 7 rounds. Victor: North. "
                              "North: 3 fielded, 1 lost, 2 destroyed (310 points), 9 shots, 4 hits. "
                              "South: 2 fielded, 2 lost, 1 destroyed (140 points), 5 shots, 2 hits.");
    // With North's last armed unit gone too, no player has an armed unit left and no victor is
    // named.
    unitAt(0, 1).destroyed = true;
    EXPECT_NE(outcomeLine(battleOutcome()).find("7 rounds. No one won. North: 3 fielded, 2 lost"), std::string::npos);
}

// The tallies go out with the game file in a block of their own and come
// back; a game file without the block, or with a damaged one, starts them
// from nothing, and the damage is logged once.
TEST_F(Outcome, ShotsAndHitsTravelInTheGameFile)
{
    test::TempDir dir;
    // The log is written to a temporary file so that the damage message can be counted.
    logCreate(dir.file("LogFile.txt"));
    battle().armyNames[0] = "North";
    battle().armyNames[1] = "South";
    // While every tally is zero, no block is written.
    EXPECT_TRUE(collectExtraBlocks().empty()) << "no block before the first shot";
    battle().armyTallies[1] = {12, 5, 3, 420};
    const std::vector<ExtraBlock> extras = collectExtraBlocks();
    ASSERT_EQ(extras.size(), 1u);
    EXPECT_EQ(extras[0].identifier, OutcomeBlock);
    // The block opens with a version int32.
    EXPECT_EQ(getInt32(extras[0].data.data()), 1) << "the block's version";
    const Bytes file = encodeGameFile(extras);

    Bytes damaged = extras[0].data;
    // After the 4-byte version and North's 16-byte tally, offset 8 in South's tally is its
    // destroyed count.
    putInt32(&damaged[4 + 16 + 8], -3); // South's units destroyed
    const struct {
        const char* what;
        std::vector<ExtraBlock> extras;
        ArmyTally south;
    } cases[] = {
        {"kept", extras, {12, 5, 3, 420}},
        {"missing", {}, {}},
        {"damaged", {{OutcomeBlock, damaged}}, {}},
        {"of a later version", {{OutcomeBlock, Bytes{2, 0, 0, 0}}}, {}},
        {"twice, the last taken", {{OutcomeBlock, damaged}, extras[0]}, {12, 5, 3, 420}},
    };
    for (const auto& c : cases) {
        // The tallies are set to ones before each decode, so a case passes only if decoding set
        // them.
        battle().armyTallies[1] = {1, 1, 1, 1};
        std::string error;
        ASSERT_TRUE(decodeBattle(encodeGameFile(c.extras), "t.emg", error)) << c.what << ": " << error;
        EXPECT_EQ(battle().armyTallies[1], c.south) << c.what;
        EXPECT_EQ(battle().armyTallies[0], ArmyTally{}) << c.what;
    }
    const std::string log = test::readText(dir.file("LogFile.txt"));
    // The damaged block is decoded in two cases, yet find and rfind agree, so the damage is logged
    // once.
    EXPECT_EQ(log.find("damaged"), log.rfind("damaged")) << log;
    EXPECT_NE(log.find("The battle's shots and hits in the game file are damaged"), std::string::npos) << log;
    std::string error;
    // The file encoded at the start still restores South's figures.
    ASSERT_TRUE(decodeBattle(file, "t.emg", error)) << error;
    EXPECT_EQ(battle().armyTallies[1], (ArmyTally{12, 5, 3, 420}));
    logCreate("");
}

} // namespace
} // namespace vxm::coretest
