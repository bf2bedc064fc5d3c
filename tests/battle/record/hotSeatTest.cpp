/*
 * Tests the hot-seat save and load path on a two-army fixture whose hand-over hook captures each
 * turn's start. After handOver, BattleCopy snapshots the battle, and expectBattleAsCopied compares
 * a reloaded battle against it field by field; this shows that a save writes the captured turn
 * start, not what happened later. Other tests cover file naming, failed writes that leave old
 * files as they were, and files with no mark or a damaged one. One test kills a forked child while
 * it rewrites the autosave. TearDown clears the hook, the captured start, the extra block sources
 * and the map name, so no test leaks into the next.
 */
#include "battle/record/hotSeat.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <thread>

#include "battle/core/emailGame.h"
#include "battle/core/outcome.h"
#include "battle/data/savedGame.h"
#include "battle/core/turnFlow.h"
#include "battle/record/turnStart.h"
#include "support/tempDir.h"
#include "../core/coreFixture.h"

using namespace vxm;
using namespace vxm::coretest;
using vxm::test::TempDir;

namespace {

// North has a medium tank and an HQ on the field, and South has a light tank and a heavy tank
// still to be placed. The battle also has a smoked cell, a hotkey and round 3, so a reload has
// non-default units, cells, hotkeys and counters to compare.
class HotSeat : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        battle().armyNames[0] = "North";
        battle().armyNames[1] = "South";
        // Saves carry this map name; the load test clears it before loading to show that it comes
        // back from the file.
        setHotSeatMapName("River Crossing.vxt");
        Unit& a = field(0, 1, mediumHull, mediumTurret, 5, 5);
        arm(a, apShell, 20, smokeShell, 4);
        field(0, 0, hqHull, refuelUnitTurret, 6, 5);
        Unit& b = field(1, 1, lightHull, lightTurret, 20, 20, 2);
        arm(b, heatShell, 12);
        field(1, 2, heavyHull, heavyTurret); // still to be placed
        battle().grid[9][9].smoke = true;
        battle().grid[9][9].smokeUntil = 4;
        battle().hotkeys[3][1] = 1;
        battle().roundNumber = 3;
        // captureTurnStart runs at each hand-over and gives a save something to write; before the
        // first hand-over, saveHotSeatGame fails with "no turn has begun".
        setTurnPassedHook(captureTurnStart);
    }
    void TearDown() override
    {
        // The hook is cleared so that later tests start with no hand-over capture.
        setTurnPassedHook(nullptr);
        forgetTurnStart();
        clearExtraBlockSources();
        setHotSeatMapName("");
        CoreTest::TearDown();
    }

    // Player 0 ends the attack phase: player 1's turn begins and is captured.
    static void handOver()
    {
        // ASSERT_EQ inside a helper returns only from handOver, not from the calling test, so a
        // caller goes on even if the turn did not pass to player 1.
        battle().phase = AttackPhase;
        endPhase();
        ASSERT_EQ(battle().currentPlayer, 1);
    }
};

// Holds a copy of the global battle taken at construction: the whole unit table, the grid
// flattened column by column so that cell (x, y) sits at x * gridSize + y, six counters and the
// hotkey table.
struct BattleCopy {
    std::unique_ptr<Unit[]> unitTable{new Unit[unitTableSize]};
    std::unique_ptr<MapCell[]> cells{new MapCell[gridSize * gridSize]};
    int32_t counters[6];
    int32_t keys[hotkeyCount][playerCount];

    BattleCopy()
    {
        std::copy(battle().units, battle().units + unitTableSize, unitTable.get());
        for (int x = 0; x < gridSize; ++x)
            std::copy(battle().grid[x], battle().grid[x] + gridSize, cells.get() + x * gridSize);
        // The counter order is last player, current player, round, width, height, phase;
        // expectBattleAsCopied builds its array in the same order.
        const int32_t now[6] = {battle().lastPlayer, battle().currentPlayer, battle().roundNumber, battle().mapWidth, battle().mapHeight, battle().phase};
        std::copy(now, now + 6, counters);
        std::memcpy(keys, battle().hotkeys, sizeof keys);
    }
};

// Compares the sdc and ac of all six armour faces, tagging each failure with the unit table entry
// and the face index.
void expectSameFaces(const FaceArmour (&a)[6], const FaceArmour (&b)[6], int e)
{
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(a[f].sdc, b[f].sdc) << "entry " << e << " face " << f;
        EXPECT_EQ(a[f].ac, b[f].ac) << "entry " << e << " face " << f;
    }
}

