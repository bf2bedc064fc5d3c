#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "tools/mapeditor/mapCanvas.h"

using namespace vxm;

namespace {
using Cells = std::set<std::pair<int, int>>;

// Every cell of the 256 x 256 store that holds `code`.
Cells cellsHolding(const MapCanvas& c, int32_t code)
{
    Cells out;
    for (int x = 0; x < maxMapSize; ++x)
        for (int y = 0; y < maxMapSize; ++y)
            if (c.cell(x, y) == code)
                out.insert({x, y});
    return out;
}

Cells box(int x0, int y0, int x1, int y1, bool outline)
{
    Cells out;
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            if (!outline || x == x0 || x == x1 || y == y0 || y == y1)
                out.insert({x, y});
    return out;
}
} // namespace

TEST(MapCanvas, RectanglesSetTheirCellsAndOnlyThoseInsideTheMap)
{
    // x0, y0, dx, dy as the mouse-up handler passes them.
    struct Case { const char* what; int x0, y0, dx, dy; bool outline; Cells expected; };
    const Case cases[] = {
        {"dragged (10,5) to (3,8)", 3, 5, 7, 3, true, box(3, 5, 10, 8, true)},
        {"dragged (10,5) to (3,8) filled", 3, 5, 7, 3, false, box(3, 5, 10, 8, false)},
        {"one cell", 7, 9, 0, 0, true, {{7, 9}}},
        {"one cell filled", 7, 9, 0, 0, false, {{7, 9}}},
        {"one column", 2, 0, 0, 4, true, box(2, 0, 2, 4, false)},
        {"over the left and top edges", -3, -2, 5, 4, true, {{0, 2}, {1, 2}, {2, 2}, {2, 0}, {2, 1}}},
        {"over the left and top edges filled", -3, -2, 5, 4, false, box(0, 0, 2, 2, false)},
        {"over the far corner", 60, 62, 9, 9, true, {{60, 62}, {61, 62}, {62, 62}, {63, 62}, {60, 63}}},
        {"over the far corner, filled", 60, 62, 9, 9, false, box(60, 62, 63, 63, false)},
        {"wholly outside", 64, 0, 10, 10, false, {}},
        {"far outside", -500, -500, 3, 3, true, {}},
    };
    for (const Case& c : cases) {
        MapCanvas canvas; // 64 x 64, all Grass
        if (c.outline)
            canvas.outlineRect(c.x0, c.y0, c.dx, c.dy, Wall);
        else
            canvas.fillCells(c.x0, c.y0, c.dx, c.dy, Wall);
        EXPECT_EQ(cellsHolding(canvas, Wall), c.expected) << c.what;
    }
    EXPECT_EQ(box(3, 5, 10, 8, true).size(), 20u);
    EXPECT_EQ(box(3, 5, 10, 8, false).size(), 32u);
}

TEST(MapCanvas, SetCellRefusesCellsOutsideTheMap)
{
    MapCanvas canvas;
    canvas.newMap(100, 80);
    struct Case { int x, y; bool written; };
    const Case cases[] = {{0, 0, true}, {99, 79, true}, {100, 0, false}, {0, 80, false},
                          {-1, 5, false}, {5, -1, false}, {300, 300, false}, {-100000, 7, false}};
    for (const Case& c : cases)
        EXPECT_EQ(canvas.setCell(c.x, c.y, Road), c.written) << c.x << "," << c.y;
    EXPECT_EQ(cellsHolding(canvas, Road), (Cells{{0, 0}, {99, 79}}));
}

TEST(MapCanvas, FloodFillsTheFourConnectedRegionOnly)
{
    MapCanvas canvas;
    // Two water areas touching only at a corner, and water beyond the map's
    // edge in the store, which the fill must not reach.
    canvas.fillCells(2, 2, 2, 2, Water); // 2..4
    canvas.fillCells(5, 5, 1, 1, Water); // 5..6, corner to corner with (4,4)
    MapCanvas wide;
    wide.newMap(100, 64);
    wide.fillCells(0, 10, 99, 0, Water); // row 10 across the whole store width used
    wide.mapWidth = 64;                  // the same store seen as a 64-wide map

    canvas.floodFill(3, 3, Water, Bridge);
    EXPECT_EQ(cellsHolding(canvas, Bridge), box(2, 2, 4, 4, false));
    EXPECT_EQ(cellsHolding(canvas, Water), box(5, 5, 6, 6, false));

    canvas.floodFill(3, 3, Bridge, Bridge); // already the replacement
    EXPECT_EQ(cellsHolding(canvas, Bridge), box(2, 2, 4, 4, false));

    canvas.floodFill(0, 0, Road, Wall); // start cell does not hold the target
    EXPECT_TRUE(cellsHolding(canvas, Wall).empty());

    wide.floodFill(0, 10, Water, Road);
    EXPECT_EQ(cellsHolding(wide, Road), box(0, 10, 63, 10, false));
    EXPECT_EQ(cellsHolding(wide, Water), box(64, 10, 99, 10, false));
}

TEST(MapCanvas, FloodFillsAWhole256By256Map)
{
    MapCanvas canvas;
    canvas.newMap(256, 256);
    canvas.floodFill(200, 13, Grass, Water);
    EXPECT_EQ(cellsHolding(canvas, Water).size(), 65536u);

    // A one-cell-wide spiral is the longest path a fill can take.
    canvas.newMap(256, 256);
    for (int x = 0; x < 256; x += 2)
        canvas.fillCells(x, x % 4 == 0 ? 1 : 0, 0, 254, Wall);
    std::size_t grass = cellsHolding(canvas, Grass).size();
    canvas.floodFill(1, 0, Grass, Road);
    EXPECT_EQ(cellsHolding(canvas, Road).size(), grass);
}

TEST(MapCanvas, NewLoadAndSaveKeepTheStoreOutsideTheMap)
{
    MapCanvas canvas;
    canvas.newMap(200, 200);
    canvas.setCell(150, 150, Wall);
    canvas.newMap(64, 64); // cells outside the new size keep what they held
    EXPECT_EQ(canvas.cell(150, 150), Wall);
    MapData saved = canvas.toMap();
    EXPECT_EQ(saved.width, 64);
    EXPECT_EQ(saved.cells, std::vector<int32_t>(64 * 64, Grass));

    MapData loaded(100, 70, Grass);
    loaded.at(1, 0) = Road;
    loaded.at(99, 69) = 17; // codes are kept as they are
    canvas.load(loaded);
    EXPECT_EQ(canvas.mapWidth, 100);
    EXPECT_EQ(canvas.mapHeight, 70);
    EXPECT_EQ(canvas.cell(1, 0), Road);
    EXPECT_EQ(canvas.toMap().cells, loaded.cells);
    EXPECT_EQ(canvas.cell(-1, 0), -1);
    EXPECT_EQ(canvas.cell(0, 256), -1);
}
