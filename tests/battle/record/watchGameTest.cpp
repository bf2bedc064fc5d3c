// A whole battle watched again from its history: played by the computers
// with every tick recorded, saved as a hot-seat save and as an e-mail file,
// then watched from its first turn. The watched battle stands as the
// played one did at every turn's start, stepping forth and back; it ends as
// the played one ended; and the eyes shown are the chosen army's until the
// battle is over, then everyone's.
#include <string>
#include <vector>

#include "battle/computer/computer.h"
#include "battle/core/outcome.h"
#include "battle/record/battleHistory.h"
#include "battle/record/hotSeat.h"
#include "battle/session/watchGame.h"
#include "recordFixture.h"
#include "support/tempDir.h"
#include "battle/view/view.h"

namespace vxm::recordtest {
namespace {

class WatchGame : public RecordTest {
protected:
    // Open ground and armies in sight of each other, so that the computers
    // (whose dice come from the clock, as in the program) decide the battle
    // in a few rounds whatever they roll.
    void SetUp() override
    {
        RecordTest::SetUp();
        for (Unit& u : battle().units)
            u = Unit{};
        drawMap({"........................"}, 24);
        resetOccupancy();
        arm(field(0, 0, hqHull, refuelUnitTurret, 2, 22), apShell, 0);
        arm(field(0, 1, mediumHull, mediumTurret, 10, 15, 2), apShell, 20, heatShell, 12);
        arm(field(0, 2, mediumHull, mediumTurret, 14, 15, 2), apShell, 20, heatShell, 12);
        arm(field(1, 0, hqHull, refuelUnitTurret, 21, 1), apShell, 0);
        arm(field(1, 1, lightHull, lightTurret, 12, 9), apShell, 20);
    }
    void TearDown() override
    {
        session::stopWatchingGame();
        computer::resetComputer();
        RecordTest::TearDown();
    }

    // The computers play until the battle is over, every turn's start kept.
    void playToTheEnd()
    {
        battle().computerPlayers = 3;
        startProgram();
        starts.push_back(encodeBattle());
        for (long i = 0; i < 100000 && !battleOver(); ++i) {
            const InputSnapshot in = computer::computerTick();
            if (live(in, in.cursorX, in.cursorY).turnPassed)
                starts.push_back(encodeBattle());
        }
        ASSERT_TRUE(battleOver());
        for (const Unit& u : battle().units)
            end.push_back({u.x, u.y, u.destroyed, u.hullSdc, u.ammo[0], u.fuel});
        endTallies.assign(std::begin(battle().armyTallies), std::end(battle().armyTallies));
    }

    struct UnitEnd {
        int32_t x, y;
        bool destroyed;
        float hullSdc;
        int32_t ammo;
        float fuel;
        bool operator==(const UnitEnd&) const = default;
    };
    static std::vector<UnitEnd> unitsNow()
    {
        std::vector<UnitEnd> now;
        for (const Unit& u : battle().units)
            now.push_back({u.x, u.y, u.destroyed, u.hullSdc, u.ammo[0], u.fuel});
        return now;
    }

