/*
 * Checks the flags the visibility update sets on every unit, `visible` and `identified`, for the
 * current player. The cases cover scan ranges and cones, walls and smoke, wrecks, unplaced and
 * absent units, other players, and corrupt unit data. Each test builds battles through the
 * SimulationTest fixture's `place` and `setTerrain`, runs the update and compares `Flags` pairs.
 * Two further tests compare `updateVisibility` against `updateVisibilityEveryScan` on random
 * battles, and check that `sightOf` matches another player's own update without changing any
 * flags.
 */
#include "battle/simulation/visibility.h"

#include <cmath>
#include <cstdlib>

#include "simulationFixture.h"

using namespace vxm;
using namespace vxm::testing;

namespace {

class Visibility : public SimulationTest {};

// Packs both flags so one EXPECT_EQ compares them together; the defaulted == compares member by
// member.
struct Flags {
    bool visible, identified;
    bool operator==(const Flags&) const = default;
};

Flags flagsOf(const Unit& u) { return {u.visible, u.identified}; }

} // namespace

// One observer of player 0 at (20, 20) and one enemy at an offset; walls and
// smoke as listed. Each row is one battle.
TEST_F(Visibility, ScansOfOneObserver)
{
    struct Cell {
        int x, y;
    };
    // `dx` and `dy` are offsets from the observer at (20, 20). The labels' bearings fit atan2
    // measured in 256ths of a turn: (7, 7) is 45 degrees, which is 32, and (9, 11) is about 39
    // degrees, which is 28, at a distance of sqrt(202) ≈ 14.2.
    struct Case {
        const char* what;
        int32_t hull, turret;
        int heading;
        float turretAngle;
        int dx, dy;
        std::vector<Cell> walls;
        std::vector<Cell> smoke;
        Flags expected;
    } cases[] = {
        {"14 ahead of a tank: hull cone", mediumHull, mediumTurret, 0, 0, 0, 14, {}, {}, {true, true}},
        {"15 ahead: beyond every scan", mediumHull, mediumTurret, 0, 0, 0, 15, {}, {}, {false, false}},
        {"bearing 32 off the hull axis at 10", mediumHull, mediumTurret, 0, 0, 7, 7, {}, {}, {false, false}},
        {"bearing 30 at 13", mediumHull, mediumTurret, 0, 0, 9, 10, {}, {}, {true, true}},
        {"bearing 28 at 14.2", mediumHull, mediumTurret, 0, 0, 9, 11, {}, {}, {true, true}},
        {"turret turned 45 degrees covers bearing 32", mediumHull, mediumTurret, 0, 45, 7, 7, {}, {}, {true, true}},
        {"6 behind: close circle only", mediumHull, mediumTurret, 0, 0, 0, -6, {}, {}, {true, false}},
        {"7 behind: nothing", mediumHull, mediumTurret, 0, 0, 0, -7, {}, {}, {false, false}},
        {"6 behind, turret turned round", mediumHull, mediumTurret, 0, 180, 0, -6, {}, {}, {true, true}},
        {"heading 1 looks along +x", mediumHull, mediumTurret, 1, 90, 14, 0, {}, {}, {true, true}},
        {"heading 2 looks along -y", mediumHull, mediumTurret, 2, 180, 0, -14, {}, {}, {true, true}},
        {"wall centre on the line", mediumHull, mediumTurret, 0, 0, 0, 8, {{20, 24}}, {}, {false, false}},
        {"wall on a diagonal line", mediumHull, mediumTurret, 0, 0, 4, 4, {{22, 22}}, {}, {false, false}},
        {"wall beside the line", mediumHull, mediumTurret, 0, 0, 0, 8, {{21, 24}}, {}, {true, true}},
        {"water does not block", mediumHull, mediumTurret, 0, 0, 0, 8, {}, {}, {true, true}},
        {"target in smoke", mediumHull, mediumTurret, 0, 0, 0, 3, {}, {{20, 23}}, {false, false}},
        {"observer in smoke", mediumHull, mediumTurret, 0, 0, 0, 3, {}, {{20, 20}}, {false, false}},
        {"sensor: 24 ahead spotted", ifvHull, sensorTurret, 0, 0, 0, 24, {}, {}, {true, false}},
        {"sensor: 25 ahead", ifvHull, sensorTurret, 0, 0, 0, 25, {}, {}, {false, false}},
        {"sensor: bearing 41 at 24", ifvHull, sensorTurret, 0, 0, 20, 13, {}, {}, {true, false}},
        {"sensor: bearing 42 at 20", ifvHull, sensorTurret, 0, 0, 17, 10, {}, {}, {false, false}},
        {"sensor: hull cone identifies", ifvHull, sensorTurret, 0, 0, 0, 14, {}, {}, {true, true}},
        {"head quarters: off the rear sliver", hqHull, refuelUnitTurret, 0, 0, 1, -6, {}, {}, {true, true}},
        {"head quarters: straight behind", hqHull, refuelUnitTurret, 0, 0, 0, -6, {}, {}, {false, false}},
        {"head quarters: close circle behind", hqHull, refuelUnitTurret, 0, 0, 0, -4, {}, {}, {true, false}},
    };
    // TEST_F runs SetUp only once, so each row calls it again to start from an empty battle;
    // otherwise units and terrain would carry over from the previous row.
    for (const Case& c : cases) {
        SetUp();
        // The observer is player 0's slot 1. Its heading and turret angle come from the row; the
        // enemy below keeps the default heading.
        Unit& observer = place(0, 1, c.hull, c.turret, 20, 20, c.heading);
        observer.turretAngle = c.turretAngle;
        Unit& enemy = place(1, 1, mediumHull, mediumTurret, 20 + c.dx, 20 + c.dy);
        for (const Cell& w : c.walls)
            setTerrain(w.x, w.y, Wall);
        for (const Cell& s : c.smoke)
            battle().grid[s.x][s.y].smoke = true;
        // The row has no list for water, so it is matched by name. It floods the same cell, (20,
        // 24), that the wall row uses, which shows that only walls cut the line.
        if (std::string(c.what) == "water does not block")
            setTerrain(20, 24, Water);
        updateVisibility();
        EXPECT_EQ(flagsOf(enemy), c.expected) << c.what;
        // The observer's own unit must stay fully known whatever it sees.
        EXPECT_EQ(flagsOf(observer), (Flags{true, true})) << c.what;
    }
}