// Compares two units field by field, including both ammunition slots, and tags every failure with
// the unit table entry e.
void expectSameUnit(const Unit& a, const Unit& b, int e)
{
    EXPECT_EQ(a.hullType, b.hullType) << e;
    EXPECT_EQ(a.turretType, b.turretType) << e;
    EXPECT_EQ(a.x, b.x) << e;
    EXPECT_EQ(a.y, b.y) << e;
    EXPECT_EQ(a.heading, b.heading) << e;
    EXPECT_EQ(a.turretAngle, b.turretAngle) << e;
    expectSameFaces(a.hullArmour, b.hullArmour, e);
    expectSameFaces(a.turretArmour, b.turretArmour, e);
    EXPECT_EQ(a.hullSdc, b.hullSdc) << e;
    EXPECT_EQ(a.turretSdc, b.turretSdc) << e;
    EXPECT_EQ(a.destroyed, b.destroyed) << e;
    EXPECT_EQ(a.stepProgress, b.stepProgress) << e;
    EXPECT_EQ(a.moveUsed, b.moveUsed) << e;
    EXPECT_EQ(a.moving, b.moving) << e;
    EXPECT_EQ(a.placed, b.placed) << e;
    EXPECT_EQ(a.present, b.present) << e;
    EXPECT_EQ(a.visible, b.visible) << e;
    EXPECT_EQ(a.identified, b.identified) << e;
    EXPECT_EQ(a.fuel, b.fuel) << e;
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(a.ammo[s], b.ammo[s]) << e;
        EXPECT_EQ(a.ammoMax[s], b.ammoMax[s]) << e;
        EXPECT_EQ(a.shellType[s], b.shellType[s]) << e;
    }
    EXPECT_EQ(a.shellSlot, b.shellSlot) << e;
    EXPECT_STREQ(a.name, b.name) << e;
    EXPECT_EQ(a.hasActed, b.hasActed) << e;
}

// Compares the live battle with a snapshot: every unit entry, then each cell's terrain, occupant
// slot and player, and smoke state. Differing cells are counted, but only the first one's
// coordinates are reported, so a wholesale mismatch gives one failure rather than one per cell.
void expectBattleAsCopied(const BattleCopy& c)
{
    for (int e = 0; e < unitTableSize; ++e)
        expectSameUnit(battle().units[e], c.unitTable[e], e);
    int differing = 0;
    std::string first;
    for (int x = 0; x < gridSize; ++x)
        for (int y = 0; y < gridSize; ++y) {
            const MapCell& a = battle().grid[x][y];
            const MapCell& b = c.cells[x * gridSize + y];
            if (a.terrain != b.terrain || a.unitSlot != b.unitSlot || a.unitPlayer != b.unitPlayer ||
                a.smoke != b.smoke || a.smokeUntil != b.smokeUntil)
                if (differing++ == 0)
                    first = std::to_string(x) + ", " + std::to_string(y);
        }
    EXPECT_EQ(differing, 0) << "cells differ, the first at " << first;
    const int32_t now[6] = {battle().lastPlayer, battle().currentPlayer, battle().roundNumber, battle().mapWidth, battle().mapHeight, battle().phase};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(now[i], c.counters[i]) << "last player, current player, round, width, height, phase: " << i;
    // Hotkeys are compared as raw bytes.
    EXPECT_EQ(std::memcmp(battle().hotkeys, c.keys, sizeof battle().hotkeys), 0);
}

// A save made in the middle of a turn and loaded into a fresh process gives
// the battle as that turn began, and the turn goes on from there.
TEST_F(HotSeat, LoadGivesTheBattleAsTheTurnBegan)
{
    TempDir dir;
    // North's tally is set before the hand-over, so it belongs to the captured turn start; South's
    // tally is changed only after it and must come back as the default.
    battle().armyTallies[0] = {4, 2, 1, 300};
    handOver();
    // Taken right after the hand-over: the turn start that the save and load must give back.
    const BattleCopy atTurnStart;
    ASSERT_EQ(battle().phase, PlacementPhase); // player 1 still has a unit to place

    // What happens later in the turn is not saved, shots included.
    battle().armyTallies[1] = {2, 1, 0, 0};
    // Every change from here to the save happens after the capture, so fuel, hasActed, the smoke
    // at (9, 9) and the round must all return to their captured values.
    unitAt(1, 1).fuel -= 7.0f;
    unitAt(1, 1).hasActed = true;
    battle().grid[9][9].smoke = false;
    battle().roundNumber = 9;
    // This source adds a turn-record block, so the test can check that other parts' blocks are
    // written and read back in order.
    addExtraBlockSource([](std::vector<ExtraBlock>& out) { out.push_back({TurnRecordBlock, Bytes{1, 0, 0, 0, 42}}); });
    const std::string path = dir.file("mid-turn.emg");
    std::string error;
    // 1781000000 is passed as the save time and must come back as mark.savedAt.
    ASSERT_TRUE(saveHotSeatGame(path, 1781000000, error)) << error;

    // The reset and the empty map name stand for a fresh process, so the battle and the name
    // checked below can only come from the file.
    resetBattleState();
    setHotSeatMapName("");
    ASSERT_EQ(loadHotSeatGame(path, error), HotSeatLoad::Loaded) << error;
    nextUnitToPlace(); // as start-up does
    expectBattleAsCopied(atTurnStart);
    EXPECT_EQ(hotSeatMapName(), "River Crossing.vxt");

    EXPECT_EQ(battle().armyTallies[0], (ArmyTally{4, 2, 1, 300}));
    EXPECT_EQ(battle().armyTallies[1], ArmyTally{});

    // The other parts' blocks come back, and the mark is the last of them.
    const auto& extras = loadedExtraBlocks();
    // Three blocks are expected: the source's turn record, an outcome block, and the hot-seat
    // mark.
    ASSERT_EQ(extras.size(), 3u);
    EXPECT_EQ(extras[0].identifier, TurnRecordBlock);
    EXPECT_EQ(extras[0].data, (Bytes{1, 0, 0, 0, 42}));
    EXPECT_EQ(extras[1].identifier, OutcomeBlock);
    EXPECT_EQ(extras[2].identifier, HotSeatSaveBlock);
    HotSeatMark mark;
    ASSERT_TRUE(decodeHotSeatMark(extras[2].data, mark));
    EXPECT_EQ(mark.savedAt, 1781000000);
}

