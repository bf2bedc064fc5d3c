/*
 * Tests saved-game files. writeGameStream packs a battle stream to disk. unpackGameFile unpacks it
 * within a byte limit. readGameSummary reports the round, the current player, the army names and
 * any hot-seat mark, and names the file in its error when it refuses one. The SavedGame fixture
 * fixes three armies, round 12, player 1 and one unit each, so every summary has known values.
 * gameStream appends a turn-record block of hard-to-pack bytes and a hot-seat mark block.
 */
#include "battle/data/savedGame.h"

#include <gtest/gtest.h>

#include "battle/core/emailGame.h"
#include "battle/core/coreFixture.h"
#include "support/tempDir.h"

using namespace vxm;
using namespace vxm::coretest;
using vxm::test::TempDir;

namespace {

class SavedGame : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        battle().lastPlayer = 2;
        battle().armyNames[0] = "North";
        battle().armyNames[1] = "South";
        battle().armyNames[2] = "A name of sixty-three characters, the longest a file can hold!";
        battle().currentPlayer = 1;
        battle().roundNumber = 12;
        field(0, 1, mediumHull, mediumTurret, 5, 5);
        field(1, 1, lightHull, lightTurret, 20, 20);
    }

    // A battle and blocks after it that the packing cannot shorten much, so
    // that both literals and matches of every length appear in the file.
    static Bytes gameStream(const HotSeatMark& mark)
    {
        // A fixed-seed linear congruential generator fills the first 350 bytes of every 700 with
        // its top byte. The other 350 repeat each value of (i / 7) & 0xff seven times.
        Bytes noise(70000);
        uint32_t x = 12345;
        for (std::size_t i = 0; i < noise.size(); ++i) {
            x = x * 1103515245u + 12345u;
            noise[i] = uint8_t(i % 700 < 350 ? x >> 24 : (i / 7) & 0xff);
        }
        return withExtraBlocks(encodeBattle(), {{TurnRecordBlock, noise}, {HotSeatSaveBlock, encodeHotSeatMark(mark)}});
    }
};

// The launcher's own unpacking reads exactly what the battle's packfiles
// wrote, and the summary takes the round, the player and the armies from it.
TEST_F(SavedGame, SummaryOfWhatTheBattleWrote)
{
    TempDir dir;
    // The time value needs more than 32 bits, so the test proves all 64 bits survive the file.
    const Bytes stream = gameStream({"Field.vxt", 0x1'2345'6789LL});
    std::string error;
    ASSERT_TRUE(writeGameStream(dir.file("save.emg"), stream, error)) << error;

    Bytes file, unpacked;
    ASSERT_TRUE(readWholeFile(dir.file("save.emg"), file, error));
    // Despite the noise, packing cuts the stream to under a quarter of its size.
    EXPECT_LT(file.size(), stream.size() / 4);
    ASSERT_TRUE(unpackGameFile(file, unpacked, stream.size(), error)) << error;
    EXPECT_TRUE(unpacked == stream);
    // A limit one byte below the real size has to fail.
    EXPECT_FALSE(unpackGameFile(file, unpacked, stream.size() - 1, error)); // over the limit

    GameSummary s;
    ASSERT_TRUE(readGameSummary(dir.file("save.emg"), s, error)) << error;
    EXPECT_TRUE(s.hotSeat);
    EXPECT_EQ(s.mark.mapName, "Field.vxt");
    EXPECT_EQ(s.mark.savedAt, 0x1'2345'6789LL);
    EXPECT_EQ(s.roundNumber, 12);
    EXPECT_EQ(s.currentPlayer, 1);
    EXPECT_EQ(s.armyNames, (std::vector<std::string>{"North", "South", battle().armyNames[2].str()}));

    // An e-mail game file is listed too, as no hot-seat save.
    ASSERT_TRUE(saveEmailGame(dir.file("email.emg"), error)) << error;
    ASSERT_TRUE(readGameSummary(dir.file("email.emg"), s, error)) << error;
    EXPECT_FALSE(s.hotSeat);
    EXPECT_EQ(s.armyNames.size(), 3u);
}