TEST_F(Visibility, WrecksUnplacedUnitsAndOtherPlayers)
{
    // A destroyed unit of player 0 must not observe; its flags are still set because it is the
    // current player's own.
    Unit& ownWreck = place(0, 1, mediumHull, mediumTurret, 5, 5);
    ownWreck.destroyed = true;
    // The wreck looks at nobody: this enemy sits right in front of it.
    Unit& beforeWreck = place(1, 1, mediumHull, mediumTurret, 5, 8);
    // The flags are preset to true so the test can show the update clears them.
    beforeWreck.visible = beforeWreck.identified = true;

    // Player 0's working tank at (30, 30) is the only observer for the rest of this first update.
    place(0, 2, mediumHull, mediumTurret, 30, 30);
    // 5 ahead of that tank, so it is identified even though it is a wreck.
    Unit& enemyWreck = place(1, 2, mediumHull, mediumTurret, 30, 35);
    enemyWreck.destroyed = true;
    // It sits 5 behind the tank, inside the close circle: visible but not identified.
    Unit& thirdPlayer = place(2, 1, lightHull, lightTurret, 30, 25);
    Unit& unplaced = place(1, 3, mediumHull, mediumTurret, 31, 31);
    unplaced.placed = false;
    unplaced.visible = true; // kept: nothing draws it
    // This unit is adjacent to the tank, yet `present` false leaves both flags false.
    Unit& absent = place(1, 4, mediumHull, mediumTurret, 29, 31);
    absent.present = false;

    updateVisibility();
    EXPECT_EQ(flagsOf(ownWreck), (Flags{true, true}));
    EXPECT_EQ(flagsOf(beforeWreck), (Flags{false, false}));
    EXPECT_EQ(flagsOf(enemyWreck), (Flags{true, true}));
    EXPECT_EQ(flagsOf(thirdPlayer), (Flags{true, false})) << "5 behind: close circle";
    EXPECT_EQ(flagsOf(unplaced), (Flags{true, false}));
    EXPECT_EQ(flagsOf(absent), (Flags{false, false}));

    // The turn passes: player 1 now sees its own units and the others anew.
    battle().currentPlayer = 1;
    // Player 1's only observer is `beforeWreck` at (5, 8). `enemyWreck` is destroyed and
    // `unplaced` is not placed, so neither observes, and `thirdPlayer` at (30, 25) falls out of
    // sight.
    updateVisibility();
    EXPECT_EQ(flagsOf(beforeWreck), (Flags{true, true}));
    EXPECT_EQ(flagsOf(enemyWreck), (Flags{true, true}));
    EXPECT_EQ(flagsOf(ownWreck), (Flags{true, false})) << "3 behind the tank: close circle";
    EXPECT_EQ(flagsOf(thirdPlayer), (Flags{false, false}));
}

