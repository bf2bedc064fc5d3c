/*
 * Tests the e-mail game format. encodeBattle turns the program-wide battle into a stream: a 4-byte
 * total length, then blocks that each carry an int32 size and an int32 identifier before their
 * data. decodeBattle, saveEmailGame and loadEmailGame bring the battle back. fillBattle gives
 * nearly every field a value of its own, and withBlock rebuilds a stream with one block swapped,
 * so the tests can check record offsets, a lossless round trip and the exact message for each kind
 * of damage. A refused stream must leave the battle as it was. Extra blocks from registered
 * sources, and unknown blocks, follow the battle's own blocks and come back through
 * loadedExtraBlocks.
 */
#include "battle/core/emailGame.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include "battle/state/battleState.h"
#include "battle/core/log.h"
#include "support/tempDir.h"

using namespace vxm;
using vxm::test::TempDir;

namespace {

// Byte 0 holds the total length and bytes 4..11 hold block 1's header, so unit records start 12
// bytes in. A record's entry index is slot * 8 + player; for example, player 1 in slot 2 is entry
// 17.
constexpr std::size_t unitsAt = 4 + 8; // data of block 1 in the stream
// Block 1's data is 253952 bytes long. After it come block 2's header, its 4 data bytes (the last
// player, as the 'last player' case shows) and block 3's header, so gridAt is where the cell
// records begin. A cell's entry index is x * 256 + y.
constexpr std::size_t gridAt = unitsAt + 253952 + 8 + 4 + 8;

// A battle in which every field holds a value of its own, so that a field
// written to the wrong place or not at all cannot go unnoticed.
void fillBattle()
{
    // Players above lastPlayer 2 are never touched below, so their units keep the reset, absent
    // form that the absent-unit test relies on.
    resetBattleState();
    battle().mapWidth = 40;
    battle().mapHeight = 30;
    battle().lastPlayer = 2;
    battle().currentPlayer = 1;
    battle().roundNumber = 7;
    battle().gameDir = "Mods/Winter";
    battle().armyNames[0] = "North";
    battle().armyNames[1] = "South";
    // The name is 63 characters plus its terminator, and the round trip checks that it comes back
    // whole.
    battle().armyNames[2] = std::string(63, 'e');
    for (int d = 0; d < hotkeyCount; ++d)
        for (int p = 0; p < playerCount; ++p)
            battle().hotkeys[d][p] = d * 10 + p - 5;
    // The whole gridSize square is filled, not just the 40 x 30 map, so the test on cells beyond
    // the map can show that they load empty.
    for (int x = 0; x < gridSize; ++x)
        for (int y = 0; y < gridSize; ++y) {
            battle().grid[x][y].terrain = (x + y) % 5;
            battle().grid[x][y].smoke = (x * y) % 7 == 0;
            battle().grid[x][y].smokeUntil = x - y;
            // (x + 2y) % 9 - 1 ranges over -1..7; for cell 39, 29 it is 97 % 9 - 1 = 6.
            battle().grid[x][y].unitPlayer = (x + 2 * y) % 9 - 1; // stale players on empty cells
        }
    for (int p = 0; p <= battle().lastPlayer; ++p)
        for (int s = 0; s < 20; ++s) {
            Unit& u = unitAt(p, s);
            // f = p * 100 + s keeps each unit's floats apart: player 1, slot 1 gets 101, so its
            // hullArmour[2] is {103, 99}, the 103 that the 'armour' case reports.
            float f = float(p * 100 + s);
            u.hullType = s % hullTypeCount;
            u.turretType = s % turretTypeCount;
            // Unit s of player p stands at (s, 3p): player 1, slot 1 is at (1, 3), which the
            // off-map and 'unit elsewhere' cases rely on.
            u.x = s;
            u.y = p * 3;
            u.heading = s % 4;
            u.turretAngle = f + 0.25f;
            for (int i = 0; i < 6; ++i) {
                u.hullArmour[i] = {f + i, f - i};
                u.turretArmour[i] = {f * 2 + i, -f - i};
            }
            u.hullSdc = f / 3;
            u.turretSdc = f / 5;
            u.destroyed = s % 3 == 0;
            u.stepProgress = 0.5f;
            u.moveUsed = f / 7;
            u.moving = s % 2 == 0;
            // Slots 0, 4, 8, … stay unplaced, so no cell points at them.
            u.placed = s % 4 != 0;
            u.present = true;
            u.visible = s % 5 == 0;
            u.identified = s % 6 == 0;
            u.fuel = f * 1.5f;
            u.ammo[0] = s;
            u.ammo[1] = -s;
            u.ammoMax[0] = 100 + s;
            u.ammoMax[1] = 200 + s;
            u.shellType[0] = s % shellTypeCount;
            u.shellType[1] = s % 2 ? -1 : 2;
            u.shellSlot = s % 2;
            std::snprintf(u.name, sizeof u.name, "Unit %d of %d", s, p);
            u.hasActed = s % 7 == 0;
            // Only placed units are written into the grid; this overwrites the stale player on
            // that cell, so the cell names its unit back.
            if (u.placed) {
                battle().grid[u.x][u.y].unitSlot = s;
                battle().grid[u.x][u.y].unitPlayer = p;
            }
        }
}

// The same stream with one block's data replaced.
Bytes withBlock(const Bytes& stream, int32_t id, const Bytes& data)
{
    // Four bytes are kept for the total length, which is filled in at the end once the new size is
    // known.
    Bytes out(4);
    // Each block is 8 header bytes plus size bytes of data, so the walk steps from header to
    // header starting at byte 4.
    for (std::size_t at = 4; at < stream.size();) {
        int32_t size = getInt32(&stream[at]);
        int32_t blockId = getInt32(&stream[at + 4]);
        Bytes header(8);
        const bool replace = blockId == id;
        // The replaced block keeps its identifier and its place but takes the new data's length.
        putInt32(&header[0], replace ? int32_t(data.size()) : size);
        putInt32(&header[4], blockId);
        out.insert(out.end(), header.begin(), header.end());
        if (replace)
            out.insert(out.end(), data.begin(), data.end());
        else
            out.insert(out.end(), stream.begin() + long(at + 8), stream.begin() + long(at + 8 + size));
        at += 8 + std::size_t(size);
    }
    putInt32(&out[0], int32_t(out.size()));
    return out;
}

} // namespace