// F2 writes a new file each time, named after the map and the time, and
// says where; the autosave is one file, rewritten.
TEST_F(HotSeat, SavesAreNamedAndReported)
{
    TempDir dir(true);
    handOver();
    // Two F2 saves in the same second would share a name; the pattern allows the -2 suffix that
    // saveFileName adds when a name is taken.
    ASSERT_TRUE(saveHotSeatNow());
    ASSERT_TRUE(saveHotSeatNow());
    ASSERT_TRUE(autosaveHotSeat());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(savesFolder))
        names.push_back(entry.path().filename().string());
    // After sorting, the two "River_Crossing-" files come before "autosave.emg", because 'R' sorts
    // before 'a'.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(River_Crossing-\d{4}-\d\d-\d\d-\d{6}(-2)?\.emg)"))) << names[0];
    EXPECT_TRUE(std::regex_match(names[1], std::regex(R"(River_Crossing-\d{4}-\d\d-\d\d-\d{6}(-2)?\.emg)"))) << names[1];
    EXPECT_EQ(names[2], "autosave.emg");
    // Each F2 names its own file; the autosave says nothing.
    std::vector<std::string> said = texts();
    // Both lists are sorted and share one prefix, so the i-th message pairs with the i-th file
    // name.
    std::sort(said.begin(), said.end());
    EXPECT_EQ(said, (std::vector<std::string>{"Game saved, Sir! saves/" + names[0], "Game saved, Sir! saves/" + names[1]}));
}

