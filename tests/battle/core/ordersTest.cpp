/*
 * Checks what a click or key orders in each phase: placing units, selecting them and giving move
 * orders, fire orders and their refusals, resupply figures, switching shells and hotkeys. The
 * fixture draws a flat 64-cell map. Tests with case tables call SetUp again for every case, so
 * each case starts from a fresh battle.
 */
#include "battle/core/orders.h"

#include "battle/simulation/projectiles.h"
#include "coreFixture.h"

using namespace vxm;
using namespace vxm::coretest;

namespace {

class Orders : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        drawMap({"................................................................"}, 64);
    }
};

TEST_F(Orders, PlacementZoneAndRefusals)
{
    // Player 0 starts at (0.5, 0.925) of 64 x 64: the zone centre is (32, 59.2).
    struct Case {
        const char* what;
        int x, y;
        bool placed;
    };
    // The zone is checked against the centre (32, 59.2). A distance of 15 cells on x is accepted
    // and 16 is refused; on y, 15.2 is accepted and 16.2 is refused.
    const Case cases[] = {
        {"centre", 32, 59, true},
        {"15 cells left", 17, 59, true},
        {"16 cells left", 16, 59, false},
        {"15 cells right", 47, 59, true},
        {"16 cells right", 48, 59, false},
        {"upper edge of the zone", 32, 44, true}, // |44 - 59.2| = 15.2
        {"beyond it", 32, 43, false},
        {"bottom map row", 32, 63, true},
        {"water", 20, 50, false},
        {"wall", 21, 50, false},
        {"occupied", 22, 50, false},
        {"off the map", 32, 64, false},
    };
    for (const Case& c : cases) {
        // The battle is reset for each case, so a unit placed in one case cannot block the next.
        SetUp();
        // The water, wall and occupied cells all lie inside the zone (dx 10 to 12, dy 9.2), so
        // those cases are refused because of the cell itself.
        battle().grid[20][50].terrain = 2;
        battle().grid[21][50].terrain = 4;
        field(1, 3, lightHull, lightTurret, 22, 50);
        // A unit fielded without coordinates is still unplaced and waiting for its click.
        Unit& u = field(0, 1, mediumHull, mediumTurret);
        battle().phase = PlacementPhase;
        battle().selectedUnit = 1;
        clickAt(c.x, c.y, {});
        EXPECT_EQ(u.placed, c.placed) << c.what;
        if (c.placed) {
            EXPECT_EQ(u.x, c.x) << c.what;
            EXPECT_EQ(battle().grid[c.x][c.y].unitSlot, 1) << c.what;
            EXPECT_EQ(battle().grid[c.x][c.y].unitPlayer, 0) << c.what;
            EXPECT_TRUE(u.visible && u.identified) << c.what;
            EXPECT_EQ(battle().phase, MovementPhase) << c.what; // it was the last one to place
        } else {
            // A refused placement keeps the unit selected, so the next click can try again.
            EXPECT_EQ(battle().selectedUnit, 1) << c.what;
            EXPECT_EQ(battle().phase, PlacementPhase) << c.what;
        }
        // Placement says nothing, whether it succeeds or is refused.
        EXPECT_TRUE(messages().empty()) << c.what;
    }
}

TEST_F(Orders, PlacementNeverMovesAPlacedUnit)
{
    Unit& placed = field(0, 2, mediumHull, mediumTurret, 30, 60);
    Unit& next = field(0, 1, mediumHull, mediumTurret);
    battle().phase = PlacementPhase;
    battle().hotkeys[4][0] = 2;
    battle().selectedUnit = 1;
    recallHotkey(4); // does nothing while placing
    EXPECT_EQ(battle().selectedUnit, 1);
    battle().selectedUnit = 2; // however the selection came to name it
    // (33, 60) is a valid free cell in the zone, yet unit 2 stays where it is, and unit 1 is not
    // placed in its stead.
    clickAt(33, 60, {});
    EXPECT_EQ(placed.x, 30);
    EXPECT_EQ(battle().grid[33][60].unitSlot, -1);
    EXPECT_EQ(battle().grid[30][60].unitSlot, 2);
    EXPECT_FALSE(next.placed);
}

