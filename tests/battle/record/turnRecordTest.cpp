/*
 * Tests the turn record, which packs a turn's per-tick input into runs of equal ticks and encodes
 * them. It checks that the tick encoder and the record block decoder refuse damaged bytes with a
 * message naming the fault. On the RecordTest fixture, it checks that a turn's start battle, seed
 * and input play out to the same battle. The Verification tests start a receiving program on files
 * that are untouched, edited, without a record, cut short or marked with an older record version.
 * For each, they check the exact messages said and that the battle is still the file's, ready for
 * South's turn.
 */
#include "battle/simulation/dice.h"
#include "battle/record/turnRecord.h"

#include <climits>

#include "recordFixture.h"

using namespace vxm;
using namespace vxm::recordtest;

namespace {

// Builds a snapshot with only the pointer and the picked cell set; every key and button keeps its
// default.
InputSnapshot tickAt(int mouseX, int mouseY, int cx = 0, int cy = 0)
{
    InputSnapshot t;
    t.mouseX = mouseX;
    t.mouseY = mouseY;
    t.cursorX = cx;
    t.cursorY = cy;
    return t;
}

// Appends the ticks one by one. A tick equal to the one before joins the current run: 1200 idle
// ticks give 1 run, and keys, empty, keys, keys give 3 runs.
TurnRecord recordOf(const std::vector<InputSnapshot>& ticks)
{
    TurnRecord r;
    for (const InputSnapshot& t : ticks)
        r.append(t);
    return r;
}

// Reverses the run merging by repeating each run's tick count times, so expand(recordOf(v).runs)
// equals v.
std::vector<InputSnapshot> expand(const std::vector<TickRun>& runs)
{
    std::vector<InputSnapshot> ticks;
    for (const TickRun& r : runs)
        for (int i = 0; i < r.count; ++i)
            ticks.push_back(r.tick);
    return ticks;
}

TEST(TickCompression, EveryFieldComesBackAndEqualTicksCollapse)
{
    InputSnapshot keys;
    for (int d = 0; d < 10; d += 3)
        keys.digits[d] = true;
    keys.keyS = keys.keyW = keys.keyF9 = true;
    keys.shift = keys.ctrl = keys.alt = true;
    keys.leftButton = keys.rightButton = true;
    keys.mickeyX = -7;
    keys.mickeyY = 300;
    const struct {
        const char* what;
        std::vector<InputSnapshot> ticks;
        std::size_t runs;
    } cases[] = {
        {"nothing", {}, 0},
        {"an idle minute", std::vector<InputSnapshot>(1200, InputSnapshot{}), 1},
        {"every key and button", {keys, InputSnapshot{}, keys, keys}, 3},
        {"the pointer and cell at the ends of their range",
         {tickAt(INT_MIN, INT_MAX, INT_MAX, INT_MIN), tickAt(INT_MAX, INT_MIN, -1, 255), tickAt(0, 0)}, 3},
        {"a pointer sweeping the screen", [] {
             std::vector<InputSnapshot> v;
             for (int i = 0; i < 640; ++i)
                 v.push_back(tickAt(i, 479 - i % 480, i / 5, i / 7));
             return v;
         }(), 640},
    };
    for (const auto& c : cases) {
        const TurnRecord r = recordOf(c.ticks);
        EXPECT_EQ(r.runs.size(), c.runs) << c.what;
        const Bytes bytes = encodeTicks(r.runs);
        std::vector<TickRun> back;
        // decodeTicks is given the expected tick total and fails unless the runs add up to it
        // exactly.
        ASSERT_TRUE(decodeTicks(bytes.data(), bytes.size(), r.tickCount(), back)) << c.what;
        EXPECT_TRUE(expand(back) == c.ticks) << c.what;
    }
    // Collapsed runs and one-field changes keep a turn small.
    EXPECT_LE(encodeTicks(recordOf(cases[1].ticks).runs).size(), 4u);
    EXPECT_LE(encodeTicks(recordOf(cases[4].ticks).runs).size(), 640u * 6);
}

TEST(TickCompression, DamagedInputIsRefused)
{
    // Three ticks in two runs; each case below either cuts their encoding or pairs it with a wrong
    // count.
    TurnRecord r = recordOf({tickAt(5, 5, 1, 1), tickAt(6, 5, 1, 1), tickAt(6, 5, 1, 1)});
    const Bytes good = encodeTicks(r.runs);
    std::vector<TickRun> back;
    const struct {
        const char* what;
        Bytes bytes;
        int64_t ticks;
    } cases[] = {
        {"cut short", Bytes(good.begin(), good.end() - 1), 3},
        {"fewer ticks than the count", good, 4},
        {"more ticks than the count", good, 2},
        {"a run of no ticks", Bytes{0x00, 0x00}, 0},
        {"a mask naming an eighth field", Bytes{0x01, 0x80}, 1},
        {"a varint that never ends", Bytes{0x01, 0x02, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}, 1},
        {"a value beyond 32 bits", Bytes{0x01, 0x02, 0xfe, 0xff, 0xff, 0xff, 0x1f}, 1},
        // Found by the fuzzer: a step this large overflowed the sum before the range check.
        {"a step of 63 bits", Bytes{0x01, 0x02, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}, 1},
        {"a key bit nobody has", Bytes{0x01, 0x01, 0x80, 0x80, 0x20}, 1},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(decodeTicks(c.bytes.data(), c.bytes.size(), c.ticks, back)) << c.what;
}

TEST(TurnRecordBlock, RoundTripsAndRefusesDamage)
{
    // nextSeed and the first turn's player, seed and start all get distinct values, so each is
    // seen to come back; the empty second turn shows that a turn with no ticks survives the round
    // trip.
    TurnRecords records;
    records.nextSeed = 0xdeadbeef;
    records.turns.push_back(recordOf({tickAt(1, 2, 3, 4), tickAt(1, 2, 3, 4)}));
    records.turns.back().player = 3;
    records.turns.back().seed = 77;
    records.turns.back().start = Bytes{9, 8, 7};
    records.turns.push_back(recordOf({}));
    const ExtraBlock block = encodeTurnRecords(records);
    EXPECT_EQ(block.identifier, TurnRecordBlock);
    // The block's data opens with its version as a 32-bit integer.
    EXPECT_EQ(getInt32(block.data.data()), turnRecordVersion);

    TurnRecords back;
    std::string error;
    ASSERT_TRUE(decodeTurnRecords(block.data, back, error)) << error;
    EXPECT_EQ(back.nextSeed, 0xdeadbeefu);
    ASSERT_EQ(back.turns.size(), 2u);
    EXPECT_EQ(back.turns[0].player, 3);
    EXPECT_EQ(back.turns[0].seed, 77u);
    EXPECT_EQ(back.turns[0].start, (Bytes{9, 8, 7}));
    EXPECT_EQ(back.turns[0].tickCount(), 2);

    // The cases below use these offsets in the block: version at 0, turn count at 8, the first
    // turn's player at 12, a start size at 20, the packed start length at 24, and the input length
    // at 32 plus that packed length.
    const std::size_t packed = static_cast<std::size_t>(getInt32(block.data.data() + 24));
    // Returns a copy of the good block with one 32-bit field overwritten.
    auto with = [&](std::size_t at, int32_t v) {
        Bytes b = block.data;
        putInt32(b.data() + at, v);
        return b;
    };
    const struct {
        const char* what;
        Bytes bytes;
        std::string says;
    } cases[] = {
        {"a later version", with(0, turnRecordVersion + 1), "version " + std::to_string(turnRecordVersion + 1)},
        {"no version at all", with(0, 0), "version 0"},
        {"too many turns", with(8, mostRecordedTurns + 1), "count of turns"},
        {"a ninth player", with(12, 8), "player"},
        {"a start longer than the block", with(24, 100000), "damaged start state"},
        {"a start that unpacks to another size", with(20, 4), "damaged start state"},
        {"a start beyond any battle", with(20, largestStartStream + 1), "damaged start state"},
        {"input longer than the block", with(32 + packed, 1000), "damaged input"},
        {"cut short", Bytes(block.data.begin(), block.data.end() - 3), "turn 2"},
        {"bytes left over", [&] { Bytes b = block.data; b.push_back(0); return b; }(), "after its last turn"},
    };
    // back still holds two turns from the good decode, so an empty back.turns shows that a failed
    // decode clears it.
    for (const auto& c : cases) {
        EXPECT_FALSE(decodeTurnRecords(c.bytes, back, error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(back.turns.empty()) << c.what;
    }
}

class Determinism : public RecordTest {};

// The outcome of a turn is its start, its seed and its input (the picked cell
// inside it): the same when played again.
TEST_F(Determinism, SameStartSeedAndInputGiveTheSameBattle)
{
    startProgram();
    // The start battle and the seed are read before the turn is played, so the test can check that
    // the record carries exactly these.
    const Bytes start = turnStartBattle();
    const uint32_t seed = currentTurnSeed();
    northsTurn();
    const Bytes oneFrame = encodeBattle();
    EXPECT_NE(oneFrame, start);
    // The turn fired, so dice were rolled and the seed matters to the outcome.
    EXPECT_LT(unitAt(0, 1).ammo[0], 20) << "the turn fired";
    const TurnRecords records = recordsOf(savedFile());
    ASSERT_EQ(records.turns.size(), 1u);
    EXPECT_EQ(records.turns[0].start, start);
    EXPECT_EQ(records.turns[0].seed, seed);

    std::string decodeError;
    // First replay: reload the start, set the same seed, and play the same input with no hand-over
    // hook and no recording.
    ASSERT_TRUE(decodeBattle(start, "turn start", decodeError)) << decodeError;
    enterTurnStart();
    seedDice(seed);
    setTurnPassedHook(nullptr);
    resetRecording();
    northsTurn();
    enterTurnStart();
    EXPECT_EQ(encodeBattle(), oneFrame);

    TurnReplay replay;
    std::string error;
    // Second replay: TurnReplay steps through the recorded ticks from the record's own start and
    // seed, and must finish on a hand-over.
    ASSERT_TRUE(replay.begin(records.turns[0], error)) << error;
    while (!replay.done())
        replay.step();
    EXPECT_TRUE(replay.endedByHandOver());
    enterTurnStart();
    EXPECT_EQ(encodeBattle(), oneFrame);
}

class Verification : public RecordTest {};

TEST_F(Verification, AnUntouchedFileVerifiesAndTamperingIsReported)
{
    // threeTurns returns North's file after its busy turn; each case below builds its file from
    // it.
    const Bytes file = threeTurns();
    const std::string differs = "The turn of North does not match its record, Sir!";
    const std::string notOurs = "The turn of North does not start from the battle you sent, Sir!";
    const std::string noRecord = "This game file has no turn record; its turns are not checked, Sir!";
    const std::string damaged = "The turn record of this game file is damaged; its turns are not checked, Sir!";

    const struct {
        const char* what;
        std::function<Bytes()> make;
        std::vector<std::string> said;
    } cases[] = {
        {"untouched", [&] { return file; }, {}},
        {"one unit's ammunition", [&] { return editedBattle(file, [] { unitAt(0, 1).ammo[1] += 5; }); }, {differs}},
        {"a cell's terrain", [&] { return editedBattle(file, [] { battle().grid[20][3].terrain = 4; }); }, {differs}},
        {"the start, and the file to match", [&] {
             // More ammunition for North's light tank from the start of the
             // turn on: the replay then agrees with the file, but the start is
             // not one South ever sent.
             TurnRecords records = recordsOf(file);
             std::string error;
             decodeBattle(records.turns[0].start, "start", error);
             unitAt(0, 2).ammo[0] = 99;
             records.turns[0].start = encodeBattle();
             decodeBattle(file, "turn.emg", error);
             unitAt(0, 2).ammo[0] = 99;
             return encodeGameFile({encodeTurnRecords(records)});
         }, {notOurs}},
        {"the record removed", [&] {
             std::string error;
             decodeBattle(file, "turn.emg", error);
             // Encoding with no extra blocks keeps the file's battle and drops the record.
             return encodeGameFile({});
         }, {noRecord}},
        {"the record cut short", [&] {
             std::string error;
             decodeBattle(file, "turn.emg", error);
             ExtraBlock record = *findExtraBlock(loadedExtraBlocks(), TurnRecordBlock);
             // Halving the record's data leaves a block that is refused as damaged.
             record.data.resize(record.data.size() / 2);
             return encodeGameFile({record});
         }, {damaged}},
    };
    for (const auto& c : cases) {
        const Bytes sent = c.make();
        // The expected battle is worked out before startProgram overwrites the global state.
        const Bytes sentBattle = battleOf(sent);
        // The messages said must match exactly: one for each tampered case, none for the untouched
        // file.
        EXPECT_EQ(startProgram(&sent), c.said) << c.what;
        // The battle is the file's, ready for South's turn, whatever was found.
        EXPECT_EQ(encodeBattle(), sentBattle) << c.what;
        EXPECT_EQ(battle().currentPlayer, 1) << c.what;
        EXPECT_EQ(battle().phase, MovementPhase) << c.what;
        EXPECT_FALSE(battle().outlets->quitRequested) << c.what;
    }
}

// The seed of a turn comes with the file: starting again on the same file
// rolls the same dice for the same orders.
TEST_F(Verification, ATurnPlayedTwiceFromOneFileRollsTheSameDice)
{
    // Two quiet turns give North a file from South; both runs below start on that same file.
    startProgram();
    quietTurn();
    const Bytes toSouth = savedFile();
    startProgram(&toSouth);
    quietTurn();
    const Bytes toNorth = savedFile();
    Bytes outcomes[2];
    for (Bytes& outcome : outcomes) {
        startProgram(&toNorth);
        northsTurn();
        outcome = encodeBattle();
    }
    EXPECT_EQ(outcomes[0], outcomes[1]);
    // The file's nextSeed is the seed that North's turn rolls with, as North's own record shows.
    EXPECT_EQ(recordsOf(toNorth).nextSeed, recordsOf(savedFile()).turns.back().seed);
}

// A hot-seat save was written at this desk and is read at it: it takes its
// dice and turns from the file and has nothing to hold them against.
TEST_F(Verification, AResumedHotSeatGameKeepsItsDiceAndChecksNothing)
{
    const Bytes file = threeTurns();
    std::string error;
    decodeBattle(file, "turn.emg", error);
    // This edit is reported for a received file; with received false, nothing is said.
    unitAt(0, 1).ammo[1] += 5;
    const Bytes edited = encodeGameFile(loadedExtraBlocks());
    EXPECT_TRUE(startProgram(&edited, false).empty());
    EXPECT_EQ(currentTurnSeed(), recordsOf(file).nextSeed);
    // The record's one turn is still read, though not checked.
    EXPECT_EQ(receivedTurns().size(), 1u);
    decodeBattle(file, "turn.emg", error);
    // A resumed file with no record is also taken without a message.
    const Bytes unrecorded = encodeGameFile({});
    EXPECT_TRUE(startProgram(&unrecorded, false).empty());
}

// A record rolled with the dice of an older build cannot be played again
// here: it is said once, nothing is reported as tampered, and the seed it
// hands on is still the one this turn rolls with.
TEST_F(Verification, ARecordOfTheOlderVersionIsNotCheckedAndSaysSo)
{
    startProgram();
    northsTurn();
    const Bytes file = savedFile();
    std::string error;
    ASSERT_TRUE(decodeBattle(file, "turn.emg", error)) << error;
    std::vector<ExtraBlock> blocks = loadedExtraBlocks();
    for (ExtraBlock& b : blocks)
        if (b.identifier == TurnRecordBlock)
            putInt32(b.data.data(), firstTurnRecordVersion);
    const Bytes older = encodeGameFile(blocks);
    EXPECT_EQ(startProgram(&older),
              std::vector<std::string>{"This game file was recorded by an older version; its turns are not checked, Sir!"});
    EXPECT_EQ(currentTurnSeed(), recordsOf(file).nextSeed);
    // No turns are taken as received from a record of the older version.
    EXPECT_TRUE(receivedTurns().empty());
    quietTurn();
    EXPECT_EQ(recordsOf(savedFile()).version, turnRecordVersion);
    EXPECT_TRUE(recordsOf(savedFile()).turns.size() == 1u) << "only the turn played here is handed on";
}

// A receiver needs the turns since its own last one, and only those.
TEST_F(Verification, TheFileCarriesTheTurnsSinceTheReceiversLast)
{
    // The two quiet turns are North's and South's, then North plays its busy turn in the same
    // program; the file to South must carry only that last turn.
    startProgram();
    quietTurn();
    quietTurn();
    northsTurn();
    const TurnRecords toSouth = recordsOf(savedFile());
    ASSERT_EQ(toSouth.turns.size(), 1u);
    EXPECT_EQ(toSouth.turns[0].player, 0);
    // More than 100 ticks shows this is the busy turn; a quiet turn has only a handful of ticks.
    EXPECT_GT(toSouth.turns[0].tickCount(), 100);
    quietTurn();
    const TurnRecords toNorth = recordsOf(savedFile());
    ASSERT_EQ(toNorth.turns.size(), 1u);
    EXPECT_EQ(toNorth.turns[0].player, 1);
}

} // namespace