TEST(EmailGame, StreamLengthAndBlockOrder)
{
    resetBattleState();
    battle().lastPlayer = 1;
    battle().armyNames[0] = "North";
    battle().armyNames[1] = "South";
    Bytes stream = encodeBattle();
    // The length field at byte 0 counts the whole stream, its own 4 bytes included.
    ASSERT_EQ(stream.size(), 1565171u);
    EXPECT_EQ(getInt32(&stream[0]), 1565171);

    std::vector<int32_t> order;
    for (std::size_t at = 4; at < stream.size(); at += 8 + std::size_t(getInt32(&stream[at])))
        order.push_back(getInt32(&stream[at + 4]));
    // Blocks 1..9 come first and the 100-range blocks follow in falling order, so block 100 ends
    // the stream; the 'unterminated name' case relies on that.
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 107, 106, 105, 104, 103, 102, 101, 100}));
}

TEST(EmailGame, RecordLayout)
{
    fillBattle();
    Bytes stream = encodeBattle();
    const uint8_t* unit = &stream[unitsAt + (2 * 8 + 1) * unitRecordSize]; // player 1, slot 2
    const Unit& u = unitAt(1, 2);
    // In a record, hull is at 0, x at 8, y at 12 and turret angle at 20; hull armour pairs start
    // at 24 and turret armour pairs at 76, 8 bytes each, and the second float of a pair is ac.
    EXPECT_EQ(getInt32(unit + 0), u.hullType);
    EXPECT_EQ(getInt32(unit + 12), u.y);
    EXPECT_EQ(getFloat(unit + 20), u.turretAngle);
    EXPECT_EQ(getFloat(unit + 24 + 8 * 5 + 4), u.hullArmour[5].ac);
    EXPECT_EQ(getFloat(unit + 76 + 8 * 2), u.turretArmour[2].sdc);
    EXPECT_EQ(getFloat(unit + 124), u.turretSdc);
    // Byte 142 is 1 here, while the absent-unit test finds it 0 in an absent record.
    EXPECT_EQ(unit[142], 1);
    EXPECT_EQ(getFloat(unit + 148), u.fuel);
    EXPECT_EQ(getInt32(unit + 176), u.shellSlot);
    EXPECT_STREQ(reinterpret_cast<const char*>(unit + 180), "Unit 2 of 1");
    EXPECT_EQ(unit[129] | unit[130] | unit[131] | unit[145] | unit[245], 0); // unused bytes are zero

    // A cell record holds terrain at 0, unit slot at 4, unit player at 8, the smoke flag in byte
    // 12 and smokeUntil at 16.
    const uint8_t* cell = &stream[gridAt + (3 * 256 + 5) * cellRecordSize];
    EXPECT_EQ(getInt32(cell + 0), battle().grid[3][5].terrain);
    EXPECT_EQ(getInt32(cell + 8), battle().grid[3][5].unitPlayer);
    EXPECT_EQ(cell[12], battle().grid[3][5].smoke ? 1 : 0);
    EXPECT_EQ(getInt32(cell + 16), battle().grid[3][5].smokeUntil);
}

