// The computer player: it plays by the controls, from its own player's
// knowledge, and its orders are ones the rules accept.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "battle/simulation/dice.h"
#include "battle/computer/computer.h"
#include "battle/computer/hand.h"
#include "battle/computer/knowledge.h"
#include "battle/computer/planning.h"
#include "battle/core/emailGame.h"
#include "battle/core/outcome.h"
#include "battle/session/options.h"
#include "battle/core/turnFlow.h"
#include "battle/simulation/visibility.h"
#include "support/tempDir.h"
#include "tests/battle/computer/computerFixture.h"
#include "tests/battle/core/coreFixture.h"
#include "battle/view/view.h"

namespace vxm::coretest {
namespace {

struct TickRecord {
    InputSnapshot in;
    int cursorX, cursorY;
    bool operator==(const TickRecord& o) const
    {
        return in.leftButton == o.in.leftButton && in.ctrl == o.in.ctrl && in.alt == o.in.alt &&
               in.keyW == o.in.keyW && in.keyF9 == o.in.keyF9 && cursorX == o.cursorX && cursorY == o.cursorY;
    }
};

class ComputerTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        computer::resetComputer();
    }
    void TearDown() override
    {
        computer::resetComputer();
        CoreTest::TearDown();
    }

    // Ticks of the computer for the current player until the turn passes.
    std::vector<TickRecord> playTurn(int limit = 20000)
    {
        std::vector<TickRecord> ticks;
        const int player = battle().currentPlayer;
        for (int i = 0; i < limit && battle().currentPlayer == player; ++i) {
            for (int e = 0; e < unitTableSize; ++e)
                if (e % playerCount != player && battle().units[e].present && battle().units[e].visible)
                    everSeen[e] = true;
            InputSnapshot in = computer::computerTick();
            ticks.push_back({in, in.cursorX, in.cursorY});
            timerTicks = timerTicks + 1;
            runLogicTick(in);
        }
        return ticks;
    }

    // A 32 x 32 map with a pocket in the top right, open only at its bottom
    // right corner; two tanks of player 0 at the bottom, the enemy's in the
    // pocket.
    static void setUpThePocket()
    {
        drawMap({"....................#...........", "....................#...........",
                 "....................#...........", "....................#...........",
                 "....................#...........", "....................#...........",
                 "....................#...........", "....................##########..",
                 "................................"},
                32);
        battle().lastPlayer = 1;
        for (int slot : {1, 2})
            tank(0, slot, 12 + 4 * slot, 28, 2).fuel = 500.0f; // fuel is not what is tested
        tank(1, 1, 27, 2);
    }

    // A long open field, 32 x 96, with an enemy tank at its top and player
    // 0's Head Quarters at its bottom; with `bowser` a Fuel Bowser on
    // (bx, by) too. Each holds rounds and fuel to hand out. Returns the
    // Bowser, or nullptr without one.
    static Unit* setUpTheLongField(bool bowser, int bx = 24, int by = 90)
    {
        resetRules();
        seedDice(1);
        computer::resetComputer();
        drawMap({"................................"}, 96);
        battle().lastPlayer = 1;
        std::vector<Unit*> suppliers{&field(0, 0, hqHull, refuelUnitTurret, 16, 92, 2)};
        if (bowser)
            suppliers.push_back(&field(0, 3, refuelTruckHull, refuelUnitTurret, bx, by, 2));
        for (Unit* s : suppliers) {
            s->ammo[0] = s->ammoMax[0] = 100;
            s->ammo[1] = s->ammoMax[1] = 200;
        }
        tank(1, 1, 16, 4);
        return bowser ? suppliers.back() : nullptr;
    }

    // Enemy entries the playing side's sight showed at any tick of playTurn.
    std::array<bool, unitTableSize> everSeen{};

    static Unit& tank(int player, int slot, int x, int y, int heading = 0)
    {
        Unit& u = field(player, slot, mediumHull, mediumTurret, x, y, heading);
        arm(u, apShell, 20, heatShell, 12);
        return u;
    }
};

// The enemy in the walled yard is out of every sight line; nothing the
// computer does may differ for its being there, at any level.
TEST_F(ComputerTest, AHiddenEnemyChangesNoDecision)
{
    for (ComputerLevel level : {EasyLevel, NormalLevel, HardLevel}) {
        const std::initializer_list<const char*> map = {
            "................................", "........................#####...",
            "........................#...#...", "........................#...#...",
            "........................#####...", "................................",
            "................................", "................................",
            "..........######................", "................................",
        };
        std::vector<std::vector<TickRecord>> runs;
        for (bool hidden : {false, true}) {
            resetBattleState();
            resetLogicTick();
            clearProjectiles();
            clearMessages();
            computer::resetComputer();
            computer::setLevel(0, level);
            seedDice(5);
            drawMap(map, 32);
            battle().lastPlayer = 1;
            tank(0, 0, 8, 20, 2);
            tank(0, 1, 12, 20, 2);
            tank(0, 2, 16, 22, 2);
            tank(1, 0, 12, 11, 0);
            if (hidden)
                tank(1, 1, 26, 3);
            battle().phase = PlacementPhase;
            nextUnitToPlace();
            ASSERT_EQ(battle().phase, MovementPhase);
            runs.push_back(playTurn());
            if (hidden) {
                EXPECT_FALSE(everSeen[1 * playerCount + 1]) << "the fixture must keep the yard out of sight";
            }
        }
        ASSERT_GT(runs[0].size(), 10u) << "level " << level;
        EXPECT_TRUE(runs[0] == runs[1]) << "level " << level;
    }
}