TEST_F(Orders, MovementClicksSelectAndOrder)
{
    Unit& tank = field(0, 1, mediumHull, mediumTurret, 10, 10);
    Unit& hover = field(0, 2, hoverHull, mediumTurret, 12, 10);
    field(1, 1, mediumHull, mediumTurret, 14, 10);
    Unit& wreck = field(0, 3, mediumHull, mediumTurret, 16, 10);
    wreck.destroyed = true;
    battle().phase = MovementPhase;

    clickAt(10, 10, {});
    EXPECT_EQ(battle().selectedUnit, 1);
    ASSERT_TRUE(hasPathWindow());
    EXPECT_EQ(battle().pathCentreX, 10);
    // The path window radius is taken from the hull's allowance: twice it for tracked hulls, the
    // allowance itself for hover.
    EXPECT_EQ(battle().pathRadius, 12); // tracked: twice the allowance of 6
    // Clicking an enemy clears the selection and releases the path window.
    clickAt(14, 10, {}); // an enemy
    EXPECT_EQ(battle().selectedUnit, -1);
    EXPECT_FALSE(hasPathWindow());
    clickAt(12, 10, {});
    EXPECT_EQ(battle().pathRadius, 7); // hover: the allowance itself
    clickAt(16, 10, {}); // own wreck
    EXPECT_EQ(battle().selectedUnit, -1);

    // Unit 1 is selected again before the order; the Ctrl click then sends it to the cell.
    clickAt(10, 10, {});
    clickAt(13, 10, {false, true, false}); // Ctrl: move order
    EXPECT_TRUE(tank.moving);
    EXPECT_EQ(battle().moveTargetX, 13);
    EXPECT_EQ(battle().moveTargetY, 10);
    // While the selected unit drives, plain clicks do not change the selection.
    clickAt(12, 10, {}); // ignored while moving
    EXPECT_EQ(battle().selectedUnit, 1);
    // A second move order is also refused; the first target stays.
    clickAt(11, 11, {false, true, false}); // so is a second move order
    EXPECT_EQ(battle().moveTargetX, 13);
    // The moving flag is cleared by hand so that the hover unit can be selected next.
    tank.moving = false;
    clickAt(12, 10, {});
    clickAt(12, 12, {false, true, false});
    EXPECT_TRUE(hover.moving);

    // Each move order plays one sound at the unit's cell centre (cell + 0.5) at height 0, picked
    // by hull.
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].sample, "TSS.wav");
    EXPECT_EQ(sounds[0].x, 10.5f);
    EXPECT_EQ(sounds[0].height, 0.0f);
    EXPECT_EQ(sounds[0].y, 10.5f);
    EXPECT_EQ(sounds[1].sample, "HSS.wav");
    EXPECT_EQ(sounds[1].x, 12.5f);

    // moveTargetX still holds 12 from the hover's order.
    battle().selectedUnit = -1;
    clickAt(20, 20, {false, true, false}); // no unit: no order
    EXPECT_EQ(battle().moveTargetX, 12);
}

TEST_F(Orders, AttackClicksSelectOnlyWithoutModifiers)
{
    field(0, 1, mediumHull, mediumTurret, 10, 10);
    field(0, 2, mediumHull, mediumTurret, 12, 10);
    battle().phase = AttackPhase;
    clickAt(10, 10, {});
    EXPECT_EQ(battle().selectedUnit, 1);
    // Only the movement phase prepares a path window on selection.
    EXPECT_FALSE(hasPathWindow()); // no path field in the attack phase
    // A click with modifiers is an order, not a selection, and it leaves the selection as it was.
    clickAt(12, 10, {false, true, false});
    EXPECT_EQ(battle().selectedUnit, 1);
    clickAt(12, 10, {false, false, true});
    EXPECT_EQ(battle().selectedUnit, 1);
    clickAt(30, 30, {});
    EXPECT_EQ(battle().selectedUnit, -1);
}

