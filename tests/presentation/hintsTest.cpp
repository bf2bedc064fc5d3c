// The hint line against battle states: each phase, a unit selected or not,
// out of fuel, out of rounds, already moved or fired, a target out of reach,
// a supply unit beside a friend. Each row also gives the order the hint
// speaks of to the rules, so that a hint that promises what the rules
// refuse (or the other way round) fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "battle/core/logicTick.h"
#include "battle/core/orders.h"
#include "battle/core/pathField.h"
#include "battle/core/turnFlow.h"
#include "battle/data/mapFile.h"
#include "battle/presentation/controlsCard.h"
#include "battle/presentation/hints.h"
#include "battle/simulation/projectiles.h"
#include "battle/simulation/visibility.h"
#include "battle/state/battleState.h"

namespace vxm {
namespace {

// Catalogue rows the cases use.
constexpr int lightHull = 3, implacementHull = 6, refuelHull = 7;
// Catalogue rows for the light tank's turret and its two shell kinds; lightTank loads AP in slot 0
// and HEAT in slot 1, the order in which the attack hints name them.
constexpr int lightTurret = 4;
constexpr int apRound = 1, heatRound = 2;

// Resets the given slot of player 0 to a default Unit, so nothing from an earlier case remains,
// then places it at (x, y) and marks that cell with the slot and player so the rules find it
// there. Shell types of -1 mean no shell kind, and fuel starts at the hull's full capacity.
// strncpy copies at most size - 1 characters, so the last byte keeps the value the reset gave it.
Unit& put(int slot, const char* name, int hull, int turret, int x, int y)
{
    Unit& u = unitAt(0, slot);
    u = Unit{};
    std::strncpy(u.name, name, sizeof u.name - 1);
    u.hullType = hull;
    u.turretType = turret;
    u.shellType[0] = u.shellType[1] = -1;
    u.present = u.placed = true;
    u.x = x;
    u.y = y;
    u.fuel = hullTypes[hull].fuelCapacity;
    battle().grid[x][y].unitSlot = slot;
    battle().grid[x][y].unitPlayer = 0;
    return u;
}

// Twelve AP and six HEAT rounds, each at its maximum; the hints quote these counts, and a resupply
// is expected to bring ammo[0] back up to ammoMax, 12.
Unit& lightTank(int slot, int x, int y)
{
    Unit& u = put(slot, "Light Tank", lightHull, lightTurret, x, y);
    u.shellType[0] = apRound;
    u.shellType[1] = heatRound;
    u.ammo[0] = u.ammoMax[0] = 12;
    u.ammo[1] = u.ammoMax[1] = 6;
    return u;
}

// On a supply unit the two ammo entries hold its stocks: the hint reads them back as "200
// ammunition, 500 fuel".
Unit& supplyTruck(int slot, int x, int y)
{
    Unit& u = put(slot, "Fuel Bowser", refuelHull, refuelTurret, x, y);
    u.ammo[0] = 200;
    u.ammo[1] = 500;
    return u;
}

// Each test starts from reset rules on a 40 x 40 map with player 0 alone, in the movement phase,
// with nothing selected. Table-driven tests call SetUp again for every row, so that each row
// starts from the same state. TearDown clears shells and the path window so that neither reaches
// the next test.
class HintTest : public testing::Test {
protected:
    void SetUp() override
    {
        resetRules();
        battle().mapWidth = battle().mapHeight = 40;
        battle().lastPlayer = 0;
        battle().currentPlayer = 0;
        battle().armyNames[0] = "Training Platoon";
        battle().phase = MovementPhase;
        battle().selectedUnit = -1;
    }
    void TearDown() override
    {
        clearProjectiles();
        releasePathWindow();
        resetRules();
    }

    // Renders the hint for one input state: whether Alt is held, the cell under the cursor, and
    // whether to name the controls card. The defaults are Alt up, cursor on (0, 0) and no card.
    std::string hint(bool alt = false, int cx = 0, int cy = 0, bool mentionCard = false)
    {
        return hintText(hintSituation(alt, cx, cy, mentionCard));
    }