    session::WatchControls none;
    std::vector<Bytes> starts; // of every turn played, the first included
    std::vector<UnitEnd> end;  // every unit as the battle ended
    std::vector<ArmyTally> endTallies;
    test::TempDir dir;
};

TEST_F(WatchGame, AWatchedBattleStandsAsThePlayedOneTurnForTurn)
{
    playToTheEnd();
    ASSERT_GE(starts.size(), 3u);
    std::string error;
    const std::string emailPath = dir.file("battle.emg"), savePath = dir.file("save.emg");
    ASSERT_TRUE(saveGameFile(emailPath, collectExtraBlocks(), error)) << error;
    ASSERT_TRUE(saveHotSeatGame(savePath, 0, error)) << error;
    const BattleHistory& history = battleHistory();
    EXPECT_EQ(history.turns.size(), starts.size() - 1) << "the finished turns";

    for (const std::string& path : {emailPath, savePath}) {
        SCOPED_TRACE(path);
        resetBattleState();
        ASSERT_TRUE(session::loadWatchedGame(path, error)) << error;
        EXPECT_EQ(encodeBattle(), starts[0]);
        // Turn by turn forth: each turn starts as it did when played.
        session::WatchControls forth = none;
        forth.forth = true;
        forth.pause = true; // and stays there
        session::watchGameStep({}, forth);
        forth.pause = false;
        for (std::size_t k = 1; k < starts.size(); ++k) {
            ASSERT_EQ(session::watchedTurn(), k);
            EXPECT_EQ(encodeBattle(), starts[k]) << "turn " << k;
            session::watchGameStep({}, forth);
        }
        // Past the last turn (kept as far as it went: the battle ended in
        // it), and back turn by turn, past the kept starts.
        EXPECT_EQ(session::watchedTurn(), starts.size());
        session::WatchControls back = none;
        back.back = true;
        for (std::size_t k = starts.size(); k-- > 0;) {
            session::watchGameStep({}, back);
            ASSERT_EQ(session::watchedTurn(), k);
            EXPECT_EQ(encodeBattle(), starts[k]) << "back to turn " << k;
        }
    }

    // Played through tick by tick from the e-mail file (saved at the end, so
    // its last turn is kept as far as it went), the battle ends as it ended.
    ASSERT_TRUE(session::loadWatchedGame(emailPath, error)) << error;
    EXPECT_EQ(session::watchedTurnCount(), starts.size());
    session::WatchControls fast = none;
    fast.fast = true;
    for (long i = 0; i < 100000 && !battleOver(); ++i)
        session::watchGameStep({}, fast);
    for (int i = 0; i < 200; ++i)
        session::watchGameStep({}, fast);
    EXPECT_TRUE(battleOver());
    EXPECT_TRUE(unitsNow() == end);
    EXPECT_EQ(std::vector<ArmyTally>(std::begin(battle().armyTallies), std::end(battle().armyTallies)), endTallies)
        << "the closing screen's figures, counted again from the first turn";
}

TEST_F(WatchGame, TheChosenArmysEyesUntilTheBattleIsOver)
{
    playToTheEnd();
    std::string error;
    const std::string path = dir.file("battle.emg");
    ASSERT_TRUE(saveGameFile(path, collectExtraBlocks(), error)) << error;
    resetBattleState();
    ASSERT_TRUE(session::loadWatchedGame(path, error)) << error;
    EXPECT_EQ(windowView().viewPlayer, 0);
    session::WatchControls tab = none;
    tab.eyes = true;
    session::watchGameStep({}, tab);
    EXPECT_EQ(session::watchEyes(), 1);
    EXPECT_EQ(windowView().viewPlayer, 1);
    bool shownOthers = false;
    for (long i = 0; i < 100000 && !battleOver(); ++i) {
        session::watchGameStep({}, none);
        shownOthers = shownOthers || (!battleOver() && windowView().viewPlayer != 1);
    }
    EXPECT_FALSE(shownOthers) << "South's eyes only while the battle was undecided";
    session::watchGameStep({}, none);
    EXPECT_EQ(windowView().viewPlayer, -1);
    for (const Unit& u : battle().units) {
        if (u.present) {
            EXPECT_TRUE(u.visible && u.identified);
        }
    }
    session::watchGameStep({}, tab);
    EXPECT_EQ(session::watchEyes(), 0);
    EXPECT_EQ(windowView().viewPlayer, -1) << "once over, everyone's";
}

TEST_F(WatchGame, AFileWithoutHistoryOrWithADamagedOneIsRefused)
{
    std::string error;
    const std::string bare = dir.file("bare.emg"), damaged = dir.file("damaged.emg");
    ASSERT_TRUE(saveGameFile(bare, {}, error)) << error;
    ASSERT_TRUE(saveGameFile(damaged, {{BattleHistoryBlock, Bytes{1, 0, 0, 0, 9, 9}}}, error)) << error;
    const struct {
        std::string path;
        std::string says;
    } cases[] = {
        {bare, "holds no battle history to watch"},
        {damaged, "the battle history's opening is damaged"},
        {dir.file("missing.emg"), "not found"},
    };
    for (const auto& c : cases) {
        error.clear();
        EXPECT_FALSE(session::loadWatchedGame(c.path, error)) << c.path;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_FALSE(session::watchingGame());
    }
}

// The server grows a game's history a turn at a time without packing its
// opening again: what it grows reads as the history written whole, and a
// block it cannot read is refused and left as it was.
TEST(BattleHistoryBlock, GrownTurnByTurnItReadsAsWrittenWholeAndDamageIsLeftAlone)
{
    BattleHistory whole;
    whole.opening = Bytes(5000, 7);
    whole.turns = {HistoryTurn{0, 11, {TickRun{40, InputSnapshot{}}}},
                   HistoryTurn{1, 0xfffffff0u, {TickRun{3, InputSnapshot{}}, TickRun{1, InputSnapshot{.keyF9 = true}}}}};
    BattleHistory first = whole;
    first.turns.clear();
    ExtraBlock grown = encodeBattleHistory(first);
    std::string error;
    for (const HistoryTurn& t : whole.turns)
        ASSERT_TRUE(appendToHistoryBlock(grown.data, t, error)) << error;
    EXPECT_EQ(grown.data, encodeBattleHistory(whole).data);
    BattleHistory read;
    ASSERT_TRUE(decodeBattleHistory(grown.data, read, error)) << error;
    ASSERT_EQ(read.turns.size(), 2u);
    EXPECT_EQ(read.turns[1].seed, 0xfffffff0u);

    const Bytes good = encodeBattleHistory(whole).data;
    Bytes otherVersion = good, longCount = good, trailing = good, cut = good;
    otherVersion[0] = 9;
    // version, raw size, packed size, the packed opening, then the count
    putInt32(longCount.data() + 12 + getInt32(good.data() + 8), 3);
    trailing.push_back(0);
    cut.resize(cut.size() - 1);
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {{"another version", otherVersion}, {"more turns than it holds", longCount}, {"bytes after it", trailing},
                 {"cut short", cut}, {"no opening", Bytes{1, 0, 0, 0, 9, 9}}};
    for (const auto& c : cases) {
        Bytes data = c.data;
        error.clear();
        EXPECT_FALSE(appendToHistoryBlock(data, whole.turns[0], error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(data, c.data) << c.name << ": a refused block is left as it was";
    }
}

} // namespace
} // namespace vxm::recordtest