TEST(EmailGame, SaveAndLoadRestoreEveryField)
{
    TempDir dir;
    // The log goes into the temporary directory so that its text can be compared at the end.
    logCreate(dir.file("LogFile.txt"));
    fillBattle();
    Bytes before = encodeBattle();
    std::string path = dir.file("turn.emg"), error;
    ASSERT_TRUE(saveEmailGame(path, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // Resetting first makes the load the only source of the fields compared next.
    resetBattleState();
    ASSERT_EQ(loadEmailGame(path, error), EmailLoad::Loaded) << error;
    // Comparing the re-encoded stream checks every field at once, because fillBattle gives each
    // one its own value.
    EXPECT_EQ(encodeBattle(), before);
    EXPECT_EQ(battle().gameDir, "Mods/Winter");
    EXPECT_EQ(battle().armyNames[2].str(), std::string(63, 'e'));
    EXPECT_EQ(battle().currentPlayer, 1);
    // Loading logs each block identifier, followed by '...', in file order.
    EXPECT_EQ(test::readText(dir.file("LogFile.txt")),
              "Log file started\n1...2...3...4...5...6...7...8...9...107...106...105...104...103...102...101...100...");
}

TEST(EmailGame, MissingFileLoadsNothing)
{
    fillBattle();
    std::string error;
    EXPECT_EQ(loadEmailGame("/nonexistent/turn.emg", error), EmailLoad::NoFile);
    // A missing file leaves fillBattle's width of 40 in place.
    EXPECT_EQ(battle().mapWidth, 40);
}

TEST(EmailGame, DamagedStreamsChangeNothing)
{
    fillBattle();
    const Bytes good = encodeBattle();
    auto edited = [&](const std::function<void(Bytes&)>& edit) {
        Bytes b = good;
        edit(b);
        return b;
    };
    // Gives the byte position of a field at offset within unit record entry, counted from the
    // start of the stream.
    auto unitField = [](int entry, int offset) { return unitsAt + std::size_t(entry) * unitRecordSize + offset; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Bytes stream;
        std::string error;
    };
    // For example, bytes {1, 1, 0, 0} in block 7 read little-endian as 257, one past the largest
    // map side. Entry 9 is player 1, slot 1, which stands at (1, 3).
    const Case cases[] = {
        {"truncated", Bytes(good.begin(), good.begin() + 1000),
         "it says it is " + std::to_string(good.size()) + " bytes long but holds 1000"},
        {"tiny", Bytes{1, 0}, "it is too short to hold its length"},
        {"block past the end", edited([](Bytes& b) { putInt32(&b[4], 0x7fffffff); }),
         "a block reaches past the end of the file"},
        {"missing block", edited([](Bytes& b) { putInt32(&b[8], 55); }), "block 1 is missing"},
        {"wrong size", withBlock(good, 2, Bytes(8, 0)), "block 2 holds 8 bytes instead of 4"},
        {"hull out of range", edited([&](Bytes& b) { putInt32(&b[unitField(9, 0)], 9); }),
         "unit of player 1 in slot 1 names hull 9, the catalogue has 9"},
        {"shell out of range", edited([&](Bytes& b) { putInt32(&b[unitField(9, 172)], -2); }),
         "unit of player 1 in slot 1 names shell -2, the catalogue has 6"},
        {"shell slot", edited([&](Bytes& b) { putInt32(&b[unitField(9, 176)], 2); }),
         "unit of player 1 in slot 1 uses shell slot 2"},
        // Floats that play never makes; resupply and the path window would
        // turn fuel and moveUsed into integers that overflow.
        {"fuel not a number", edited([&](Bytes& b) { putFloat(&b[unitField(9, 148)], nan); }),
         "unit of player 1 in slot 1 holds fuel nan"},
        {"endless moveUsed", edited([&](Bytes& b) { putFloat(&b[unitField(9, 136)], -inf); }),
         "unit of player 1 in slot 1 holds moveUsed -inf"},
        {"fuel far beyond play", edited([&](Bytes& b) { putFloat(&b[unitField(9, 148)], 1e30f); }),
         "unit of player 1 in slot 1 holds fuel 1e+30, beyond anything play makes"},
        {"moveUsed past any integer", edited([&](Bytes& b) { putFloat(&b[unitField(9, 136)], -3e9f); }),
         "unit of player 1 in slot 1 holds moveUsed -3e+09, beyond anything play makes"},
        {"step under way forever", edited([&](Bytes& b) { putFloat(&b[unitField(9, 132)], nan); }),
         "unit of player 1 in slot 1 holds stepProgress nan"},
        {"armour not a number", edited([&](Bytes& b) { putFloat(&b[unitField(9, 24 + 2 * 8 + 4)], nan); }),
         "unit of player 1 in slot 1 holds armour 103 / nan"},
        {"placed off the map", edited([&](Bytes& b) { putInt32(&b[unitField(9, 8)], 40); }),
         "unit of player 1 in slot 1 stands at 40, 3, off the map"},
        {"cell names no player", edited([&](Bytes& b) {
             // Cell 39, 29 is the last cell of the 40 x 30 map; slot 5 at +4 and player 38 at +8
             // name no unit that exists.
             putInt32(&b[gridAt + (39 * 256 + 29) * 20 + 4], 5);
             putInt32(&b[gridAt + (39 * 256 + 29) * 20 + 8], 38);
         }),
         "cell 39, 29 names slot 5 of player 38"},
        {"cell names an empty slot", edited([&](Bytes& b) { putInt32(&b[gridAt + (39 * 256 + 29) * 20 + 4], 5); }),
         "cell 39, 29 names a unit that does not stand there"},
        {"cell names a unit elsewhere", edited([&](Bytes& b) {
             // Slot 1 of player 1 exists but stands at (1, 3), not here.
             putInt32(&b[gridAt + (39 * 256 + 29) * 20 + 4], 1);
             putInt32(&b[gridAt + (39 * 256 + 29) * 20 + 8], 1);
         }),
         "cell 39, 29 names a unit that does not stand there"},
        {"last player", withBlock(good, 2, Bytes{8, 0, 0, 0}), "the last player is 8"},
        {"current player", withBlock(good, 6, Bytes{3, 0, 0, 0}), "the current player is 3 of 0..2"},
        {"map size", withBlock(good, 7, Bytes{1, 1, 0, 0}), "the map size 257 x 30 is outside 1..256"},
        {"long army name", withBlock(good, 103, Bytes(65, 'n')), "block 103 holds an unterminated or too long name"},
        {"unterminated name", edited([&](Bytes& b) { b[b.size() - 1] = 'x'; }),
         "block 100 holds an unterminated or too long name"},
    };
    // Each case starts from a fresh fillBattle and a width of 77 that the good stream does not
    // hold. A refused decode must leave that width and the unit names unchanged, so nothing may be
    // written before the whole stream passes its checks.
    for (const Case& c : cases) {
        fillBattle();
        battle().mapWidth = 77;
        std::string error;
        EXPECT_FALSE(decodeBattle(c.stream, "t.emg", error)) << c.what;
        EXPECT_EQ(error, std::string("e-mail game file t.emg: ") + c.error) << c.what;
        EXPECT_EQ(battle().mapWidth, 77) << c.what;
        EXPECT_STREQ(unitAt(1, 1).name, "Unit 1 of 1") << c.what;
    }
}

// What the battle never uses, an absent unit's record and a cell beyond the
// map, is not read: whatever a file holds there loads as the empty form and
// is saved so, and cannot make a file be refused; the same bytes on the map
// still are.
TEST(EmailGame, AbsentUnitsAndCellsBeyondTheMapLoadEmpty)
{
    fillBattle(); // 40 x 30, every cell of the grid filled
    Bytes stream = encodeBattle();
    // Entry 7 * 8 + 6 is player 6, slot 7; that is above lastPlayer 2, so fillBattle left it
    // absent.
    const std::size_t absent = unitsAt + std::size_t(7 * 8 + 6) * unitRecordSize; // player 6, slot 7
    ASSERT_EQ(stream[absent + 142], 0);
    // Junk fills the 142 bytes before offset 142, while byte 142, checked to be 0 just above, is
    // left as it is.
    std::memset(&stream[absent], 0x5a, 142);
    auto cellAt = [](int x, int y) { return gridAt + (std::size_t(x) * 256 + y) * cellRecordSize; };
    // (40, 0) and (3, 30) lie just past the map's width and height, and (255, 255) is the grid's
    // far corner.
    for (auto [x, y] : {std::pair{40, 0}, {3, 30}, {255, 255}}) {
        putInt32(&stream[cellAt(x, y)], 4);
        putInt32(&stream[cellAt(x, y) + 4], 77); // a slot no unit has
        stream[cellAt(x, y) + 12] = 1;
    }

    std::string error;
    ASSERT_TRUE(decodeBattle(stream, "t.emg", error)) << error;
    const Unit& u = unitAt(6, 7);
    EXPECT_EQ(u.hullType, 0);
    EXPECT_FALSE(u.present);
    EXPECT_STREQ(u.name, "");
    // (100, 3) still holds fillBattle's values rather than junk, and it too must read empty.
    for (auto [x, y] : {std::pair{40, 0}, {3, 30}, {255, 255}, {100, 3}}) {
        EXPECT_EQ(battle().grid[x][y].terrain, 0) << x << ", " << y;
        EXPECT_EQ(battle().grid[x][y].unitSlot, -1) << x << ", " << y;
        EXPECT_EQ(battle().grid[x][y].unitPlayer, -1) << x << ", " << y;
        EXPECT_FALSE(battle().grid[x][y].smoke) << x << ", " << y;
        EXPECT_EQ(battle().grid[x][y].smokeUntil, 0) << x << ", " << y;
    }
    EXPECT_EQ(battle().grid[39][29].terrain, (39 + 29) % 5); // the map's last cell is the file's
    EXPECT_STREQ(unitAt(1, 2).name, "Unit 2 of 1");

    const Bytes saved = encodeBattle();
    // This is how an empty cell is saved: terrain 0, slot and player -1 as 0xff bytes, no smoke
    // and smokeUntil 0.
    const uint8_t emptyCell[cellRecordSize] = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                               0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&saved[cellAt(40, 0)], emptyCell, cellRecordSize), 0);
    EXPECT_EQ(std::memcmp(&saved[cellAt(255, 255)], emptyCell, cellRecordSize), 0);
    EXPECT_EQ(Bytes(saved.begin() + long(absent), saved.begin() + long(absent + unitRecordSize)), Bytes(unitRecordSize, 0));
    // The cleaned stream decodes again and re-encodes byte for byte.
    ASSERT_TRUE(decodeBattle(saved, "again.emg", error)) << error;
    EXPECT_EQ(encodeBattle(), saved);
}