    // In the movement phase the path window is prepared for the chosen unit, as the move hints and
    // the move order use it; in other phases only the selection changes.
    void select(int slot)
    {
        battle().selectedUnit = slot;
        if (battle().phase == MovementPhase)
            preparePathWindowFor(slot);
    }

    // Alt pressed over (tx, ty): what the logic tick does with the path field.
    void showWayTo(int tx, int ty)
    {
        computePathField(tx, ty);
        battle().pathPreviewX = tx;
        battle().pathPreviewY = ty;
    }

    // The move order given and played out: did the unit leave its cell?
    bool drives(int slot, int tx, int ty)
    {
        Unit& u = unitAt(0, slot);
        const int x = u.x, y = u.y;
        // The click carries the second modifier, the Ctrl+click that drives. moveStep is then
        // repeated while the unit is moving, at most 400 times, so a unit that never stops cannot
        // hang the test.
        clickAt(tx, ty, Modifiers{false, true, false});
        for (int i = 0; i < 400 && u.moving; ++i)
            moveStep(slot);
        // Only the end cell is compared, so a unit that moved and came back to where it started
        // counts as not having driven.
        return u.x != x || u.y != y;
    }
};

// Three unplaced tanks are made at (0, 0) and the cell is cleared again after each one. With slots
// 0 and 1 still unplaced and slot 2 selected, "2 more" counts the unplaced units other than the
// selected one; once 1 and 2 are placed, slot 0 is "the last".
TEST_F(HintTest, PlacementSaysWhichUnitAndHowManyAreLeft)
{
    battle().phase = PlacementPhase;
    for (int slot = 0; slot < 3; ++slot) {
        Unit& u = lightTank(slot, 0, 0);
        u.placed = false;
        battle().grid[0][0].unitSlot = -1;
    }
    std::strncpy(unitAt(0, 2).name, "Hover Tank", sizeof unitAt(0, 2).name);
    battle().selectedUnit = 2;
    EXPECT_EQ(hint(), "Click a cell inside your start area to place your Hover Tank (2 more to place). The movement "
                      "phase begins once all are placed.");
    unitAt(0, 1).placed = unitAt(0, 2).placed = true;
    battle().selectedUnit = 0;
    EXPECT_EQ(hint(), "Click a cell inside your start area to place your Light Tank (the last to place). The movement "
                      "phase begins once all are placed.");
    // rfind(prefix, 0) == 0 checks that the text starts with the prefix: naming the card puts its
    // line before the placement hint.
    EXPECT_EQ(hint(false, 0, 0, true).rfind("H: every control on a card. Click a cell", 0), 0u);
}

// For each row: a fresh tank at (20, 20), the row's change, the general hint before selection, the
// selected hint, and then an order to drive two cells south. A hint that offers a drive must come
// with a move that really happens, and the other way round.
TEST_F(HintTest, MovementFollowsWhatTheMoveStepAllows)
{
    struct Case {
        const char* what;
        std::function<void(Unit&)> setUp;
        bool drives; // Ctrl+click beside it moves the unit
        const char* expected;
    };
    const Case cases[] = {
        {"ready", [](Unit&) {}, true,
         "Hold Alt over a cell to mark the way there, then Ctrl+click that cell to drive your Light Tank. F9: end the "
         "movement phase."},
        {"out of fuel", [](Unit& u) { u.fuel = 1.0f, u.moveUsed = 2.0f; }, false,
         "Your Light Tank is out of fuel, Sir: a supply unit beside it can refuel it in the attack phase. F9: end "
         "the movement phase."},
        {"moved its whole allowance", [](Unit& u) { u.moveUsed = static_cast<float>(hullTypes[lightHull].moveAllowance); },
         false,
         "Your Light Tank has used all its moves this turn, Sir. Select another unit, or F9: end the movement "
         "phase."},
        {"dug in", [](Unit& u) { u.hullType = implacementHull; }, false,
         "Your Light Tank is dug in and cannot move. Select another unit, or F9: end the movement phase."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Unit& u = lightTank(1, 20, 20);
        c.setUp(u);
        EXPECT_EQ(hint(), "Click one of your units to select it. F9: end the movement phase.");
        select(1);
        EXPECT_EQ(hint(), c.expected);
        showWayTo(20, 22);
        EXPECT_EQ(drives(1, 20, 22), c.drives);
    }
}

// The grass cell (8, 20) is ringed by water, so it cannot be reached although it lies near, and
// (8, 19) is water itself. A target allowance + 3 cells east can be reached but not this turn;
// with nothing used yet, the moves left equal the hull's allowance, 8 in the expected text.
TEST_F(HintTest, AltHeldSaysWhetherTheWayReachesTheCell)
{
    // Water all round a cell to the west; open grass elsewhere.
    for (int x = 6; x <= 10; ++x)
        for (int y = 18; y <= 22; ++y)
            battle().grid[x][y].terrain = Water;
    battle().grid[8][20].terrain = Grass;
    lightTank(1, 20, 20);
    select(1);
    const int allowance = hullTypes[lightHull].moveAllowance;
    struct Case {
        int tx, ty;
        const char* expected;
    };
    const Case cases[] = {
        {20, 23, "Ctrl+click the cell at the end of the marked way to drive your Light Tank there."},
        {20 + allowance + 3, 20,
         "Too far for this turn, Sir: your Light Tank has 8 moves left and would stop where the marked way ends."},
        {8, 20, "No way there for your Light Tank, Sir: the ground is impassable or blocked."},
        {8, 19, "No way there for your Light Tank, Sir: the ground is impassable or blocked."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tx) + "," + std::to_string(c.ty));
        showWayTo(c.tx, c.ty);
        EXPECT_EQ(hint(true, c.tx, c.ty), c.expected);
        // With Alt released, the hint falls back to the selected unit's line whatever the cursor
        // is over.
        EXPECT_EQ(hint(false, c.tx, c.ty).rfind("Hold Alt over a cell", 0), 0u) << "Alt let go";
    }
    // The way shown is driven to its end; a way too far stops short.
    showWayTo(20, 23);
    ASSERT_TRUE(drives(1, 20, 23));
    // x * 100 + y folds both coordinates into one check: (20, 23) gives 2023.
    EXPECT_EQ(unitAt(0, 1).x * 100 + unitAt(0, 1).y, 20 * 100 + 23);
}

// The target (20, 25) lies five cells from the tank, inside the 13-cell AP range quoted further
// down, so only the row's change decides whether the shot goes.
TEST_F(HintTest, AttackFollowsWhatTheFireOrderAllows)
{
    battle().phase = AttackPhase;
    struct Case {
        const char* what;
        std::function<void(Unit&)> setUp;
        bool fires; // Alt+click on a cell in range fires
        const char* expected;
    };
    const Case cases[] = {
        {"ready", [](Unit&) {}, true,
         "Alt+click a cell to fire your Light Turret (Standard AP Round, 12 rounds). W: the other shell. F9: end "
         "your turn."},
        {"one shell kind", [](Unit& u) { u.shellType[1] = -1, u.ammo[1] = 0; }, true,
         "Alt+click a cell to fire your Light Turret (Standard AP Round, 12 rounds). F9: end your turn."},
        {"fired already", [](Unit& u) { u.hasActed = true; }, false,
         "Your Light Tank has fired this turn. Select another unit, or F9: end your turn."},
        {"this shell spent", [](Unit& u) { u.ammo[0] = 0; }, false,
         "Your Light Tank has no Standard AP Round left, Sir. W: switch to HEAT Round (6 rounds)."},
        {"every shell spent", [](Unit& u) { u.ammo[0] = u.ammo[1] = 0; }, false,
         "Your Light Tank is out of rounds, Sir: a supply unit beside it can rearm it. Select another unit, or F9: "
         "end your turn."},
        {"no gun", [](Unit& u) { u.turretType = 2; }, false,
         "Your Light Tank carries no gun. Select another unit, or F9: end your turn."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        battle().phase = AttackPhase;
        Unit& u = lightTank(1, 20, 20);
        c.setUp(u);
        EXPECT_EQ(hint(), "Click one of your units to select it. F9: end your turn.");
        select(1);
        EXPECT_EQ(hint(false, 20, 25), c.expected);
        EXPECT_EQ(fireOrder(20, 25), c.fires);
        // The shell just fired is removed so that the next row's hint does not report shells in
        // flight.
        clearProjectiles();
    }
}

// Targets step out by d cells east and d / 2 cells south. At each distance the hint must say "out
// of range" exactly when the fire order is refused.
TEST_F(HintTest, OutOfRangeExactlyWhereTheShotCannotGo)
{
    battle().phase = AttackPhase;
    Unit& u = lightTank(1, 2, 2);
    u.ammo[0] = 30; // a shot at every distance in range
    select(1);
    int refused = 0;
    for (int d = 1; d < 30; ++d) {
        SCOPED_TRACE(d);
        // hasActed is cleared before each shot, so that an earlier shot does not refuse this one.
        // The 30 rounds cover all 29 distances.
        u.hasActed = false;
        const bool saysOutOfRange = hint(false, 2 + d, 2 + d / 2).rfind("Out of range there", 0) == 0;
        EXPECT_NE(saysOutOfRange, fireOrder(2 + d, 2 + d / 2));
        clearProjectiles();
        refused += saysOutOfRange ? 1 : 0;
    }
    EXPECT_GT(refused, 10);
    // (30, 2) is 28 cells east of the tank, past the 13 cells the text quotes.
    EXPECT_EQ(hint(false, 30, 2), "Out of range there, Sir: the Standard AP Round of your Light Turret carries 13 "
                                  "cells. Pick a nearer cell.");
}

// With no friend beside it, the supply unit's hint explains how to bring one. A tank placed
// diagonally at (21, 21) counts as beside it; the order then refills its spent AP back to 12.
TEST_F(HintTest, SupplyUnitNamesTheFriendBesideIt)
{
    battle().phase = AttackPhase;
    supplyTruck(1, 20, 20);
    select(1);
    EXPECT_EQ(hint(), "Your Fuel Bowser rearms and refuels a unit of yours beside it: drive one next to it in the "
                      "movement phase. F9: end your turn.");
    Unit& tank = lightTank(2, 21, 21);
    tank.ammo[0] = 0;
    EXPECT_EQ(hint(), "Alt+click your Light Tank beside it to rearm and refuel it (stocks: 200 ammunition, 500 fuel). "
                      "F9: end your turn.");
    EXPECT_TRUE(resupplyOrder(21, 21));
    EXPECT_EQ(tank.ammo[0], 12);
    EXPECT_EQ(hint(), "Your Fuel Bowser has resupplied a unit this turn. Select another unit, or F9: end your turn.");

    battle().phase = MovementPhase;
    // The resupply set hasActed; it is cleared by hand so that the movement-phase hint speaks of
    // moving, not of the turn's action.
    unitAt(0, 1).hasActed = false;
    select(1);
    EXPECT_EQ(hint(), "Hold Alt over a cell to mark the way there, then Ctrl+click that cell to drive your Fuel "
                      "Bowser. Beside a unit of yours it can resupply it in the attack phase. F9: end the movement "
                      "phase.");
}

TEST_F(HintTest, OtherTurnsAndShellsInFlight)
{
    lightTank(1, 20, 20);
    select(1);
    spawnProjectile(5, 1, 5, 0, 0, 0, apRound, 10, "HTS.wav", false);
    // A shell in flight overrides the selected unit's hint.
    EXPECT_EQ(hint(), "Shells in flight: wait for them to land before ending the phase.");
    clearProjectiles();
    // Once computerPlayers is set to 1, the hint for player 0's turn names the army set in SetUp
    // and says how to hurry it.
    battle().computerPlayers = 1u;
    EXPECT_EQ(hint(false, 0, 0, true), "H: every control on a card. The computer is playing Training Platoon. Hold "
                                       "Space to hurry it.");
}

// Whether an enemy is in sight is the rules' own sight of the player's
// units; the hint names no place the player cannot see.
TEST_F(HintTest, NoEnemyInSightSaysWhereToLookWithoutGivingItAway)
{
    // A second player is enabled; its one tank sits at (20, 38) out of sight, at (20, 24) in
    // sight, or stays unplaced. The visibility check ties the expected hint to the rules' own
    // sight.
    struct Case {
        const char* what;
        int enemyY; // -1: the enemy has no unit on the map
        int32_t phase;
        const char* expected;
    };
    const Case cases[] = {
        {"hidden, movement", 38, MovementPhase,
         "No enemy in sight: drive towards the middle of the map. Click one of your units to select it. F9: end "
         "the movement phase."},
        {"hidden, attack", 38, AttackPhase,
         "No enemy in sight. Click one of your units to select it. F9: end your turn."},
        {"in sight", 24, MovementPhase, "Click one of your units to select it. F9: end the movement phase."},
        {"none on the map", -1, AttackPhase, "Click one of your units to select it. F9: end your turn."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        battle().lastPlayer = 1;
        battle().phase = c.phase;
        lightTank(1, 20, 20); // looks towards +y
        Unit& enemy = unitAt(1, 1);
        enemy = Unit{};
        enemy.hullType = lightHull;
        enemy.turretType = lightTurret;
        enemy.present = true;
        enemy.placed = c.enemyY >= 0;
        enemy.x = 20;
        enemy.y = std::max(c.enemyY, 0);
        updateVisibility();
        EXPECT_EQ(enemy.visible, c.enemyY == 24);
        EXPECT_EQ(hint(), c.expected);
        select(1);
        // Once a unit is selected, the enemy advice disappears in every row.
        EXPECT_EQ(hint().find("enemy"), std::string::npos) << "only when nothing is selected";
    }
}

// The sample text breaks at one blank into two lines, each within hintWidth. Empty text gives no
// lines, and a word longer than the width stands alone on its line uncut.
TEST(HintWrapTest, BreaksAtBlanksWithinTheWidth)
{
    const std::string text = "Hold Alt over a cell to mark the way there, then Ctrl+click that cell to drive your "
                             "Light Tank.";
    const std::vector<std::string> lines = wrapHint(text, hintWidth);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0] + " " + lines[1], text);
    for (const std::string& l : lines)
        EXPECT_LE(l.size(), hintWidth);
    EXPECT_TRUE(wrapHint("", hintWidth).empty());
    EXPECT_EQ(wrapHint("averyveryverylongword x", 5), (std::vector<std::string>{"averyveryverylongword", "x"}));
}

// Entries are joined with '|' and a leading '|' is added, so "|S|" matches only a whole entry S
// and not the letter inside another key, and the first entry matches too.
TEST(ControlsCardTest, EveryPhaseAndEveryKeyOfTheTable)
{
    std::string controls, headings;
    for (const ControlEntry& e : controlEntries()) {
        headings += e.heading + "|";
        controls += e.control + "|";
        EXPECT_LE(e.effect.size(), 45u) << e.effect; // fits right of the key column
    }
    for (const char* h : {"Placement phase", "Movement phase", "Attack phase", "At any time"})
        EXPECT_NE(headings.find(h), std::string::npos) << h;
    for (const char* k : {"left click", "Ctrl + left click", "Alt + left click", "Alt pressed", "right button + mouse",
                          "W", "0-9, Shift+0-9", "|S|", "|V|", "F1", "F9", "Enter", "F2", "F12", "Space (held)",
                          "|H|", "Ctrl+Q"})
        EXPECT_NE(("|" + controls).find(k), std::string::npos) << k;
    // Toggling twice brings the card back to hidden, but controlsCardEverShown stays true.
    EXPECT_FALSE(controlsCardShown());
    toggleControlsCard();
    EXPECT_TRUE(controlsCardShown());
    toggleControlsCard();
    EXPECT_FALSE(controlsCardShown());
    EXPECT_TRUE(controlsCardEverShown());
}

} // namespace
} // namespace vxm