// Hard plays its turn ahead on the battle it believes in. Whatever a hidden
// enemy in the walled yard is, has and has done, that battle and the orders
// it leads to stay the same: the yard is out of every sight line, and the
// enemy tank in the open is there so that Hard has something to plan against.
TEST_F(ComputerTest, HardsOrdersAreTheSameWhateverAHiddenEnemyDoes)
{
    struct Hidden {
        const char* what;
        int hull = -1, x = 0, y = 0, heading = 0;
        float structure = 1.0f, fuel = 1.0f;
        bool fired = false;
    };
    const Hidden cases[] = {
        {"no one"},
        {"a whole tank in the yard's corner", mediumHull, 25, 2, 0},
        {"a wrecked-looking heavy tank that has fired and driven", heavyHull, 27, 3, 3, 0.1f, 0.2f, true},
        {"a light tank facing the other way", lightHull, 26, 2, 2},
    };
    std::vector<std::vector<TickRecord>> runs;
    std::vector<std::vector<std::array<int, 4>>> believed;
    for (const Hidden& h : cases) {
        resetBattleState();
        resetLogicTick();
        clearProjectiles();
        clearMessages();
        computer::resetComputer();
        computer::setLevel(0, HardLevel);
        seedDice(5);
        drawMap({"................................", "........................#####...",
                 "........................#...#...", "........................#...#...",
                 "........................#####...", "................................",
                 "................................", "................................",
                 "..........######................", "................................"},
                32);
        battle().lastPlayer = 1;
        tank(0, 0, 8, 20, 2);
        tank(0, 1, 12, 20, 2);
        tank(0, 2, 16, 22, 2);
        tank(1, 0, 12, 11, 0);
        if (h.hull >= 0) {
            Unit& u = field(1, 1, h.hull, h.hull == heavyHull ? heavyTurret : h.hull == lightHull ? lightTurret : mediumTurret,
                            h.x, h.y, h.heading);
            arm(u, apShell, h.fired ? 2 : 20, heatShell, 12);
            u.hullSdc = u.turretSdc = h.structure;
            u.fuel *= h.fuel;
            u.moveUsed = h.fired ? 3.0f : 0.0f;
            u.hasActed = h.fired;
        }
        battle().phase = PlacementPhase;
        nextUnitToPlace();
        ASSERT_EQ(battle().phase, MovementPhase);
        computer::observe(0);
        const Battle guess = computer::believedBattle(0);
        std::vector<std::array<int, 4>> enemy;
        for (int e = 0; e < unitTableSize; ++e)
            if (e % playerCount != 0 && guess.units[e].present)
                enemy.push_back({e, guess.units[e].x, guess.units[e].y, guess.units[e].hullType});
        believed.push_back(enemy);
        runs.push_back(playTurn());
        EXPECT_FALSE(everSeen[1 * playerCount + 1]) << h.what << ": the fixture must keep the yard out of sight";
    }
    ASSERT_GT(runs[0].size(), 10u);
    ASSERT_FALSE(believed[0].empty()) << "the tank in the open is believed in";
    for (std::size_t i = 1; i < runs.size(); ++i) {
        EXPECT_EQ(believed[i], believed[0]) << cases[i].what;
        EXPECT_TRUE(runs[i] == runs[0]) << cases[i].what;
    }
}

// Seeded battles between two computer players on a map with walls, water and
// a bridge: no order is refused for a reason the computer could have known,
// and the battle moves on: units placed, shots fired, rounds passing. The
// seeds pit the levels against each other.
TEST_F(ComputerTest, OrdersAreOnesTheRulesAccept)
{
    const ComputerLevel pairs[][2] = {{NormalLevel, NormalLevel}, {EasyLevel, HardLevel}, {HardLevel, NormalLevel},
                                      {EasyLevel, EasyLevel}};
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        resetBattleState();
        resetLogicTick();
        clearProjectiles();
        clearMessages();
        computer::resetComputer();
        computer::setLevel(0, pairs[seed - 1][0]);
        computer::setLevel(1, pairs[seed - 1][1]);
        seedDice(seed);
        drawMap({"........................................", "..........#####...........####..........",
                 "........................................", "~~~~~~~~~~~~~~~~~~~bb~~~~~~~~~~~~~~~~~~~",
                 "........................................", ".....###...............###..............",
                 "........................................"},
                40);
        // Lay the picture out over the full height: rows 0..6 repeat below.
        for (int y = 7; y < battle().mapHeight; ++y)
            for (int x = 0; x < battle().mapWidth; ++x)
                battle().grid[x][y].terrain = y == 20 ? (x == 19 || x == 20 ? 3 : 2) : (y % 9 == 5 && x % 7 < 3 ? 4 : 0);
        battle().lastPlayer = 1;
        for (int p = 0; p < 2; ++p) {
            field(p, 0, hqHull, refuelUnitTurret);
            arm(tank(p, 1, 0, 0), apShell, 20, heatShell, 12);
            unitAt(p, 1).placed = false;
            battle().grid[0][0].unitSlot = -1;
            Unit& hover = field(p, 2, hoverHull, lightTurret);
            arm(hover, sabotShell, 16, heatShell, 10);
            Unit& gun = field(p, 3, artilleryHull, artilleryTurret);
            arm(gun, scatterShell, 8, smokeShell, 8);
            Unit& truck = field(p, 4, refuelTruckHull, refuelUnitTurret);
            truck.ammo[0] = truck.ammoMax[0] = 100;
            truck.ammo[1] = truck.ammoMax[1] = 200;
        }
        nextUnitToPlace();
        int shots = 0;
        for (int i = 0; i < 200000 && battle().roundNumber < 6; ++i) {
            InputSnapshot in = computer::computerTick();
            timerTicks = timerTicks + 1;
            const std::size_t before = projectiles().size() + newProjectiles().size();
            runLogicTick(in);
            if (projectiles().size() + newProjectiles().size() > before)
                ++shots;
            for (const Message& m : messages())
                for (const char* refused : {"Out of range, Sir!", "Must be adjacent, Sir!", "Bad Target, Sir!",
                                            "Can't end turn.  Projectiles in motion"})
                    ASSERT_NE(m.text, refused) << "seed " << seed << ", round " << battle().roundNumber;
            clearMessages();
        }
        EXPECT_EQ(battle().roundNumber, 6) << "seed " << seed;
        for (int p = 0; p < 2; ++p)
            for (int s = 0; s <= 4; ++s)
                EXPECT_TRUE(unitAt(p, s).placed) << "seed " << seed << " player " << p << " slot " << s;
        EXPECT_GT(shots, 0) << "seed " << seed;
    }
}