TEST_F(Orders, FireOrderRefusals)
{
    struct Case {
        const char* what;
        int32_t hull, turret;
        int32_t shell0, rounds0, shell1, rounds1, slot;
        bool hasActed;
    };
    // The twin gun spends two rounds a shot, so one round is not enough. In the last case slot 1
    // has rounds but no shell type.
    const Case cases[] = {
        {"twin gun with one round", heavyHull, heavyTurret, apShell, 1, -1, 0, 0, false},
        {"already acted", mediumHull, lightTurret, apShell, 5, -1, 0, 0, true},
        {"sensor turret", ifvHull, sensorTurret, -1, 0, -1, 0, 0, false},
        {"refuel unit", hqHull, refuelUnitTurret, -1, 40, -1, 90, 0, false},
        {"empty shell slot with rounds", mediumHull, lightTurret, apShell, 5, -1, 7, 1, false},
    };
    for (const Case& c : cases) {
        SetUp();
        Unit& u = field(0, 1, c.hull, c.turret, 10, 10);
        arm(u, c.shell0, c.rounds0, c.shell1, c.rounds1);
        u.shellSlot = c.slot;
        u.hasActed = c.hasActed;
        u.turretAngle = 7.0f;
        battle().phase = AttackPhase;
        battle().selectedUnit = 1;
        // Every case is refused before anything changes: the turret angle, both slots, the
        // projectiles and the messages are all as they were.
        EXPECT_FALSE(fireOrder(13, 14)) << c.what;
        EXPECT_EQ(u.turretAngle, 7.0f) << c.what; // refused before the turret turns
        EXPECT_EQ(u.ammo[0], c.rounds0) << c.what;
        EXPECT_EQ(u.ammo[1], c.rounds1) << c.what;
        EXPECT_FALSE(projectilesInFlight()) << c.what;
        EXPECT_TRUE(messages().empty()) << c.what;
    }
}

TEST_F(Orders, OutOfRangeTurnsTheTurretAndSpendsNothing)
{
    struct Case {
        int dx, dy;
        float angle;
    };
    // The 80mm gun reaches 13.33 cells; each of these is further.
    const Case cases[] = {
        {0, 14, 0.0f},
        {14, 0, 64.0f / 0.708333f},
        {0, -14, 128.0f / 0.708333f},
        {-14, 0, -64.0f / 0.708333f},
        {10, 10, 32.0f / 0.708333f},
    };
    // A shot straight along +y leaves the turret angle at 0; the others turn it towards their
    // target.
    for (const Case& c : cases) {
        SetUp();
        Unit& u = field(0, 1, mediumHull, lightTurret, 30, 30);
        arm(u, apShell, 5);
        battle().phase = AttackPhase;
        click(30, 30);
        click(30 + c.dx, 30 + c.dy, false, true);
        // The turret still turns towards the target, though nothing is spent and the unit has not
        // acted.
        EXPECT_NEAR(u.turretAngle, c.angle, 0.01) << c.dx << "," << c.dy;
        EXPECT_FALSE(u.hasActed);
        EXPECT_EQ(u.ammo[0], 5);
        EXPECT_EQ(texts(), (std::vector<std::string>{"Out of range, Sir!"}));
    }
}

// The supplier is player 0's slot 0, at (10, 10) and already selected in the attack phase. Its
// ammo slot 0 holds its ammunition stock and slot 1 its fuel stock.
class Resupply : public Orders {
protected:
    void SetUp() override
    {
        Orders::SetUp();
        battle().phase = AttackPhase;
        supplier = &field(0, 0, hqHull, refuelUnitTurret, 10, 10);
        battle().selectedUnit = 0;
    }
    // The pointer is set again by every SetUp, so it names the unit of the current case.
    Unit* supplier = nullptr;
};

