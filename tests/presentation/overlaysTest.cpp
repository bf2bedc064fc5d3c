// Picking the cell under the pointer, the placement zone and the cells the
// path preview highlights.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "battle/state/battleState.h"
#include "battle/core/pathField.h"
#include "battle/presentation/overlays.h"

namespace vxm {
namespace {

TEST(PickTest, GroundPointAndCellUnderThePointer)
{
    struct Case {
        const char* what;
        CameraView eye;
        float px, py;
        bool hit;
        float x, z;
        int32_t cellX, cellY;
    };
    // A 128 x 64 map: world X = cell - 64, world Z = cell - 32.
    const Case cases[] = {
        // The view turns 0.4 percent less than the degrees say: 10.06, not 10.
        {"centre, looking down 45", {0, 10, 0, 0, 45}, 0, 0, true, 0.0f, -10.0614f, 64, 21},
        {"turned to +X", {0, 10, 0, 90, 45}, 0, 0, true, 10.0609f, -0.0614f, 74, 31},
        {"pointer right of centre", {0, 10, 0, 0, 45}, 1, 0, true, 7.0927f, -10.0614f, 71, 21},
        {"west of the middle column", {-0.5f, 5, 0, 0, 90}, 0, 0, true, -0.5f, -0.0307f, 63, 31},
        {"east of the middle column", {0.5f, 5, 0, 0, 90}, 0, 0, true, 0.5f, -0.0307f, 64, 31},
        {"beyond the far edge", {0, 12, -30, 0, 5}, 0, 0, true, 0.0f, -167.7f, 64, 0},
        {"beyond the near edge", {0, 12, 30, 180, 5}, 0, 0, true, 1.69f, 167.7f, 65, 63},
        {"level view: nothing", {0, 10, 0, 0, 0}, 0, 0, false, 0, 0, 0, 0},
        {"looking up: nothing", {0, 10, 0, 0, -30}, 0, 0, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // On a 128 x 64 map the cell is the floor of world X + 64 and world Z + 32, clamped to the
        // map. For example, -10.06 + 32 = 21.94 gives row 21, -0.5 + 64 = 63.5 gives column 63,
        // and z -167.7 gives row 0.
        GroundPick pick = pickGround(c.eye, c.px, c.py, 128, 64);
        ASSERT_EQ(pick.hit, c.hit);
        // Level or upward views never meet the ground, so only hit is compared.
        if (!c.hit)
            continue;
        EXPECT_NEAR(pick.x, c.x, 0.05f);
        EXPECT_NEAR(pick.z, c.z, 0.05f);
        EXPECT_EQ(pick.cellX, c.cellX);
        EXPECT_EQ(pick.cellY, c.cellY);
    }
}

TEST(PlacementZoneTest, SquareAroundTheStartPointCutAtTheMapEdge)
{
    struct Case {
        int player;
        ZoneRect expected;
    };
    const Case cases[] = {
        {0, {-16.0f, 11.2f, 16.0f, 32.0f}},   // start (0.5, 0.925): cut at the lower edge
        {4, {-64.0f, -32.0f, -38.4f, -11.2f}}, // start (0.075, 0.075): cut at two edges
        {2, {38.4f, -16.0f, 64.0f, 16.0f}},    // start (0.925, 0.5)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player);
        // Here the zone reaches 16 either side of the start point and is then cut at the map edge.
        // Player 0 starts at x 0.5 * 128 - 64 = 0 and z 0.925 * 64 - 32 = 27.2, which gives z 11.2
        // to 43.2, cut to 32.
        ZoneRect r = placementZone(c.player, 128, 64);
        EXPECT_NEAR(r.x0, c.expected.x0, 1e-3f);
        EXPECT_NEAR(r.z0, c.expected.z0, 1e-3f);
        EXPECT_NEAR(r.x1, c.expected.x1, 1e-3f);
        EXPECT_NEAR(r.z1, c.expected.z1, 1e-3f);
    }
}

// Each test gets a 16 x 16 map and a 9 x 9 field centred on (5, 5) with every entry noPath. The
// window is released afterwards, so no field carries into other tests.
class PathPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetBattleState();
        battle().mapWidth = 16;
        battle().mapHeight = 16;
        releasePathWindow();
        // A window of radius 4 around the unit on (5, 5), nothing reachable.
        battle().pathRadius = 4;
        battle().pathCentreX = 5;
        battle().pathCentreY = 5;
        battle().pathField.assign(9 * 9, noPath);
    }
    void TearDown() override
    {
        releasePathWindow();
        resetBattleState();
    }
    // i and j are offsets from the unit. The field is stored row by row, 9 entries to a row, with
    // the unit at column 4 of row 4.
    void set(int i, int j, float value) { battle().pathField[(4 + j) * 9 + (4 + i)] = value; }
    // The column from the unit straight up to (5, 1) with these values.
    void column(std::vector<float> values)
    {
        for (int k = 0; k < static_cast<int>(values.size()); ++k)
            set(0, -k, values[k]);
    }
};

TEST_F(PathPreviewTest, WalksDownhillAsFarAsTheBudgetReaches)
{
    struct Case {
        const char* what;
        std::vector<float> values;
        int32_t budget;
        std::vector<CellXY> cells;
    };
    // In the dead-end case (5, 4) holds 3 and the only set cell next to it holds 5. The walk goes
    // no further, although the budget of 8 would allow it.
    const std::vector<Case> cases = {
        {"target within reach", {4, 3, 2, 1, 0}, 4, {{5, 5}, {5, 4}, {5, 3}, {5, 2}, {5, 1}}},
        {"reach ends on a whole step", {4, 3, 2, 1, 0}, 2, {{5, 5}, {5, 4}, {5, 3}}},
        {"last step overspends: not shown", {4, 2.5f, 1, 0}, 2, {{5, 5}, {5, 4}}},
        {"no allowance: the unit's own cell", {4, 3, 2, 1, 0}, 0, {{5, 5}}},
        {"dead end: stops where it stands", {4, 3, 5}, 8, {{5, 5}, {5, 4}, {5, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs again for each case, so values from the previous case are cleared.
        SetUp();
        column(c.values);
        // Each step moves to a lower neighbour, and a cell is shown only if the unit's value minus
        // its value fits the budget. With 4, 2.5, 1 and a budget of 2, the cell at 2.5 costs 1.5
        // and is shown, while the cell at 1 costs 3 and is not.
        EXPECT_EQ(pathPreviewCells(5, 5, 5, 1, c.budget), c.cells);
    }
}

TEST_F(PathPreviewTest, EqualNeighboursPreferUpThenLeft)
{
    set(0, 0, 2);
    set(1, 0, 1);
    set(-1, 0, 1);
    set(0, -1, 1);
    set(0, 1, 1);
    // All four neighbours hold 1, and the up neighbour (smaller y) wins. With it blocked, the left
    // one (smaller x) does.
    EXPECT_EQ(pathPreviewCells(5, 5, 5, 1, 4)[1], (CellXY{5, 4}));
    set(0, -1, noPath);
    EXPECT_EQ(pathPreviewCells(5, 5, 5, 1, 4)[1], (CellXY{4, 5}));
}

TEST_F(PathPreviewTest, NothingShownForUnreachableTargets)
{
    column({4, 3, 2, 1, 0});
    EXPECT_FALSE(pathPreviewCells(5, 5, 5, 1, 4).empty());
    // grid is indexed [x][y]. Terrain 2 on the target makes it unreachable, even though the field
    // holds values along the way.
    battle().grid[5][1].terrain = 2; // water
    EXPECT_TRUE(pathPreviewCells(5, 5, 5, 1, 4).empty());
    battle().grid[5][1].terrain = 0;
    // The window spans y 1 to 9 around the unit at 5, so row 0 lies outside it.
    EXPECT_TRUE(pathPreviewCells(5, 5, 5, 0, 4).empty()) << "outside the window";
    EXPECT_TRUE(pathPreviewCells(5, 5, 5, -1, 4).empty()) << "outside the map";
    set(0, 0, 9900);
    // With the unit's own cell at 9900, no cells are expected.
    EXPECT_TRUE(pathPreviewCells(5, 5, 5, 1, 4).empty()) << "the unit is boxed in";
    releasePathWindow();
    // After release there is no field left to walk.
    EXPECT_TRUE(pathPreviewCells(5, 5, 5, 1, 4).empty()) << "no field";
}

} // namespace
} // namespace vxm