// A placement click on a cell an unseen enemy holds does nothing; the
// computer tries elsewhere rather than clicking there for ever.
TEST_F(ComputerTest, PlacementGoesOnWhereAnUnseenUnitHoldsTheChosenCell)
{
    drawMap({"................................"}, 32);
    battle().lastPlayer = 1;
    arm(field(0, 1, mediumHull, mediumTurret), apShell, 20);
    field(0, 0, hqHull, refuelUnitTurret);
    // Every free cell of player 0's zone that a fighting unit would like
    // best lies forward; hold a band of them with unseen enemies.
    for (int x = 0; x < 32; ++x)
        tank(1, 1 + x, x, 14);
    nextUnitToPlace();
    for (int i = 0; i < 2000 && battle().phase == PlacementPhase; ++i)
        runLogicTick(computer::computerTick());
    EXPECT_EQ(battle().phase, MovementPhase);
    EXPECT_TRUE(unitAt(0, 1).placed);
    EXPECT_TRUE(unitAt(0, 0).placed);
}

TEST_F(ComputerTest, MemoryTravelsInItsBlockAndDamageIsRefused)
{
    computer::Sighting s;
    s.round = 3;
    s.x = 5;
    s.y = 6;
    s.heading = 2;
    s.hull = mediumHull;
    s.turret = mediumTurret;
    s.identified = true;
    s.wear = 0.25f;
    computer::memories()[1].seen[8 * 3 + 0] = s;
    const Bytes block = computer::encodeMemory(0b10);
    computer::forgetEverything();
    ASSERT_TRUE(computer::decodeMemory(block));
    const computer::Sighting& back = computer::memories()[1].seen[8 * 3 + 0];
    EXPECT_EQ(back.round, 3);
    EXPECT_EQ(back.x, 5);
    EXPECT_EQ(back.hull, mediumHull);
    EXPECT_TRUE(back.identified);
    EXPECT_FLOAT_EQ(back.wear, 0.25f);

    struct Damage {
        const char* what;
        std::size_t at; // byte to overwrite, or the length to cut to
        int32_t value;
        bool cut;
    };
    const Damage cases[] = {
        {"unknown version", 0, 99, false},   {"player out of range", 4, 8, false},
        {"count too large", 8, 5000, false}, {"entry out of range", 12, 1024, false},
        {"cell off the map", 20, 400, false}, {"heading beyond 3", 28, 4, false},
        {"hull out of range", 32, 9, false}, {"unknown flag", 40, 8, false},
        {"cut inside a sighting", 30, 0, true},
    };
    for (const Damage& d : cases) {
        Bytes bad = block;
        if (d.cut)
            bad.resize(d.at);
        else
            putInt32(bad.data() + d.at, d.value);
        computer::forgetEverything();
        EXPECT_FALSE(computer::decodeMemory(bad)) << d.what;
        EXPECT_EQ(computer::memories()[1].seen[8 * 3 + 0].round, -1) << d.what << ": nothing half-read";
    }
}

// A walled yard in the placement zone, forward and behind cover, is the
// ground a front unit likes best; but nothing leads out of it, and an army
// placed there sat out a whole battle while the enemy took its base.
TEST_F(ComputerTest, NoUnitIsPlacedWhereNoWayLeadsToTheEnemy)
{
    drawMap({"................................"}, 32);
    for (int x = 10; x <= 22; ++x)
        battle().grid[x][14].terrain = battle().grid[x][22].terrain = 4;
    for (int y = 14; y <= 22; ++y)
        battle().grid[10][y].terrain = battle().grid[22][y].terrain = 4;
    battle().lastPlayer = 1;
    field(0, 0, hqHull, refuelUnitTurret);
    for (int slot : {1, 2, 3})
        arm(field(0, slot, mediumHull, mediumTurret), apShell, 20);
    tank(1, 1, 16, 2);
    nextUnitToPlace();
    for (int i = 0; i < 2000 && battle().phase == PlacementPhase; ++i)
        runLogicTick(computer::computerTick());
    ASSERT_EQ(battle().phase, MovementPhase);
    for (int slot : {1, 2, 3}) {
        const Unit& u = unitAt(0, slot);
        EXPECT_TRUE(u.placed);
        EXPECT_FALSE(u.x > 10 && u.x < 22 && u.y > 14 && u.y < 22) << "slot " << slot << " on " << u.x << "," << u.y;
    }
}

