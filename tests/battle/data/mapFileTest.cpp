/*
 * Tests encodeMap and decodeMap. The format is two int32 values for width and height, then one
 * int32 code for each cell, stored column by column. The tests cover the 1..256 size range and
 * short files under the two ShortMap modes. mapBytes builds raw input with any header and any
 * number of cell codes, so damaged files can be made by hand.
 */
#include "battle/data/mapFile.h"

#include <gtest/gtest.h>

using namespace vxm;

namespace {

// The cell codes cycle 0, 1, 2, 3, 4, so the tests can predict which value lands in each written
// cell.
Bytes mapBytes(int32_t w, int32_t h, std::size_t cellsWritten)
{
    ByteWriter out;
    out.int32(w);
    out.int32(h);
    for (std::size_t i = 0; i < cellsWritten; ++i)
        out.int32(static_cast<int32_t>(i % 5));
    return out.data();
}

} // namespace

TEST(MapFile, LayoutIsColumnByColumn)
{
    MapData map(100, 70);
    map.at(0, 1) = Road;
    map.at(1, 0) = Wall;
    Bytes bytes = encodeMap(map);
    ASSERT_EQ(bytes.size(), 8u + 4u * 100 * 70);
    // Byte 8 + 4 holds the second code. A column of height 70 comes first, so that code is cell
    // (0, 1).
    EXPECT_EQ(getInt32(&bytes[8 + 4]), Road);  // second code is cell (0, 1)
    // Cell (1, 0) follows the 70 cells of column 0, so it is code index 70, at byte 8 + 4 * 70 =
    // 288.
    EXPECT_EQ(getInt32(&bytes[288]), Wall);    // cell (1, 0) is the 71st code
    // For a 64 x 64 map: 8 + 4 * 4096 = 16392 bytes.
    EXPECT_EQ(encodeMap(MapData(64, 64)).size(), 16392u);

    MapData back;
    std::string error;
    ASSERT_TRUE(decodeMap(bytes, "m.vxt", ShortMap::Refuse, back, error)) << error;
    EXPECT_EQ(back.cells, map.cells);
}

TEST(MapFile, DamagedInput)
{
    struct Case {
        const char* what;
        Bytes bytes;
        ShortMap mode;
        bool ok;
        const char* error;
    };
    // Width and height must both lie in 1..256. A file that stops early is refused in Refuse mode
    // and accepted in KeepGrass mode with an empty error.
    const Case cases[] = {
        {"empty", {}, ShortMap::KeepGrass, false, "map file m.vxt: too short to hold its width and height"},
        {"zero width", mapBytes(0, 10, 0), ShortMap::KeepGrass, false, "map file m.vxt: size 0 x 10 is outside 1..256"},
        {"oversized", mapBytes(257, 64, 0), ShortMap::KeepGrass, false, "map file m.vxt: size 257 x 64 is outside 1..256"},
        {"negative", mapBytes(64, -1, 0), ShortMap::KeepGrass, false, "map file m.vxt: size 64 x -1 is outside 1..256"},
        {"short, tool", mapBytes(4, 4, 10), ShortMap::Refuse, false, "map file m.vxt: holds 10 of its 16 cells"},
        {"short, battle", mapBytes(4, 4, 10), ShortMap::KeepGrass, true, ""},
    };
    for (const Case& c : cases) {
        MapData map;
        std::string error;
        EXPECT_EQ(decodeMap(c.bytes, "m.vxt", c.mode, map, error), c.ok) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(MapFile, ShortFileKeepsMissingCellsGrassAndOddCodesAsTheyAre)
{
    // Only codes 0 and 1 are written. The first is then overwritten with 9, a code outside the
    // known ones, which decoding keeps as it is. The two missing cells of column 1 come back as
    // Grass.
    Bytes bytes = mapBytes(2, 2, 2);
    putInt32(&bytes[8], 9);
    MapData map;
    std::string error;
    ASSERT_TRUE(decodeMap(bytes, "m.vxt", ShortMap::KeepGrass, map, error));
    EXPECT_EQ(map.at(0, 0), 9);
    EXPECT_EQ(map.at(0, 1), 1);
    EXPECT_EQ(map.at(1, 0), Grass);
    EXPECT_EQ(map.at(1, 1), Grass);
}