TEST_F(SavedGame, DamagedFilesAreNamedAndRefused)
{
    TempDir dir;
    const Bytes stream = gameStream({"Field.vxt", 1});
    std::string error;
    ASSERT_TRUE(writeGameStream(dir.file("whole.emg"), stream, error)) << error;
    Bytes packed;
    ASSERT_TRUE(readWholeFile(dir.file("whole.emg"), packed, error));

    // raw puts the four leading bytes of a packed file in front of an unpacked stream. That lets
    // the file past the first check, so the stream's own faults are reached.
    auto raw = [](Bytes s) {
        Bytes f{'s', 'l', 'h', '.'};
        f.insert(f.end(), s.begin(), s.end());
        return f;
    };
    Bytes longer = stream;
    longer.push_back(0);
    Bytes overrun = stream;
    // Offset 4, just after the leading four bytes, holds the first block's size. This value runs
    // far past the data.
    putInt32(&overrun[4], 0x7fff0000); // the first block's size
    Bytes noCounters = withExtraBlocks(Bytes{0, 0, 0, 0}, {});
    Bytes badPlayer = stream;
    // Block 6 (the current player) sits after blocks 1 to 5.
    const std::size_t currentAt = 4 + (8 + 253952) + (8 + 4) + (8 + 1310720) + (8 + 320) + (8 + 4) + 8;
    // The int32 just before the payload is the block number, so this checks the offset arithmetic
    // before the value is changed.
    ASSERT_EQ(getInt32(&badPlayer[currentAt - 4]), 6);
    // Player 5 lies beyond lastPlayer 2, so the summary has to refuse the file.
    putInt32(&badPlayer[currentAt], 5);

    struct Case {
        const char* what;
        Bytes file;
        const char* fault;
    } cases[] = {
        {"empty", {}, "not a packed file"},
        {"not packed", Bytes(500, 'x'), "not a packed file"},
        {"cut short", Bytes(packed.begin(), packed.begin() + packed.size() / 2), "length does not match"},
        {"longer than it says", raw(longer), "length does not match"},
        {"block past the end", raw(overrun), "reaches past the end"},
        {"no battle", raw(noCounters), "holds no battle"},
        {"player beyond the last", raw(badPlayer), "holds no battle"},
    };
    for (const Case& c : cases) {
        dir.write("bad.emg", c.file);
        GameSummary s;
        EXPECT_FALSE(readGameSummary(dir.file("bad.emg"), s, error)) << c.what;
        EXPECT_NE(error.find("saved game bad.emg: "), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.what << ": " << error;
    }
    // After the damaged cases, the good file still reads.
    ASSERT_TRUE(readGameSummary(dir.file("whole.emg"), *std::make_unique<GameSummary>(), error)) << error;
}

// A crafted file may hold a block twice: the list shows what the battle loads.
TEST_F(SavedGame, ABlockGivenTwiceCountsAsInTheBattle)
{
    TempDir dir;
    // Block 5 holds the round. Appending it again with 99 tests which copy the loader keeps and
    // checks that the summary keeps the same one.
    const Bytes stream = withExtraBlocks(encodeBattle(), {{5, {99, 0, 0, 0}}}); // a second round block
    std::string error;
    ASSERT_TRUE(writeGameStream(dir.file("twice.emg"), stream, error)) << error;
    ASSERT_EQ(loadEmailGame(dir.file("twice.emg"), error), EmailLoad::Loaded) << error;
    GameSummary s;
    ASSERT_TRUE(readGameSummary(dir.file("twice.emg"), s, error)) << error;
    EXPECT_EQ(s.roundNumber, battle().roundNumber);
}

TEST(HotSeatMarkBlock, OnlyItsOwnVersionWhole)
{
    const Bytes good = encodeHotSeatMark({"maps/Field.vxt", -5});
    HotSeatMark m;
    ASSERT_TRUE(decodeHotSeatMark(good, m));
    EXPECT_EQ(m.mapName, "maps/Field.vxt");
    EXPECT_EQ(m.savedAt, -5);
    Bytes otherVersion = good;
    // The first int32 is the block's version, and a mark of any other version is refused.
    putInt32(otherVersion.data(), 2);
    EXPECT_FALSE(decodeHotSeatMark(otherVersion, m));
    // Cuts at 0 bytes, inside the version field, and one byte short of the whole are all refused.
    for (std::size_t cut : {std::size_t(0), std::size_t(3), good.size() - 1})
        EXPECT_FALSE(decodeHotSeatMark(Bytes(good.begin(), good.begin() + cut), m)) << cut;
}

} // namespace