// Player 0's turns played by the computer, player 1's ended at once, until
// `done` holds or `rounds` have gone; whether it held.
template <class Done>
bool playAgainstIdle(int rounds, Done done)
{
    computer::OrderHand idle;
    for (long i = 0; i < 400000 && battle().roundNumber <= rounds && !battleOver(); ++i) {
        if (done())
            return true;
        InputSnapshot in;
        if (battle().currentPlayer == 0) {
            in = computer::computerTick();
        } else {
            if (idle.idle())
                idle.endPhase();
            in = idle.next();
        }
        timerTicks = timerTicks + 1;
        runLogicTick(in);
    }
    return done();
}

// An enemy that keeps out of sight behind walls near its start point is
// looked for, not waited for at the start point: the army goes round the
// walls until it has it in sight.
TEST_F(ComputerTest, AnEnemyHiddenNearItsStartIsFound)
{
    setUpThePocket();
    battle().phase = PlacementPhase;
    nextUnitToPlace();
    ASSERT_EQ(battle().phase, MovementPhase);
    const int hidden = 1 * playerCount + 1;
    // The first seven rounds the army waits for an enemy that may come.
    EXPECT_TRUE(playAgainstIdle(32, [&] {
        if (battle().currentPlayer == 0 && battle().units[hidden].visible)
            everSeen[hidden] = true;
        return everSeen[hidden];
    })) << "round " << battle().roundNumber;
}

// A supplier goes to the army by path: with a wall between them that is
// open only at its far end it drives round, rather than stopping at the
// wall where the army is nearest in a straight line.
TEST_F(ComputerTest, ASupplierGoesRoundAWallToTheArmy)
{
    drawMap({"................................"}, 32);
    for (int x = 0; x < 28; ++x)
        battle().grid[x][20].terrain = 4;
    battle().lastPlayer = 1;
    for (int slot : {1, 2}) {
        Unit& t = tank(0, slot, 4 + 4 * slot, 12, 2);
        t.ammo[0] = t.ammo[1] = 2; // short of rounds: worth a supplier beside them
    }
    Unit& truck = field(0, 3, refuelTruckHull, refuelUnitTurret, 8, 24, 2);
    truck.ammo[0] = truck.ammoMax[0] = 100;
    truck.ammo[1] = truck.ammoMax[1] = 200;
    // The enemy in a closed yard: nothing to fight, so nothing else to do.
    for (auto [x, y] : {std::pair{29, 0}, {29, 1}, {29, 2}, {30, 2}, {31, 2}})
        battle().grid[x][y].terrain = 4;
    tank(1, 1, 30, 0);
    battle().phase = PlacementPhase;
    nextUnitToPlace();
    ASSERT_EQ(battle().phase, MovementPhase);
    EXPECT_TRUE(playAgainstIdle(8, [&] { return unitAt(0, 3).y < 20; }))
        << "the truck stands on " << unitAt(0, 3).x << "," << unitAt(0, 3).y;
}