TEST(EmailGame, UnknownBlocksAreSkipped)
{
    fillBattle();
    Bytes stream = encodeBattle();
    // The block has size 3, identifier 42 (which is not in the battle's block list) and three data
    // bytes; the length at byte 0 is then corrected, so only the unknown block is new.
    const uint8_t extra[] = {3, 0, 0, 0, 42, 0, 0, 0, 'a', 'b', 'c'};
    stream.insert(stream.end(), std::begin(extra), std::end(extra));
    putInt32(stream.data(), int32_t(stream.size()));
    std::string error;
    EXPECT_TRUE(decodeBattle(stream, "t.emg", error)) << error;
}

// A file made of a few hundred thousand empty blocks (each only eight bytes)
// must load as quickly as any other and leave a log of sensible size.
TEST(EmailGame, AFileOfCountlessEmptyBlocksLoadsAndLogsLittle)
{
    TempDir dir;
    logCreate(dir.file("LogFile.txt"));
    fillBattle();
    const Bytes battle = encodeBattle();
    constexpr int32_t empties = 300000;
    Bytes stream = battle;
    for (int32_t i = 0; i < empties; ++i) {
        const uint8_t header[8] = {0, 0, 0, 0, 0x2c, 0x01, 0, 0}; // size 0, identifier 300
        stream.insert(stream.end(), std::begin(header), std::end(header));
    }
    putInt32(stream.data(), int32_t(stream.size()));
    std::string error;
    ASSERT_TRUE(decodeBattle(stream, "t.emg", error)) << error;
    EXPECT_EQ(encodeBattle(), battle);
    // Every skipped header is still kept as an extra block, one for each.
    EXPECT_EQ(loadedExtraBlocks().size(), std::size_t(empties));
    // The log must stay small however many blocks there are; 4096 bytes is far below one line per
    // block.
    EXPECT_LT(test::readText(dir.file("LogFile.txt")).size(), 4096u);
}