TEST_F(Resupply, FuelAndAmmunitionFigures)
{
    struct Case {
        const char* what;
        int fuelStock, ammoStock;
        float lacksFuel;
        int short0, short1;
        float fuelAfter;
        int fuelStockAfter, ammo0After, ammo1After, ammoStockAfter;
        std::vector<std::string> said; // newest first
    };
    // The target: a medium hull (72 litres) with 20 and 10 rounds at most.
    const Case cases[] = {
        {"fuel stock too small", 5, 100, 12.7f, 0, 0, 72.0f - 12.7f + 5.0f, 0, 20, 10, 100,
         {"We used all our fuel stocks, Sir!", "Rearming and refueling, Sir!"}},
        {"whole litres only", 50, 100, 12.7f, 0, 0, 72.0f - 12.7f + 12.0f, 38, 20, 10, 100,
         {"Rearming and refueling, Sir!"}},
        {"ammunition stock too small", 50, 10, 0.0f, 8, 3, 72.0f, 50, 17, 12, 0,
         {"We used all our ammo stocks, Sir!", "Rearming and refueling, Sir!"}},
        {"ammunition stock just enough", 50, 12, 0.0f, 8, 3, 72.0f, 50, 20, 10, 1,
         {"Rearming and refueling, Sir!"}},
        {"half the stock is more than slot 0 lacks", 50, 10, 0.0f, 2, 9, 72.0f, 50, 20, 9, 0,
         {"We used all our ammo stocks, Sir!", "Rearming and refueling, Sir!"}},
    };
    for (const Case& c : cases) {
        SetUp();
        // Slot 0 is the ammunition stock and slot 1 the fuel stock.
        supplier->ammo[0] = c.ammoStock;
        supplier->ammo[1] = c.fuelStock;
        Unit& t = field(0, 1, mediumHull, lightTurret, 11, 11);
        arm(t, apShell, 20, heatShell, 10);
        // The target starts full: 72 litres, 20 and 10 rounds. Each case takes away what it lacks.
        t.fuel -= c.lacksFuel;
        t.ammo[0] -= c.short0;
        t.ammo[1] -= c.short1;
        // Case 1: it lacks 12.7 litres and the stock of 5 is given whole, so 72 - 12.7 + 5 = 64.3
        // and the stock is empty. Case 2: only 12 whole litres go, so the stock goes from 50 to
        // 38. Case 5: half of 10 is 5, more than the 2 that slot 0 lacks, so slot 0 takes 2 and
        // slot 1 the other 8, from 1 to 9.
        click(11, 11, false, true);
        EXPECT_TRUE(supplier->hasActed) << c.what;
        EXPECT_FLOAT_EQ(t.fuel, c.fuelAfter) << c.what;
        EXPECT_EQ(supplier->ammo[1], c.fuelStockAfter) << c.what;
        EXPECT_EQ(t.ammo[0], c.ammo0After) << c.what;
        EXPECT_EQ(t.ammo[1], c.ammo1After) << c.what;
        EXPECT_EQ(supplier->ammo[0], c.ammoStockAfter) << c.what;
        EXPECT_EQ(texts(), c.said) << c.what;
    }
}