// Tanks short of fuel far up the field, their Head Quarters farther back than
// their tanks reach and no supplier that could come to them: they stay with
// the fight. Sent back, they ran dry halfway, out of it for good. With a
// Fuel Bowser that can meet them, they still go; not to one that has handed
// out all its fuel and kept only rounds.
TEST_F(ComputerTest, NoTankSetsOffForASupplierItCannotReach)
{
    struct Case {
        const char* name;
        bool bowser;
        int bowserFuel;
        bool goes;
    } cases[] = {
        {"the Head Quarters only", false, 0, false},
        {"with a Fuel Bowser", true, 200, true},
        {"with a Bowser out of fuel", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (Unit* bowser = setUpTheLongField(c.bowser))
            bowser->ammo[1] = c.bowserFuel;
        for (int slot : {1, 2})
            tank(0, slot, 8 + 8 * slot, 30, 2).fuel = 15.0f; // about two moves; the way back is 60
        ASSERT_NO_FATAL_FAILURE(playComputerMovement());
        for (int slot : {1, 2})
            if (c.goes)
                EXPECT_GT(unitAt(0, slot).y, 30) << "slot " << slot << " goes to meet the Bowser";
            else
                EXPECT_LE(unitAt(0, slot).y, 30) << "slot " << slot << " drove back";
    }
}

// A Bowser holds far less in rounds than in fuel and runs out of them first:
// a gun that has fired its last round drives to where rounds still are, the
// Head Quarters behind it, not to the nearer Bowser with only fuel left,
// where it stood beside a supplier that could not fill it for the rest of
// the battle.
TEST_F(ComputerTest, AGunOutOfRoundsGoesWhereRoundsAre)
{
    setUpTheLongField(true, 16, 40)->ammo[0] = 0; // fuel left, no rounds
    Unit& gun = tank(0, 1, 16, 52, 2);
    gun.fuel = 500.0f;
    gun.ammo[0] = gun.ammo[1] = 0;
    ASSERT_NO_FATAL_FAILURE(playComputerMovement());
    EXPECT_GT(unitAt(0, 1).y, 52) << "drove towards the Bowser with no rounds";
}

// No enemy in sight and no supplier that could come out to it: a tank keeps
// two moves of fuel for the fight rather than spend its last crossing the
// map, where it stood stranded under the fire of guns it could not see.
// With a Fuel Bowser behind it, it drives on as far as it can.
TEST_F(ComputerTest, WithNoSupplierATankKeepsFuelForTheFight)
{
    for (bool bowser : {false, true}) {
        SCOPED_TRACE(bowser ? "with a Fuel Bowser" : "the Head Quarters only");
        setUpTheLongField(bowser, 16, 88);
        Unit& t = tank(0, 1, 16, 60, 2);
        const float drive = hullTypes[t.hullType].moveAllowance;
        // Not so short that it turns back for fuel (two and a half moves), but
        // three and a half litres over the two moves kept: less than the
        // four a lone tank may lead its line by in a turn.
        t.fuel = 2.0f + 2.5f * drive + 0.5f;
        const float spare = t.fuel - 2.0f - 2.0f * drive;
        battle().roundNumber = 12; // past the opening, when the army may still wait for the enemy to come
        ASSERT_NO_FATAL_FAILURE(playComputerMovement());
        const Unit& after = unitAt(0, 1);
        if (bowser)
            EXPECT_GT(after.moveUsed, spare) << "held back with a Bowser to refill it";
        else
            EXPECT_LE(after.moveUsed, spare) << "spent the fuel it needs to fight";
        EXPECT_LT(after.y, 60) << "did not go on at all";
    }
}

struct Shot {
    int shooter, x, y;
};

// Player 0's play until its turn ends; every Alt-click the computer gave in
// the attack phase, with the unit selected for it, in order.
std::vector<Shot> altClicks(int limit = 20000)
{
    std::vector<Shot> targets;
    for (int i = 0; i < limit && battle().currentPlayer == 0; ++i) {
        InputSnapshot in = computer::computerTick();
        if (in.alt && in.leftButton && battle().phase == AttackPhase)
            targets.push_back({battle().selectedUnit, in.cursorX, in.cursorY});
        timerTicks = timerTicks + 1;
        runLogicTick(in);
    }
    return targets;
}

// A shell from a low arc stops on any wreck it passes: the computer shoots
// past its own wreck, not through it, and never at its own units.
TEST_F(ComputerTest, ShotsGoRoundOwnWrecksAndNeverAtOwnUnits)
{
    drawMap({"................................"}, 32);
    battle().lastPlayer = 1;
    tank(0, 1, 10, 20, 2);
    tank(0, 2, 10, 18, 2).destroyed = true; // a wreck straight ahead
    tank(0, 3, 13, 20, 2);
    tank(1, 1, 10, 15, 0); // in line behind the wreck
    tank(1, 2, 15, 14, 0); // in the clear
    battle().phase = AttackPhase;
    updateVisibility();
    ASSERT_TRUE(unitAt(1, 1).visible && unitAt(1, 2).visible);
    const auto shots = altClicks();
    ASSERT_FALSE(shots.empty());
    bool pastTheWreck = false;
    for (const Shot& s : shots) {
        EXPECT_FALSE(s.shooter == 1 && s.x == 10 && s.y == 15) << "through the wreck";
        EXPECT_NE(battle().grid[s.x][s.y].unitPlayer, 0) << "at its own unit on " << s.x << "," << s.y;
        pastTheWreck = pastTheWreck || (s.shooter == 1 && s.x == 15 && s.y == 14);
    }
    EXPECT_TRUE(pastTheWreck) << "the tank behind the wreck takes the enemy in the clear";
    EXPECT_EQ(battle().currentPlayer, 1) << "the turn ends when nothing is left worth a shell";
}

// Front armour turned towards where the enemy is believed to be: tanks
// standing with their backs to the enemy's side turn round in their move.
TEST_F(ComputerTest, TanksEndTheirMoveFacingTheEnemy)
{
    drawMap({"................................"}, 32);
    battle().lastPlayer = 1;
    tank(0, 1, 10, 24, 0); // faces +y, away from the enemy
    tank(0, 2, 14, 24, 0);
    tank(1, 1, 12, 12, 0);
    battle().roundNumber = 9; // past the opening, when the army may still wait for the enemy to come
    ASSERT_NO_FATAL_FAILURE(playComputerMovement());
    for (int slot : {1, 2})
        EXPECT_EQ(unitAt(0, slot).heading, 2) << "slot " << slot;
}

// A lobbed gun with no enemy in reach follows the line rather than stay
// where it was placed: left at its start, it was out of the fight for good.
TEST_F(ComputerTest, LobbedGunsFollowTheLine)
{
    drawMap({"................................"}, 96);
    battle().lastPlayer = 1;
    for (int slot : {1, 2, 3})
        tank(0, slot, 8 + 4 * slot, 60, 2).fuel = 500.0f; // fuel is not what is tested
    Unit& gun = field(0, 4, artilleryHull, artilleryTurret, 16, 90, 2);
    arm(gun, scatterShell, 8, smokeShell, 8);
    gun.fuel = 500.0f;
    tank(1, 1, 16, 2);
    battle().phase = PlacementPhase;
    nextUnitToPlace();
    ASSERT_EQ(battle().phase, MovementPhase);
    EXPECT_TRUE(playAgainstIdle(8, [&] { return unitAt(0, 4).y <= 80; }))
        << "the gun stands on " << unitAt(0, 4).x << "," << unitAt(0, 4).y;
}

// The computer players and their memory go out with the e-mail turn and come
// back with the next run; a game without computers writes no block of ours.
TEST_F(ComputerTest, ComputerPlayersComeBackFromTheEmailFile)
{
    test::TempDir dir;
    const std::string path = dir.file("turn.emg");
    tank(0, 1, 3, 3);
    tank(1, 1, 9, 9);
    clearExtraBlockSources();
    computer::attachToGameFile();

    std::string error;
    ASSERT_TRUE(saveEmailGame(path, error)) << error;
    ASSERT_EQ(loadEmailGame(path, error), EmailLoad::Loaded) << error;
    EXPECT_TRUE(loadedExtraBlocks().empty());

    const Options two = parseSwitches(5, std::array<const char*, 5>{"VXM", "-cpu", "1", "-cpu", "3"}.data());
    battle().computerPlayers |= two.computerPlayers;
    computer::memories()[1].seen[2 * playerCount + 0].round = 4;
    computer::memories()[1].seen[2 * playerCount + 0].x = 7;
    ASSERT_TRUE(saveEmailGame(path, error)) << error;
    enterSwitches(Options{});
    computer::resetComputer();
    ASSERT_EQ(loadEmailGame(path, error), EmailLoad::Loaded) << error;
    std::string warning;
    computer::restoreFromGameFile(warning);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(battle().computerPlayers, (1u << 1) | (1u << 3));
    EXPECT_TRUE(isComputerPlayer(1) && isComputerPlayer(3) && !isComputerPlayer(0));
    EXPECT_EQ(computer::memories()[1].seen[2 * playerCount + 0].round, 4);
    EXPECT_EQ(computer::memories()[1].seen[2 * playerCount + 0].x, 7);

    // The command line adds to what the file keeps, it never takes away.
    enterSwitches(parseSwitches(3, std::array<const char*, 3>{"VXM", "-cpu", "0"}.data()));
    computer::restoreFromGameFile(warning);
    EXPECT_EQ(battle().computerPlayers, 0b1011u);
    clearExtraBlockSources();
}

TEST_F(ComputerTest, DamagedComputerBlocksAreLeftOutAndNamed)
{
    const struct {
        const char* what;
        std::vector<int32_t> players;
        bool playersBad;
    } cases[] = {
        {"a later version", {2, 1}, true},
        {"a ninth player", {1, 1 << 8}, true},
        {"cut short", {1}, true},
        {"sound", {1, 2}, false},
    };
    for (const auto& c : cases) {
        std::vector<ExtraBlock> extras;
        ByteWriter w;
        for (int32_t v : c.players)
            w.int32(v);
        extras.push_back({ComputerPlayersBlock, w.data()});
        extras.push_back({ComputerMemoryBlock, Bytes{1, 0, 0}});
        battle().lastPlayer = 1; // the switches below count no armies
        std::string error;
        ASSERT_TRUE(decodeBattle(encodeGameFile(extras), "turn.emg", error)) << error;
        enterSwitches(Options{});
        std::string warning;
        computer::restoreFromGameFile(warning);
        EXPECT_EQ(battle().computerPlayers, c.playersBad ? 0u : 2u) << c.what;
        EXPECT_EQ(warning.find("computer players is damaged") != std::string::npos, c.playersBad) << c.what;
        EXPECT_NE(warning.find("what the computer saw is damaged"), std::string::npos) << c.what;
    }
}

class SearchTest : public ComputerTest {
protected:
    // The pocket battle of AnEnemyHiddenNearItsStartIsFound with the computer
    // playing player 0, up to the start of its turn in `round`, the enemy
    // still unseen and the search under way.
    static void playThePocketUntil(int round)
    {
        resetBattleState();
        resetLogicTick();
        clearProjectiles();
        clearMessages();
        computer::resetComputer();
        seedDice(3);
        setUpThePocket();
        battle().computerPlayers = 1u << 0;
        battle().phase = PlacementPhase;
        nextUnitToPlace();
        ASSERT_EQ(battle().phase, MovementPhase);
        ASSERT_TRUE(playAgainstIdle(round, [&] { return battle().roundNumber == round && battle().currentPlayer == 0; }));
        ASSERT_FALSE(battle().units[1 * playerCount + 1].visible) << "the fixture must keep the enemy unseen so far";
        ASSERT_FALSE(computer::lookedAt()[0].empty());
    }

    // The next run of the program on `file`: nothing of the computer's
    // survives but what the file carries, and the turn begins as a loaded one
    // does.
    static void nextRunFrom(const Bytes& file)
    {
        computer::resetComputer();
        resetBattleState();
        std::string error, warning;
        ASSERT_TRUE(decodeBattle(file, "turn.emg", error)) << error;
        computer::restoreFromGameFile(warning);
        EXPECT_EQ(warning, "");
        enterTurnStart();
        nextUnitToPlace();
        updateVisibility();
    }

    static bool noSearchMaps()
    {
        for (const auto& looked : computer::lookedAt())
            if (!looked.empty())
                return false;
        return true;
    }
};

// A search spread over e-mail turns goes on where it left off: the map comes
// back whole from the game file. From a file without the search block (an
// older build's) the search starts again, as it always did, and the next
// turn is another one.
TEST_F(SearchTest, TheSearchGoesOnFromTheGameFile)
{
    enum Run { FromFile, FromOlderFile };
    std::vector<TickRecord> turns[2];
    for (Run run : {FromFile, FromOlderFile}) {
        SCOPED_TRACE(run == FromFile ? "from the file" : "from an older file");
        clearExtraBlockSources();
        computer::attachToGameFile();
        playThePocketUntil(14); // the opening wait over, the search well under way
        if (HasFatalFailure())
            return;
        const auto searched = computer::lookedAt();
        std::vector<ExtraBlock> extras = collectExtraBlocks();
        const auto search = std::find_if(extras.begin(), extras.end(),
                                         [](const ExtraBlock& b) { return b.identifier == ComputerSearchBlock; });
        ASSERT_NE(search, extras.end());
        EXPECT_EQ(search->data.size(), 12u + 4 + 32 * 32 / 8) << "player 0 alone, a bit a cell of the map";
        if (run == FromOlderFile)
            extras.erase(search);
        nextRunFrom(encodeGameFile(extras));
        if (HasFatalFailure())
            return;
        if (run == FromFile)
            EXPECT_TRUE(computer::lookedAt() == searched);
        else
            EXPECT_TRUE(noSearchMaps());
        seedDice(11);
        turns[run] = playTurn();
    }
    clearExtraBlockSources();
    ASSERT_GT(turns[FromFile].size(), 10u);
    EXPECT_FALSE(turns[FromFile] == turns[FromOlderFile]) << "the search map decides where the army goes";
}

// A damaged search block is left out and named; the other computer blocks
// and the battle come through, and the search starts afresh.
TEST_F(SearchTest, ADamagedSearchBlockIsLeftOutAndNamed)
{
    battle().lastPlayer = 1; // the 32 x 32 map of the fixture
    computer::lookedAt()[1].assign(gridSize * gridSize, 0);
    computer::lookedAt()[1][3 * gridSize + 5] = 1;
    computer::lookedAt()[1][31 * gridSize + 31] = 1; // the last bit of the last byte
    const Bytes sound = computer::encodeSearch(1u << 1);
    ASSERT_EQ(sound.size(), 12u + 4 + 32 * 32 / 8);
    computer::resetComputer();
    EXPECT_TRUE(computer::encodeSearch(0xFF).empty()) << "no search, no block";
    computer::memories()[1].seen[2 * playerCount].round = 4;
    const Bytes memory = computer::encodeMemory(1u << 1);

    const auto withInt = [&](std::size_t at, int32_t value) {
        Bytes b = sound;
        putInt32(b.data() + at, value);
        return b;
    };
    const auto cutTo = [&](std::size_t length) { return Bytes(sound.begin(), sound.begin() + length); };
    Bytes twice = sound;
    twice.insert(twice.end(), sound.begin() + 12, sound.end());
    // A 31 x 31 map leaves one spare bit in the last byte, which must be zero.
    Bytes spareSet = withInt(4, 31);
    putInt32(spareSet.data() + 8, 31);
    spareSet.resize(12 + 4 + (31 * 31 + 7) / 8);
    spareSet.back() = 0x80;
    const struct {
        const char* what;
        Bytes data;
        int side; // of the loaded map
        bool good;
    } cases[] = {
        {"sound", sound, 32, true},
        {"a later version", withInt(0, 2), 32, false},
        {"a ninth player", withInt(12, 8), 32, false},
        {"a negative player", withInt(12, -1), 32, false},
        {"a player given twice", twice, 32, false},
        {"another map's width", withInt(4, 33), 32, false},
        {"another map's height", withInt(8, 16), 32, false},
        {"cut inside the size", cutTo(10), 32, false},
        {"cut inside a player's number", cutTo(14), 32, false},
        {"cut inside the bits", cutTo(sound.size() - 1), 32, false},
        {"a spare bit set", spareSet, 31, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetBattleState();
        drawMap({"................................"}, 32);
        battle().mapWidth = battle().mapHeight = c.side;
        battle().lastPlayer = 1;
        computer::resetComputer();
        ByteWriter players;
        players.int32(1);
        players.int32(1 << 1);
        const std::vector<ExtraBlock> extras = {{ComputerPlayersBlock, players.data()},
                                                {ComputerMemoryBlock, memory},
                                                {ComputerSearchBlock, c.data}};
        std::string error, warning;
        ASSERT_TRUE(decodeBattle(encodeGameFile(extras), "turn.emg", error)) << error;
        enterSwitches(Options{});
        computer::restoreFromGameFile(warning);
        EXPECT_EQ(battle().computerPlayers, 1u << 1) << "the other blocks are kept";
        EXPECT_EQ(computer::memories()[1].seen[2 * playerCount].round, 4) << "the other blocks are kept";
        if (c.good) {
            EXPECT_EQ(warning, "");
            ASSERT_EQ(computer::lookedAt()[1].size(), std::size_t(gridSize * gridSize));
            EXPECT_EQ(std::count(computer::lookedAt()[1].begin(), computer::lookedAt()[1].end(), 1), 2);
            EXPECT_EQ(computer::lookedAt()[1][3 * gridSize + 5], 1);
            EXPECT_EQ(computer::lookedAt()[1][31 * gridSize + 31], 1);
        } else {
            EXPECT_EQ(warning, "The game file's block of where the computer has searched is damaged and was left out.\n");
            EXPECT_TRUE(noSearchMaps()) << "nothing half-read";
        }
    }
}

// A computer that plays an e-mail or net game plays each turn in a fresh run.
// With every block of the game file it plays the very turn it would have
// played had the run gone on; without the battle clock (an older file) it
// starts its stand-off clock and its line's march again, and plays another.
TEST_F(SearchTest, ATurnFromTheGameFileIsTheTurnUnbrokenPlayWouldPlay)
{
    enum Run { Unbroken, FromFile, FromOlderFile };
    std::vector<TickRecord> turns[3];
    for (Run run : {Unbroken, FromFile, FromOlderFile}) {
        SCOPED_TRACE(run == Unbroken ? "unbroken" : run == FromFile ? "from the file" : "from an older file");
        clearExtraBlockSources();
        computer::attachToGameFile();
        playThePocketUntil(10);
        if (HasFatalFailure())
            return;
        if (run != Unbroken) {
            std::vector<ExtraBlock> extras = collectExtraBlocks();
            if (run == FromOlderFile)
                std::erase_if(extras, [](const ExtraBlock& b) { return b.identifier == ComputerClockBlock; });
            nextRunFrom(encodeGameFile(extras));
            if (HasFatalFailure())
                return;
        }
        seedDice(11);
        turns[run] = playTurn();
    }
    clearExtraBlockSources();
    ASSERT_GT(turns[Unbroken].size(), 10u);
    EXPECT_TRUE(turns[FromFile] == turns[Unbroken]);
    EXPECT_FALSE(turns[FromOlderFile] == turns[Unbroken]) << "the clock decides the turn";
}

// A damaged battle clock is left out and named, whatever its order among the
// blocks; what the computer saw comes through, and its clock is as it was.
TEST_F(SearchTest, ADamagedBattleClockIsLeftOutAndNamed)
{
    battle().lastPlayer = 1;
    battle().computerPlayers = 1u << 1;
    computer::Sighting& seen = computer::memories()[1].seen[2 * playerCount];
    seen.round = 6;
    seen.here = 4; // standing still since round 4
    const Bytes memory = computer::encodeMemory(1u << 1);
    const Bytes sound = computer::encodeBattleClock(1u << 1);
    ASSERT_EQ(sound.size(), 4u + 24 + 8) << "one player, one sighting dated";
    computer::resetComputer();
    const Bytes fresh = computer::encodeBattleClock(1u << 1);

    const auto withInt = [&](std::size_t at, int32_t value) {
        Bytes b = sound;
        putInt32(b.data() + at, value);
        return b;
    };
    Bytes twice = sound;
    twice.insert(twice.end(), sound.begin() + 4, sound.end());
    Bytes notANumber = sound;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(notANumber.data() + 16, &nan, 4);
    const struct {
        const char* what;
        Bytes data;
        bool good;
    } cases[] = {
        {"sound", sound, true},
        {"a later version", withInt(0, 2), false},
        {"a ninth player", withInt(4, 8), false},
        {"a player given twice", twice, false},
        {"a round before the first", withInt(8, -2), false},
        {"a strength that is no number", notANumber, false},
        {"more sightings than units", withInt(24, unitTableSize + 1), false},
        {"a sighting of its own unit", withInt(28, 1 * playerCount + 1), false},
        {"a sighting the memory does not hold", withInt(28, 3 * playerCount), false},
        {"still since after it was last seen", withInt(32, 7), false},
        {"cut inside a sighting", Bytes(sound.begin(), sound.end() - 2), false},
    };
    for (const auto& c : cases)
        for (bool clockFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (clockFirst ? ", clock first" : ""));
            resetBattleState();
            battle().lastPlayer = 1;
            computer::resetComputer();
            ByteWriter players;
            players.int32(1);
            players.int32(1 << 1);
            std::vector<ExtraBlock> extras = {{ComputerPlayersBlock, players.data()}, {ComputerMemoryBlock, memory}};
            extras.insert(clockFirst ? extras.begin() : extras.end(), {ComputerClockBlock, c.data});
            std::string error, warning;
            ASSERT_TRUE(decodeBattle(encodeGameFile(extras), "turn.emg", error)) << error;
            enterSwitches(Options{});
            computer::restoreFromGameFile(warning);
            EXPECT_EQ(computer::memories()[1].seen[2 * playerCount].round, 6) << "what it saw is kept";
            if (c.good) {
                EXPECT_EQ(warning, "");
                EXPECT_EQ(computer::encodeBattleClock(1u << 1), sound);
            } else {
                EXPECT_EQ(warning, "The game file's block of the computer's battle clock is damaged and was left out.\n");
                EXPECT_EQ(computer::encodeBattleClock(1u << 1), fresh) << "nothing half-read";
            }
        }
}

} // namespace
} // namespace vxm::coretest