// Units read from a damaged game file must not make the update read outside
// the tables or the grid.
TEST_F(Visibility, CorruptUnitsAreLeftOut)
{
    Unit& observer = place(0, 1, mediumHull, mediumTurret, 10, 10);
    // The heading is far outside 0..3 and the turret angle is NaN. The observer must still
    // identify `good`, 4 cells ahead, so neither value may index a table or spoil an angle test.
    observer.heading = 0x7FFFFFF1;
    observer.turretAngle = std::nanf("");
    Unit& badHull = place(1, 1, mediumHull, mediumTurret, 10, 12);
    // A hull type beyond the tables leaves the unit out: both flags stay false although it is only
    // 2 cells away.
    badHull.hullType = 99;
    Unit& offGrid = place(1, 2, mediumHull, mediumTurret, 10, 13);
    // `x` is far past the grid, so the unit must be skipped rather than looked up.
    offGrid.x = 5000;
    Unit& good = place(1, 3, mediumHull, mediumTurret, 10, 14);
    Unit& badObserver = place(0, 2, mediumHull, mediumTurret, 40, 40);
    // A negative turret type on player 0's own unit must not cost it its own flags.
    badObserver.turretType = -7;
    updateVisibility();
    EXPECT_EQ(flagsOf(good), (Flags{true, true}));
    EXPECT_EQ(flagsOf(badHull), (Flags{false, false}));
    EXPECT_EQ(flagsOf(offGrid), (Flags{false, false}));
    EXPECT_EQ(flagsOf(badObserver), (Flags{true, true}));

    // The map is widened past the cells the grid holds; the line between (250.5, 10.5) and (400.5,
    // 10.5) must still be answered, and it counts as clear.
    battle().mapWidth = 1000;
    EXPECT_TRUE(hasLineOfSight(250.5f, 10.5f, 400.5f, 10.5f)) << "no grid out there";
}