TEST_F(Resupply, ReachAndTargets)
{
    struct Case {
        const char* what;
        int x, y;
        bool acted;
        const char* said;
    };
    // A diagonal neighbour counts as adjacent: (9, 9) is refused for being empty, not for
    // distance.
    const Case cases[] = {
        {"two cells away", 12, 10, false, "Must be adjacent, Sir!"},
        {"empty cell next door", 9, 9, false, "Bad Target, Sir!"},
        {"enemy next door", 11, 10, false, "Bad Target, Sir!"},
        {"own wreck", 10, 11, true, "Rearming and refueling, Sir!"},
        {"itself", 10, 10, false, "Bad Target, Sir!"},
    };
    for (const Case& c : cases) {
        SetUp();
        supplier->ammo[0] = 50;
        supplier->ammo[1] = 50;
        field(1, 1, mediumHull, lightTurret, 11, 10);
        field(0, 1, mediumHull, lightTurret, 10, 11).destroyed = true;
        // The order always speaks, and its last line names the reason or the success.
        resupplyOrder(c.x, c.y);
        EXPECT_EQ(supplier->hasActed, c.acted) << c.what;
        ASSERT_FALSE(messages().empty()) << c.what;
        EXPECT_EQ(messages().back().text, c.said) << c.what;
    }
    // One action a turn.
    ASSERT_TRUE(resupplyOrder(10, 11));
    clearMessages();
    EXPECT_FALSE(resupplyOrder(10, 11));
    EXPECT_TRUE(messages().empty());
}

TEST_F(Resupply, ASupplierNeverRefillsItsOwnStocks)
{
    // Its slots are its stocks: filling them from themselves would make its
    // supplies endless.
    supplier->ammo[0] = 90;
    supplier->ammo[1] = 195;
    supplier->ammoMax[0] = 100;
    supplier->ammoMax[1] = 200;
    // The supplier's own cell is a bad target, and nothing moves between its slots.
    EXPECT_FALSE(resupplyOrder(10, 10));
    EXPECT_FALSE(supplier->hasActed);
    EXPECT_EQ(supplier->ammo[0], 90);
    EXPECT_EQ(supplier->ammo[1], 195);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Bad Target, Sir!"}));
}

TEST_F(Orders, SwitchShell)
{
    Unit& u = field(0, 1, mediumHull, lightTurret, 10, 10);
    arm(u, apShell, 5, heatShell, 3);
    // With no unit selected, the switch does nothing.
    switchShell(); // nothing selected
    EXPECT_EQ(u.shellSlot, 0);
    battle().selectedUnit = 1;
    // The switch works in every phase: three switches take the slot 0 → 1 → 0 → 1.
    for (int32_t p : {PlacementPhase, MovementPhase, AttackPhase}) {
        battle().phase = p;
        switchShell();
    }
    EXPECT_EQ(u.shellSlot, 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Switching to HEAT Round, Sir!", "Switching to Standard AP Round, Sir!",
                                                 "Switching to HEAT Round, Sir!"}));
    clearMessages();
    Unit& single = field(0, 2, mediumHull, lightTurret, 12, 10);
    arm(single, apShell, 5);
    battle().selectedUnit = 2;
    // Slot 1 was never armed, so the slot stays at 0.
    switchShell(); // the other slot is empty: refused without a word
    EXPECT_EQ(single.shellSlot, 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(Orders, Hotkeys)
{
    field(0, 1, mediumHull, mediumTurret, 10, 10);
    Unit& b = field(0, 2, mediumHull, mediumTurret, 12, 10);
    battle().phase = MovementPhase;
    battle().selectedUnit = 1;
    // Each hotkey stores the selected unit's slot for the current player.
    storeHotkey(3);
    battle().selectedUnit = 2;
    storeHotkey(5);
    EXPECT_EQ(battle().hotkeys[3][0], 1);
    EXPECT_EQ(battle().hotkeys[5][0], 2);
    // Hotkeys are kept per player: player 1 has stored nothing under 3, so the recall clears the
    // selection and releases the path window.
    battle().currentPlayer = 1;
    recallHotkey(3); // player 1's digit 3 is still empty
    EXPECT_EQ(battle().selectedUnit, -1);
    EXPECT_FALSE(hasPathWindow());
    battle().currentPlayer = 0;

    recallHotkey(3);
    EXPECT_EQ(battle().selectedUnit, 1);
    EXPECT_TRUE(hasPathWindow());
    EXPECT_EQ(battle().pathCentreX, 10);

    // While the selected unit drives, another hotkey would strand it mid-step.
    unitAt(0, 1).moving = true;
    // The recall is refused and unit 1 stays selected.
    recallHotkey(5);
    EXPECT_EQ(battle().selectedUnit, 1);
    unitAt(0, 1).moving = false;

    // A recall that finds the unit destroyed clears both the selection and the hotkey.
    b.destroyed = true;
    recallHotkey(5);
    EXPECT_EQ(battle().selectedUnit, -1);
    EXPECT_EQ(battle().hotkeys[5][0], -1);
    EXPECT_FALSE(hasPathWindow());

    battle().hotkeys[7][0] = 999; // a saved game's nonsense selects nothing
    recallHotkey(7);
    EXPECT_EQ(battle().selectedUnit, -1);
}

} // namespace