TEST(EmailGame, DamagedFilesAreLeftAlone)
{
    TempDir dir;
    fillBattle();
    std::string error;
    std::string packed = dir.file("good.emg");
    ASSERT_TRUE(saveEmailGame(packed, error));
    Bytes whole;
    // These are the raw bytes of a good saved file; half of them form the 'cut packed file' case.
    ASSERT_TRUE(readWholeFile(packed, whole, error));

    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"plain bytes", Bytes(100, 7)},
        {"cut packed file", Bytes(whole.begin(), whole.begin() + long(whole.size() / 2))},
        {"empty", Bytes{}},
    };
    for (const Case& c : cases) {
        std::string path = dir.write("bad.emg", c.bytes);
        battle().mapWidth = 77;
        EXPECT_EQ(loadEmailGame(path, error), EmailLoad::Damaged) << c.what;
        // rfind(prefix, 0) == 0 checks that the error begins with the file's prefix.
        EXPECT_EQ(error.rfind("e-mail game file " + path + ": ", 0), 0u) << error;
        EXPECT_EQ(battle().mapWidth, 77) << c.what;
        Bytes after;
        ASSERT_TRUE(readWholeFile(path, after, error));
        // A file that fails to load is neither rewritten nor removed.
        EXPECT_EQ(after, c.bytes) << c.what;
    }
}