TEST(HotSeatNames, FollowTheMapAndTheClock)
{
    TempDir dir;
    const std::time_t when = 1781000000;
    std::tm local{};
    // The expected stamp uses local time, so the test holds in any time zone.
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    const std::string folder = dir.path();
    struct Case {
        const char* map;
        std::string stem;
    } cases[] = {
        {"Field.vxt", "Field"},
        {"maps/River Crossing.vxt", "River_Crossing"},
        {"../../etc/x;rm.vxt", "x_rm"},
        {"", "game"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(saveFileName(folder, c.map, when), folder + "/" + c.stem + "-" + stamp + ".emg") << c.map;
    // With Field-<stamp>.emg and Field-<stamp>-2.emg both taken, the next free name is
    // Field-<stamp>-3.emg.
    dir.write("Field-" + std::string(stamp) + ".emg", Bytes{1});
    dir.write("Field-" + std::string(stamp) + "-2.emg", Bytes{1});
    EXPECT_EQ(saveFileName(folder, "Field.vxt", when), folder + "/Field-" + stamp + "-3.emg");
}

// Nothing to save before a turn has begun, and a save that cannot be written
// leaves the old file as it was.
TEST_F(HotSeat, FailedSavesKeepWhatWasThere)
{
    TempDir dir;
    std::string error;
    // Before any hand-over no turn start exists, so the save fails, says why, and creates no file.
    EXPECT_FALSE(saveHotSeatGame(dir.file("early.emg"), 0, error));
    EXPECT_NE(error.find("no turn has begun"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.file("early.emg")));

    handOver();
    const std::string kept = dir.write("kept.emg", Bytes{7, 7, 7});
    std::filesystem::create_directory(kept + ".tmp"); // the write beside it cannot happen
    // The failure must name the file, and kept.emg must still hold its three bytes.
    EXPECT_FALSE(saveHotSeatGame(kept, 0, error));
    EXPECT_NE(error.find("kept.emg"), std::string::npos) << error;
    Bytes after;
    ASSERT_TRUE(readWholeFile(kept, after, error));
    EXPECT_EQ(after, (Bytes{7, 7, 7}));
}

// An e-mail game file has no mark and is taken as it is; a damaged mark is
// dropped and the battle still loads; a missing file loads nothing.
TEST_F(HotSeat, FilesWithoutAGoodMarkStillLoad)
{
    TempDir dir;
    handOver();
    std::string error;
    // An e-mail save carries no hot-seat mark block.
    ASSERT_TRUE(saveEmailGame(dir.file("email.emg"), error)) << error;
    Bytes badMark = encodeHotSeatMark({"Field.vxt", 5});
    // Cutting the encoded mark to six bytes damages it; the file holds that block as its only
    // extra block.
    badMark.resize(6);
    ASSERT_TRUE(saveGameFile(dir.file("bad-mark.emg"), {{HotSeatSaveBlock, badMark}}, error)) << error;
    // The battle as it stands is the expected result for both loads.
    const Bytes battle = encodeBattle();

    for (const char* name : {"email.emg", "bad-mark.emg"}) {
        resetBattleState();
        // A stale name is set before each load; since neither file gives a usable map name, the
        // load must clear it to empty.
        setHotSeatMapName("Old.vxt");
        ASSERT_EQ(loadHotSeatGame(dir.file(name), error), HotSeatLoad::Loaded) << name << ": " << error;
        EXPECT_EQ(encodeBattle(), battle) << name;
        EXPECT_EQ(hotSeatMapName(), "") << name;
    }
    // A missing file gives NoFile, not Loaded, and the error names the path.
    EXPECT_EQ(loadHotSeatGame(dir.file("absent.emg"), error), HotSeatLoad::NoFile);
    EXPECT_NE(error.find("absent.emg"), std::string::npos) << error;
}

// The autosave killed at any moment leaves a whole file: the one before or
// the one being written, never a part of one.
TEST_F(HotSeat, KilledAutosaveLeavesAWholeFile)
{
    TempDir dir(true);
    handOver();
    // Round 1 and a fresh capture make the first autosave hold round 1, so a later rewrite can be
    // told apart by a higher round.
    battle().roundNumber = 1;
    captureTurnStart();
    ASSERT_TRUE(autosaveHotSeat());

    // Kills during the first rewrite, then kills a while after a rewrite
    // has been seen to land, during the ones that follow it.
    struct Kill {
        bool afterARewrite;
        int delayMs;
    };
    int seenNewer = 0;
    // Three kills are timed from the fork; the other three are timed from the moment a newer round
    // is seen in the file.
    for (Kill k : {Kill{false, 3}, Kill{false, 40}, Kill{false, 150}, Kill{true, 0}, Kill{true, 30}, Kill{true, 120}}) {
        resetBattleState();
        std::string error;
        ASSERT_EQ(loadHotSeatGame(autosavePath, error), HotSeatLoad::Loaded) << error;
        const int32_t before = battle().roundNumber;
        // The child inherits the loaded battle and rewrites the autosave in an endless loop, each
        // time with the next round. It never returns into the test and ends only when killed.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int32_t round = before + 1;; ++round) {
                battle().roundNumber = round;
                captureTurnStart();
                autosaveHotSeat();
            }
        }
        GameSummary summary;
        if (k.afterARewrite) {
            // Polls every 5 ms, for up to 60 seconds, until readGameSummary succeeds with a round
            // above before.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < until &&
                   !(readGameSummary(autosavePath, summary, error) && summary.roundNumber > before))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(k.delayMs));
        // SIGKILL cannot be caught, so a write in progress is cut off at an arbitrary point;
        // waitpid reaps the child so nothing is writing when the file is read.
        kill(child, SIGKILL);
        int status;
        waitpid(child, &status, 0);

        resetBattleState();
        ASSERT_EQ(loadHotSeatGame(autosavePath, error), HotSeatLoad::Loaded) << "killed after " << k.delayMs << " ms: " << error;
        // Whenever the kill came, the file must load and hold either the old round or a newer one.
        EXPECT_GE(battle().roundNumber, before);
        if (k.afterARewrite) {
            EXPECT_GT(battle().roundNumber, before);
            // The bool adds as 0 or 1, counting the after-rewrite cases that found a newer round;
            // all three must have found one.
            seenNewer += battle().roundNumber > before;
        }
        ASSERT_TRUE(readGameSummary(autosavePath, summary, error)) << error;
        EXPECT_EQ(summary.roundNumber, battle().roundNumber);
        EXPECT_TRUE(summary.hotSeat);
    }
    EXPECT_EQ(seenNewer, 3);
}

} // namespace