namespace {

TEST_F(Orders, ShotsSpendTheirRoundsAndSpawnOneProjectilePerRound)
{
    struct Case {
        const char* what;
        int32_t hull, turret, shell, rounds;
        int dx, dy;
        int left;
        std::size_t projectiles;
    };
    // The artillery target is about 28 cells away.
    const Case cases[] = {
        {"80mm gun", mediumHull, lightTurret, apShell, 5, 0, 10, 4, 1},
        {"twin 80mm: two rounds a shot", heavyHull, heavyTurret, apShell, 3, 10, 0, 1, 2},
        {"machine gun: one round, fifteen bullets", lightHull, mgTurret, mgShell, 4, -3, -4, 3, 15},
        {"artillery far off", artilleryHull, artilleryTurret, smokeShell, 2, 20, 20, 1, 6},
    };
    for (const Case& c : cases) {
        SetUp();
        Unit& u = field(0, 1, c.hull, c.turret, 20, 20);
        arm(u, c.shell, c.rounds);
        battle().phase = AttackPhase;
        battle().selectedUnit = 1;
        // A successful shot marks the unit as acted and says nothing.
        EXPECT_TRUE(fireOrder(20 + c.dx, 20 + c.dy)) << c.what;
        EXPECT_TRUE(u.hasActed) << c.what;
        EXPECT_EQ(u.ammo[0], c.left) << c.what;
        // The number of projectiles comes from the shot, not the rounds: the machine gun spends
        // one round for fifteen bullets.
        EXPECT_EQ(newProjectiles().size(), c.projectiles) << c.what;
        EXPECT_TRUE(messages().empty()) << c.what;
        // The same order again in the same turn is refused.
        EXPECT_FALSE(fireOrder(20 + c.dx, 20 + c.dy)) << c.what; // one action a turn
    }
}

} // namespace

namespace {

// The 80mm gun reaches 13.33 cells, measured between cell centres.
TEST_F(Orders, RangeIsTheStraightDistanceBetweenCellCentres)
{
    struct Case {
        int dx, dy;
        bool fires;
    };
    // The case (13, 3) lies at 13.34 cells, just past the 13.33 reach, so it is refused.
    const Case cases[] = {
        {13, 0, true}, {0, -13, true}, {9, 9, true}, {13, 2, true}, // 13.15
        {13, 3, false},                                              // 13.34
        {10, 9, false},                                              // 13.45
        {14, 0, false},
    };
    for (const Case& c : cases) {
        SetUp();
        Unit& u = field(0, 1, mediumHull, lightTurret, 30, 30);
        arm(u, apShell, 5);
        battle().phase = AttackPhase;
        battle().selectedUnit = 1;
        // A refused shot spends nothing: 5 rounds are left, against 4 after a hit or miss.
        EXPECT_EQ(fireOrder(30 + c.dx, 30 + c.dy), c.fires) << c.dx << "," << c.dy;
        EXPECT_EQ(u.ammo[0], c.fires ? 4 : 5) << c.dx << "," << c.dy;
    }
}

} // namespace
