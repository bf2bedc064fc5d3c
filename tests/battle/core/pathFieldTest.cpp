#include "battle/core/pathField.h"

#include <cmath>
#include <cstdlib>

#include "coreFixture.h"

using namespace vxm;
using namespace vxm::coretest;

namespace {

class PathField : public CoreTest {
protected:
    // Selects the unit in the movement phase and orders it to (tx, ty) after
    // an Alt preview of (px, py); returns the ticks until it stopped.
    int order(int slot, int px, int py, int tx, int ty)
    {
        battle().phase = MovementPhase;
        const Unit& u = unitAt(battle().currentPlayer, slot);
        click(u.x, u.y);
        preview(px, py);
        InputSnapshot down;
        down.cursorX = tx;
        down.cursorY = ty;
        down.leftButton = true;
        down.ctrl = true;
        tick(down);
        InputSnapshot up = down;
        up.leftButton = false;
        tick(up); // the move starts and takes its first step in this tick
        return 1 + driveUntilStopped();
    }
};

TEST_F(PathField, StepCosts)
{
    struct Case {
        char from, to;
        bool hover;
        float cost;
    };
    const Case cases[] = {
        {'.', '.', false, 1.0f}, {'=', '=', false, 0.5f}, {'.', '=', false, 0.75f},
        {'b', 'b', false, 0.6667f}, {'=', 'b', false, 0.5833f}, {'=', '=', true, 1.0f}, {'.', '~', true, 1.0f},
    };
    for (const Case& c : cases) {
        battle().grid[0][0].terrain = terrainOf(c.from);
        battle().grid[1][0].terrain = terrainOf(c.to);
        preparePathWindow(0, 0, 1, c.hover);
        EXPECT_NEAR(stepCost(0, 0, 1, 0), c.cost, 1e-4) << c.from << c.to << c.hover;
    }
}

TEST_F(PathField, WindowAndDestinationBounds)
{
    drawMap({"........"}, 8);
    EXPECT_FALSE(hasPathWindow());
    computePathField(3, 3); // no window: nothing at all
    EXPECT_FALSE(hasPathWindow());

    preparePathWindow(3, 3, 2, false); // tracked: R = 4
    EXPECT_EQ(battle().pathRadius, 4);
    EXPECT_EQ(battle().pathField.size(), 81u);
    computePathField(5, 3);
    EXPECT_FLOAT_EQ(battle().pathLimit, 3.0f);
    EXPECT_FLOAT_EQ(pathValue(2, 0), 0.0f);
    EXPECT_FLOAT_EQ(pathValue(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(pathValue(1, 1), 2.0f);
    EXPECT_FLOAT_EQ(pathValue(-1, 0), 3.0f); // the limit itself is still explored
    EXPECT_EQ(pathValue(-2, 0), noPath);
    EXPECT_EQ(pathValue(-4, -4), noPath);
    EXPECT_EQ(pathValue(9, 0), noPath); // outside the window

    std::vector<float> before = battle().pathField;
    computePathField(7, 8); // off the map
    computePathField(3, 8); // off the map
    computePathField(8, 3); // off the map
    EXPECT_EQ(battle().pathField, before);
    preparePathWindow(0, 0, 2, true); // hover: R = 2
    EXPECT_EQ(battle().pathRadius, 2);
    computePathField(3, 0); // more than R away: the field keeps what it had
    EXPECT_EQ(pathValue(0, 0), noPath);
    computePathField(2, 0);
    EXPECT_FLOAT_EQ(pathValue(0, 0), 2.0f);
    releasePathWindow();
    EXPECT_FALSE(hasPathWindow());
    EXPECT_EQ(pathValue(0, 0), noPath);
}

// The fast search against the plain depth-first fill: the same float in every
// cell, on maps full of roads, bridges, water, walls and units.
TEST_F(PathField, CheapestFirstSearchEqualsDepthFirstFill)
{
    std::srand(20261216);
    int reached = 0;
    for (int trial = 0; trial < 400; ++trial) {
        resetOccupancy();
        battle().mapWidth = 8 + std::rand() % 40;
        battle().mapHeight = 8 + std::rand() % 40;
        int wallShare = std::rand() % 30;
        for (int x = 0; x < battle().mapWidth; ++x)
            for (int y = 0; y < battle().mapHeight; ++y) {
                int r = std::rand() % 100;
                battle().grid[x][y].terrain = r < wallShare ? 4 : r < wallShare + 8 ? 2 : r < wallShare + 30 ? 1 : r < wallShare + 40 ? 3 : 0;
                if (std::rand() % 25 == 0) {
                    battle().grid[x][y].unitSlot = std::rand() % 4;
                    battle().grid[x][y].unitPlayer = std::rand() % 2;
                }
            }
        battle().currentPlayer = std::rand() % 2;
        int cx = std::rand() % battle().mapWidth;
        int cy = std::rand() % battle().mapHeight;
        battle().selectedUnit = 7;
        battle().grid[cx][cy].unitSlot = 7;
        battle().grid[cx][cy].unitPlayer = battle().currentPlayer;
        bool hover = std::rand() % 3 == 0;
        preparePathWindow(cx, cy, std::rand() % 11, hover);
        for (int target = 0; target < 4; ++target) {
            int tx = cx + std::rand() % (2 * battle().pathRadius + 3) - battle().pathRadius - 1;
            int ty = cy + std::rand() % (2 * battle().pathRadius + 3) - battle().pathRadius - 1;
            // Whatever either leaves untouched must be left by both.
            std::fill(battle().pathField.begin(), battle().pathField.end(), -1.0f);
            computePathFieldByFlood(tx, ty);
            std::vector<float> reference = battle().pathField;
            std::fill(battle().pathField.begin(), battle().pathField.end(), -1.0f);
            computePathField(tx, ty);
            ASSERT_EQ(battle().pathField, reference) << "trial " << trial << " target " << tx << "," << ty;
            for (float v : reference)
                reached += v > 0.0f && v < noPath;
        }
    }
    EXPECT_GT(reached, 10000); // the maps were open enough to compare real fields
}

TEST_F(PathField, TrackedUnitFourCellsEastOnGrass)
{
    Unit& u = field(0, 1, mediumHull, mediumTurret, 10, 10);
    int ticks = order(1, 14, 10, 14, 10);
    EXPECT_EQ(u.x, 14);
    EXPECT_EQ(u.y, 10);
    EXPECT_FLOAT_EQ(u.moveUsed, 4.0f);
    EXPECT_EQ(u.heading, 1);
    // The click tick starts the first step; the fourth ends 44 ticks later,
    // and in that tick the unit finds nothing lower and stops.
    EXPECT_EQ(ticks, 45);
    EXPECT_EQ(battle().grid[14][10].unitSlot, 1);
    EXPECT_EQ(battle().grid[10][10].unitSlot, -1);
    EXPECT_EQ(battle().grid[10][10].unitPlayer, 0); // emptiness is told by the slot alone
    EXPECT_FALSE(u.moving);
    EXPECT_EQ(u.stepProgress, 0.0f);
    // stopping prepared a fresh window around the new cell with what is left
    EXPECT_EQ(battle().pathCentreX, 14);
    EXPECT_EQ(battle().pathRadius, 4);
    EXPECT_EQ(pathValue(0, 0), noPath);
}

TEST_F(PathField, StepTakesElevenTicks)
{
    Unit& u = field(0, 1, mediumHull, mediumTurret, 10, 10);
    battle().phase = MovementPhase;
    click(10, 10);
    preview(14, 10);
    battle().moveTargetX = 14;
    battle().moveTargetY = 10;
    startMove(1);
    std::vector<int> entered;
    for (int t = 1; t <= 50 && u.moving; ++t) {
        int before = u.x;
        moveStep(1);
        if (u.x != before)
            entered.push_back(t);
    }
    EXPECT_EQ(entered, (std::vector<int>{12, 23, 34, 45}));
}

TEST_F(PathField, RoadsHoverWaterAndWalls)
{
    struct Case {
        const char* what;
        std::vector<const char*> rows;
        int32_t hull;
        int target;
        int endX;
        float used;
    };
    // The unit starts at (2, 1) and is sent to (2 + target, 1).
    const Case cases[] = {
        {"tracked on a road reaches 12 cells", {"....................", "====================", "...................."}, mediumHull, 12, 14, 6.0f},
        {"tracked on a road beyond 12 cells", {"....................", "====================", "...................."}, mediumHull, 13, 2, 0.0f},
        {"hover on a road is held to its allowance", {"....................", "====================", "...................."}, hoverHull, 7, 9, 7.0f},
        {"tracked cannot cross water", {"......~.....", "......~.....", "......~....."}, mediumHull, 5, 2, 0.0f},
        {"tracked goes round the water, as far as its allowance takes it", {"............", "......~.....", "......~....."}, mediumHull, 5, 7, 6.0f},
        {"hover crosses water", {"......~.....", "......~.....", "......~....."}, hoverHull, 5, 7, 5.0f},
        {"hover cannot cross a wall", {"......#.....", "......#.....", "......#....."}, hoverHull, 5, 2, 0.0f},
        {"bridge", {"............", "..bbbbbbbb..", "............"}, mediumHull, 6, 8, 4.0f},
    };
    for (const Case& c : cases) {
        SetUp();
        std::initializer_list<const char*> rows{c.rows[0], c.rows[1], c.rows[2]};
        drawMap(rows);
        Unit& u = field(0, 1, c.hull, mediumTurret, 2, 1);
        order(1, 2 + c.target, 1, 2 + c.target, 1);
        EXPECT_EQ(u.x, c.endX) << c.what;
        EXPECT_NEAR(u.moveUsed, c.used, 1e-4) << c.what;
        EXPECT_FALSE(u.moving) << c.what;
    }
}

TEST_F(PathField, OrdersThatDoNotMove)
{
    // Ctrl + click with no Alt press since selection: no path, no move.
    Unit& u = field(0, 1, mediumHull, mediumTurret, 10, 10);
    battle().phase = MovementPhase;
    click(10, 10);
    click(13, 10, true);
    tick();
    EXPECT_EQ(u.x, 10);
    EXPECT_FALSE(u.moving);
    EXPECT_EQ(u.moveUsed, 0.0f);

    // A hull without allowance never moves.
    Unit& hq = field(0, 0, hqHull, refuelUnitTurret, 5, 5);
    order(0, 6, 5, 6, 5);
    EXPECT_EQ(hq.x, 5);
    EXPECT_EQ(hq.moveUsed, 0.0f);
}

TEST_F(PathField, OverspendingStepIsChargedButNotTaken)
{
    Unit& u = field(0, 1, mediumHull, mediumTurret, 10, 10);
    u.moveUsed = 5.5f;
    // allowance left truncates to 0: the window is the unit's own cell only,
    // so build the field by hand as a wider window would have it
    battle().phase = MovementPhase;
    battle().selectedUnit = 1;
    preparePathWindow(10, 10, 3, false);
    computePathField(13, 10);
    battle().moveTargetX = 13;
    battle().moveTargetY = 10;
    startMove(1);
    moveStep(1);
    EXPECT_FLOAT_EQ(u.moveUsed, 6.5f);
    EXPECT_TRUE(u.moving);
    moveStep(1);
    EXPECT_FALSE(u.moving);
    EXPECT_EQ(u.x, 10);
    EXPECT_FLOAT_EQ(u.moveUsed, 6.5f);

    // Out of fuel works the same way.
    Unit& dry = field(0, 2, mediumHull, mediumTurret, 20, 10);
    dry.fuel = 0.5f;
    battle().selectedUnit = 2;
    preparePathWindow(20, 10, 3, false);
    computePathField(23, 10);
    battle().moveTargetX = 23;
    startMove(2);
    moveStep(2);
    moveStep(2);
    EXPECT_FALSE(dry.moving);
    EXPECT_EQ(dry.x, 20);
    EXPECT_FLOAT_EQ(dry.moveUsed, 1.0f);
}

TEST_F(PathField, EqualNeighboursGoMinusYThenMinusXThenPlusYThenPlusX)
{
    struct Case {
        int tx, ty;
        int heading;
    };
    // From (8, 8) to a diagonal cell: two neighbours are equally cheap.
    const Case cases[] = {{6, 6, 2}, {10, 6, 2}, {6, 10, 3}, {10, 10, 0}};
    for (const Case& c : cases) {
        SetUp();
        drawMap({"................"}, 16);
        Unit& u = field(0, 1, mediumHull, mediumTurret, 8, 8);
        battle().selectedUnit = 1;
        preparePathWindowFor(1);
        computePathField(c.tx, c.ty);
        battle().moveTargetX = c.tx;
        battle().moveTargetY = c.ty;
        startMove(1);
        moveStep(1);
        EXPECT_EQ(u.heading, c.heading) << c.tx << "," << c.ty;
    }
}

TEST_F(PathField, MoveToAnotherCellFollowsThePreviewAndStopsOnTheClickedCell)
{
    Unit& u = field(0, 1, mediumHull, mediumTurret, 10, 10);
    order(1, 14, 10, 12, 10); // previewed 14, clicked 12 on the way
    EXPECT_EQ(u.x, 12);
    // Charged for the two steps it took, not for a third it never takes.
    EXPECT_FLOAT_EQ(u.moveUsed, 2.0f);
    EXPECT_EQ(u.heading, 1);
    EXPECT_FALSE(u.moving);

    Unit& v = field(0, 2, mediumHull, mediumTurret, 10, 20);
    order(2, 13, 20, 10, 25); // clicked cell not on the way: it runs to the preview
    EXPECT_EQ(v.x, 13);
    EXPECT_EQ(v.y, 20);
}

TEST_F(PathField, UnitsBlockAndAUnitOffTheFieldIsNotCharged)
{
    // An enemy wreck in the corridor: the way round is too dear for the limit.
    drawMap({"............", "############", "............", "############"});
    Unit& u = field(0, 1, mediumHull, mediumTurret, 2, 2);
    Unit& wreck = field(1, 1, mediumHull, mediumTurret, 4, 2);
    wreck.destroyed = true;
    order(1, 6, 2, 6, 2);
    EXPECT_EQ(u.x, 2);

    // The unit's own cell is beyond the limit but its neighbour is not: a
    // "downhill" step from no path would charge thousands of cost units.
    drawMap({"......", ".##...", "......"}, 3);
    resetOccupancy();
    Unit& w = field(0, 2, mediumHull, mediumTurret, 0, 1);
    order(2, 3, 1, 3, 1);
    EXPECT_EQ(battle().pathLimit, 4.5f);
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.moveUsed, 0.0f);
}

TEST_F(PathField, TurretsThatSpinFollowTheHeading)
{
    Unit& scout = field(0, 1, ifvHull, sensorTurret, 10, 10);
    scout.turretAngle = 33.0f;
    Unit& tank = field(0, 2, mediumHull, mediumTurret, 10, 12);
    tank.turretAngle = 33.0f;
    order(1, 10, 8, 10, 8);
    order(2, 12, 12, 12, 12);
    EXPECT_EQ(scout.heading, 2);
    EXPECT_FLOAT_EQ(scout.turretAngle, 180.0f);
    EXPECT_EQ(tank.heading, 1);
    EXPECT_FLOAT_EQ(tank.turretAngle, 33.0f);
}

} // namespace