// The shortcut update must give exactly what every scan walking its own line
// of sight gives, on crowded random battles with walls and smoke.
TEST_F(Visibility, SameFlagsAsEveryScanWalkingItsOwnLine)
{
    // Nine hull types, picked below with `rand() % 9`.
    constexpr int32_t hulls[] = {hoverHull, mediumHull, artilleryHull, lightHull, heavyHull,
                                 ifvHull,   implacementHull, refuelTruckHull, hqHull};
    for (int seed = 1; seed <= 40; ++seed) {
        SetUp();
        // A fixed seed makes each battle reproducible from the seed printed on failure.
        std::srand(static_cast<unsigned>(seed));
        battle().mapWidth = 20 + std::rand() % 40;
        battle().mapHeight = 20 + std::rand() % 40;
        // This gives 2 to 8 players, and `currentPlayer` is any one of them.
        battle().lastPlayer = 1 + std::rand() % 7;
        battle().currentPlayer = std::rand() % (battle().lastPlayer + 1);
        for (int x = 0; x < battle().mapWidth; ++x)
            for (int y = 0; y < battle().mapHeight; ++y) {
                int r = std::rand() % 100;
                // About 6% walls, 4% water and the rest grass; smoke lands on about 3% of cells,
                // independently of terrain.
                battle().grid[x][y].terrain = r < 6 ? Wall : r < 10 ? Water : Grass;
                battle().grid[x][y].smoke = std::rand() % 100 < 3;
            }
        for (int p = 0; p <= battle().lastPlayer; ++p)
            for (int s = 0; s < 12; ++s) {
                int x = std::rand() % battle().mapWidth, y = std::rand() % battle().mapHeight;
                // A cell whose `unitSlot` is not -1 already holds a unit, so the slot is left
                // empty rather than stacking two units.
                if (battle().grid[x][y].unitSlot != -1)
                    continue;
                int32_t hull = hulls[std::rand() % 9];
                // Raw turret indices 0..6, without regard to the hull.
                int32_t turret = std::rand() % 7;
                Unit& u = place(p, s, hull, turret, x, y, std::rand() % 4);
                // The angle runs from -360 to 359.75 in quarter steps, so negative angles and
                // angles past a half turn are both exercised.
                u.turretAngle = static_cast<float>(std::rand() % 720 - 360) + 0.25f * (std::rand() % 4);
                // About one unit in ten is a wreck and one in twelve is unplaced.
                u.destroyed = std::rand() % 10 == 0;
                u.placed = std::rand() % 12 != 0;
            }
        Flags shortcut[unitTableSize], literal[unitTableSize];
        updateVisibility();
        for (int i = 0; i < unitTableSize; ++i)
            shortcut[i] = flagsOf(battle().units[i]);
        // This is the reference: each scan walks its own line of sight, and its flags must equal
        // the shortcut's for every table entry.
        updateVisibilityEveryScan();
        int seen = 0;
        for (int i = 0; i < unitTableSize; ++i) {
            literal[i] = flagsOf(battle().units[i]);
            ASSERT_EQ(shortcut[i], literal[i]) << "seed " << seed << " unit " << i;
            // Counts present, placed, visible units whose index mod 8 differs from
            // `currentPlayer`, so the comparison cannot pass on battles where nothing is seen.
            seen += battle().units[i].present && battle().units[i].placed && literal[i].visible && i % 8 != battle().currentPlayer;
        }
        // Only seed 1 is required to see something.
        if (seed == 1) {
            EXPECT_GT(seen, 0) << "the battles must actually see something";
        }
    }
}

// Another player's sight is what that player's own update would give, and
// nobody's flags change while it is taken.
TEST_F(Visibility, SightOfAnotherPlayerLeavesTheFlagsAlone)
{
    place(0, 1, mediumHull, mediumTurret, 20, 20);
    // Heading 2 looks along -y, so this tank faces player 0's tank 10 cells away.
    place(1, 1, mediumHull, mediumTurret, 20, 30, 2);
    place(1, 2, mediumHull, mediumTurret, 20, 9);  // behind player 0's tank: circle too short
    place(0, 2, mediumHull, mediumTurret, 40, 40); // out of everyone's reach
    battle().currentPlayer = 0;
    updateVisibility();
    Flags before[unitTableSize];
    for (int i = 0; i < unitTableSize; ++i)
        before[i] = flagsOf(battle().units[i]);

    static bool visible[unitTableSize], identified[unitTableSize];
    // Fills the arrays with player 1's view while `currentPlayer` stays 0.
    sightOf(1, visible, identified);
    for (int i = 0; i < unitTableSize; ++i)
        ASSERT_EQ(flagsOf(battle().units[i]), before[i]) << i;
    EXPECT_EQ(battle().currentPlayer, 0);

    // Player 1's real update is the reference for the arrays taken above.
    battle().currentPlayer = 1;
    updateVisibility();
    for (int i = 0; i < unitTableSize; ++i) {
        EXPECT_EQ(visible[i], battle().units[i].visible) << i;
        EXPECT_EQ(identified[i], battle().units[i].identified) << i;
    }
    // The index is slot * `playerCount` + player, which matches the trailing comment's reading:
    // player 0, slot 1.
    EXPECT_TRUE(visible[1 * playerCount + 0]);   // player 0's first tank, 10 ahead of player 1's
    EXPECT_FALSE(visible[2 * playerCount + 0]);  // player 0's far tank
}