TEST(EmailGame, FailedSaveKeepsThePreviousFile)
{
    TempDir dir;
    fillBattle();
    std::string path = dir.file("turn.emg"), error;
    ASSERT_TRUE(saveEmailGame(path, error));
    Bytes before;
    ASSERT_TRUE(readWholeFile(path, before, error));

    std::filesystem::create_directory(path + ".tmp"); // the temporary file cannot be created
    // The battle is changed, and this change must not reach the file.
    battle().mapWidth = 50;
    EXPECT_FALSE(saveEmailGame(path, error));
    EXPECT_NE(error.find(path), std::string::npos);
    Bytes after;
    ASSERT_TRUE(readWholeFile(path, after, error));
    EXPECT_EQ(after, before);

    // A path whose directory does not exist also fails to save.
    EXPECT_FALSE(saveEmailGame(dir.file("no/such/dir/turn.emg"), error));
}

TEST(EmailGame, ExtraBlocksFollowTheBattleAndComeBack)
{
    fillBattle();
    const Bytes battle = encodeBattle();
    const std::vector<ExtraBlock> extras = {{ComputerPlayersBlock, {1, 0, 0, 0, 0b110, 0, 0, 0}},
                                            {TurnRecordBlock, {}},
                                            {999, Bytes(70000, 7)}};
    // Sources are registered program-wide, so clearing them first keeps out any registered before
    // this test.
    clearExtraBlockSources();
    addExtraBlockSource([&](std::vector<ExtraBlock>& out) { out.push_back(extras[0]); });
    // Sources are called in registration order, each appending to the same list, so the loaded
    // extras come back in the order listed.
    addExtraBlockSource([&](std::vector<ExtraBlock>& out) { out.insert(out.end(), extras.begin() + 1, extras.end()); });

    // The battle's own blocks are untouched, byte for byte, and come first.
    const Bytes file = encodeGameFile(collectExtraBlocks());
    ASSERT_GT(file.size(), battle.size());
    EXPECT_EQ(getInt32(file.data()), int32_t(file.size()));
    // Every byte after the length field matches the battle's own stream, so extras are only
    // appended after it.
    EXPECT_TRUE(std::equal(battle.begin() + 4, battle.end(), file.begin() + 4));

    TempDir dir;
    const std::string path = dir.file("extras.emg");
    std::string error;
    ASSERT_TRUE(saveEmailGame(path, error)) << error;
    // Clearing the sources before loading shows that the extras come from the file, not from the
    // sources.
    clearExtraBlockSources();
    resetBattleState();
    ASSERT_EQ(loadEmailGame(path, error), EmailLoad::Loaded) << error;
    ASSERT_EQ(loadedExtraBlocks().size(), extras.size());
    for (std::size_t i = 0; i < extras.size(); ++i) {
        EXPECT_EQ(loadedExtraBlocks()[i].identifier, extras[i].identifier);
        EXPECT_EQ(loadedExtraBlocks()[i].data, extras[i].data);
    }
    EXPECT_EQ(encodeBattle(), battle); // what a reader without extras sees

    // A damaged stream leaves no extras of an earlier file behind.
    Bytes broken = file;
    // Dropping the last byte makes the stream shorter than its length field says.
    broken.resize(broken.size() - 1);
    EXPECT_FALSE(decodeBattle(broken, "t.emg", error));
    EXPECT_TRUE(loadedExtraBlocks().empty());
}
