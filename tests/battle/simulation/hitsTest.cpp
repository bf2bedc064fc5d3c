/*
 * Exercises the hit rules of the battle simulation: armour class to factor, which hull or turret
 * face a shell strikes from its velocity and the unit's heading, the penetration roll with the
 * erosion and damage that follow, destruction, and the contact test that decides whether a
 * projectile in a cell hits anything. The Hits fixture finds a dice seed whose next draws match
 * what a test needs and rewinds to it, so resolveHullHit, resolveTurretHit and projectileContact
 * consume exactly those draws. Battle state, the message line and the dice are shared globals, so
 * the table tests call SetUp again before each row.
 */
#include "battle/simulation/dice.h"
#include "battle/simulation/hits.h"

#include <cmath>
#include <functional>

#include "simulationFixture.h"

using namespace vxm;
using namespace vxm::testing;

namespace {

class Hits : public SimulationTest {
protected:
    // Seeds the generator so that the next draws satisfy `wanted` (which
    // makes them itself), and leaves it seeded to replay those draws.
    static void seedFor(const std::function<bool()>& wanted)
    {
        // Tries seeds from 1 upward; `wanted` consumes draws while it tests them, so the second
        // seedDice rewinds to the start of the sequence it accepted.
        for (unsigned seed = 1; seed < 2000000; ++seed) {
            seedDice(seed);
            if (wanted()) {
                seedDice(seed);
                return;
            }
        }
        // FAIL() returns only from seedFor, so the calling test runs on with the last seed tried.
        FAIL() << "no seed gives the draws wanted";
    }
    static bool rollBelow(int thousandths) { return rollDice(1000) < thousandths; }
    static bool rollAtLeast(int thousandths) { return rollDice(1000) >= thousandths; }
    // These mirror the contact draw of 0..2999: 1000 and over picks the hull, under 1000 the
    // turret, one third of the range.
    static bool hullDraw() { return rollDice(3000) >= 1000; }
    static bool turretDraw() { return rollDice(3000) < 1000; }
};

// A projectile of `shell` arriving level and head-on at the front of a unit
// facing +y (travelling toward -y).
Projectile headOn(int32_t shell, float flightTicks = 0.0f)
{
    // Centre of cell (10, 10), where the tests place their enemy, 0.3 above the ground, moving
    // only along -y at 0.2 per tick.
    return Projectile{10.5f, 0.3f, 10.5f, 0.0f, 0.0f, -0.2f, shell, flightTicks, 0, 1.0f, "HTS.wav", false};
}

} // namespace

TEST_F(Hits, ArmourFactorInterpolatesBetweenClasses)
{
    struct Case {
        float ac, factor;
    } cases[] = {
        {7.0f, 0.6f},  {4.5f, 1.125f}, {2.75f, 1.625f}, {8.3f, 0.34f}, {0.0f, 3.0f},  {9.5f, 0.15f},
        {10.0f, 0.1f}, {12.0f, 0.1f},  {-1.0f, 3.0f},   {std::nanf(""), 3.0f},
    };
    // Beyond AC 10 the factor stays at 0.1; negative AC and NaN both take the AC 0 value of 3.0.
    for (const Case& c : cases)
        EXPECT_NEAR(armourFactor(c.ac), c.factor, 1e-6) << c.ac;
}

TEST_F(Hits, FaceFromArrivalBearingHeadingAndSlope)
{
    // In the names, a is the arrival angle in binary units where 32 is the 45-degree diagonal;
    // each boundary belongs to the next face in the order front, right, back, left.
    struct Case {
        const char* what;
        float vx, vHeight, vy;
        // 0x7FFFFFFD is 1 more than a multiple of 4, so it must act as heading 1 without
        // overflowing when turned.
        int heading;
        int face;
    } cases[] = {
        {"from +y at heading 0", 0.0f, 0.0f, -0.2f, 0, FaceFront},
        {"from +x at heading 0", -0.2f, 0.0f, 0.0f, 0, FaceLeft},
        {"from -x at heading 0", 0.2f, 0.0f, 0.0f, 0, FaceRight},
        {"from -y at heading 0", 0.0f, 0.0f, 0.2f, 0, FaceBack},
        {"from +x at heading 1", -0.2f, 0.0f, 0.0f, 1, FaceFront},
        {"from +y at heading 2", 0.0f, 0.0f, -0.2f, 2, FaceBack},
        {"from -x at heading 3", 0.2f, 0.0f, 0.0f, 3, FaceFront},
        {"a = 31: still front", 0.016f, 0.0f, -0.017f, 0, FaceFront},
        {"a = 32: boundary goes to the right", 0.1f, 0.0f, -0.1f, 0, FaceRight},
        {"a = 96: boundary goes to the back", 0.1f, 0.0f, 0.1f, 0, FaceBack},
        {"a = 160: boundary goes to the left", -0.1f, 0.0f, 0.1f, 0, FaceLeft},
        {"a = 224: boundary goes round to the front", -0.1f, 0.0f, -0.1f, 0, FaceFront},
        {"slope exactly 24: a side", 0.0f, -0.067f, -0.1f, 0, FaceFront},
        {"slope 25: the top", 0.0f, -0.07f, -0.1f, 0, FaceTop},
        {"rising steeply also counts", 0.0f, 0.07f, -0.1f, 0, FaceTop},
        {"heading -1 turns like heading 3", 0.0f, 0.0f, -0.2f, -1, FaceLeft},
        {"huge heading cannot overflow", 0.0f, 0.0f, -0.2f, 0x7FFFFFFD, FaceRight},
    };
    for (const Case& c : cases) {
        // Rows differ only in velocity and heading, so those alone choose the face; beyond slope
        // 24 in either sign is the top, exactly 24 still a side.
        Projectile p{1.5f, 0.3f, 1.5f, c.vx, c.vHeight, c.vy, apShell, 0.0f, 0, 1.0f, nullptr, false};
        EXPECT_EQ(hullFaceStruck(p, c.heading), c.face) << c.what;
    }

    struct TurretCase {
        const char* what;
        // Turret angle in degrees, 90 pointing to +x; -90 and 270 must pick the same face.
        float vx, vy, turretAngle;
        int face;
    } turretCases[] = {
        {"turret ahead, shell from +y", 0.0f, -0.2f, 0.0f, FaceFront},
        {"turret at 90, shell from +x", -0.2f, 0.0f, 90.0f, FaceFront},
        {"turret at 90, shell from +y", 0.0f, -0.2f, 90.0f, FaceRight},
        {"turret at 180, shell from +y", 0.0f, -0.2f, 180.0f, FaceBack},
        {"turret at -90, shell from +y", 0.0f, -0.2f, -90.0f, FaceLeft},
        {"turret at -90, shell from -x", 0.2f, 0.0f, -90.0f, FaceFront},
        {"turret at 270, shell from +y", 0.0f, -0.2f, 270.0f, FaceLeft},
    };
    for (const TurretCase& c : turretCases) {
        Projectile p{1.5f, 0.3f, 1.5f, c.vx, 0.0f, c.vy, apShell, 0.0f, 0, 1.0f, nullptr, false};
        EXPECT_EQ(turretFaceStruck(p, c.turretAngle), c.face) << c.what;
    }
}

// Each row: a shell, the struck face's integrity before, the roll; what the
// hit leaves behind. Front of a medium hull, AC 7.0 (factor 0.6).
TEST_F(Hits, PenetrationRollAndDamage)
{
    struct Case {
        const char* what;
        int32_t shell;
        float flightTicks;
        float faceSdc;
        int roll; // thousandths
        float hullSdcAfter, faceSdcAfter;
    } cases[] = {
        // Kinetic: chance 0.6 * 1.4 * 0.5 * 0.75 = 0.315 against an intact face.
        {"AP, roll just under the chance", apShell, 0.0f, 1.0f, 314, 0.35f, 1.0f},
        {"AP, roll at the chance", apShell, 0.0f, 1.0f, 315, 1.0f, 1.0f},
        {"AP after 80 ticks: chance halves", apShell, 80.0f, 1.0f, 157, 0.35f, 1.0f},
        {"AP after 80 ticks, roll above half", apShell, 80.0f, 1.0f, 158, 1.0f, 1.0f},
        {"AP after 160 ticks, roll 0", apShell, 160.0f, 1.0f, 0, 1.0f, 1.0f},
        {"AP after 160 ticks, face gone", apShell, 160.0f, 0.0f, 999, 0.35f, 0.0f},
        {"AP after 300 ticks, face half gone", apShell, 300.0f, 0.5f, 499, 0.35f, 0.5f},
        {"AP after 300 ticks, face half gone, roll 0.5", apShell, 300.0f, 0.5f, 500, 1.0f, 0.5f},
        // Shaped charge: erodes the face by 0.6 * 1.25 * 0.65 = 0.4875 each hit,
        // and reaches the structure only through a face already at 0.
        {"HEAT on an intact face", heatShell, 0.0f, 1.0f, 0, 1.0f, 0.5125f},
        {"HEAT on a face at 0.1, roll 0", heatShell, 0.0f, 0.1f, 0, 1.0f, 0.0f},
        {"HEAT through a face at 0", heatShell, 0.0f, 0.0f, 999, 0.1875f, 0.0f},
        {"HEAT from far away loses nothing", heatShell, 400.0f, 0.0f, 999, 0.1875f, 0.0f},
        {"machine-gun round erodes a little", mgShell, 0.0f, 1.0f, 0, 1.0f, 1.0f - 0.6f * 0.05f * 0.65f},
        {"smoke does nothing", smokeShell, 0.0f, 0.0f, 0, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // Rerun so each row starts from a fresh battle, message line and dice; the framework runs
        // SetUp only once per test.
        SetUp();
        // Heading 0 faces +y, so headOn strikes the front face, AC 7.0.
        Unit& enemy = place(1, 1, mediumHull, mediumTurret, 10, 10);
        enemy.hullArmour[FaceFront].sdc = c.faceSdc;
        // The next rollDice(1000) is exactly c.roll, the roll the hit then makes.
        seedFor([&] { return rollDice(1000) == c.roll; });
        resolveHullHit(headOn(c.shell, c.flightTicks), enemy);
        // An AP penetration takes 0.65, leaving 0.35; the rows pin the chance: 314 passes and 315
        // fails against 0.315, 157 and 158 against the halved chance at 80 ticks, and after 300
        // ticks on a half-gone face the line sits at 500.
        EXPECT_NEAR(enemy.hullSdc, c.hullSdcAfter, 1e-5) << c.what;
        // HEAT takes 0.4875 from the face, so 1.0 becomes 0.5125 and a face at 0.1 stops at 0
        // rather than going negative; only through a face at 0 does it take 0.8125 from the hull,
        // leaving 0.1875.
        EXPECT_NEAR(enemy.hullArmour[FaceFront].sdc, c.faceSdcAfter, 1e-5) << c.what;
        EXPECT_FALSE(enemy.destroyed) << c.what;
        // Every shell except smoke posts the face message whether or not it penetrates.
        EXPECT_EQ(messageTexts(), c.shell == smokeShell ? std::vector<std::string>{}
                                                        : std::vector<std::string>{"Hit Front, Sir!"})
            << c.what;
    }
}

TEST_F(Hits, PenetrationIsCappedAtNinetyPercent)
{
    // AC 0 gives factor 3: 3 * 1.4 * 0.375 = 1.575, held at 0.9.
    Unit& enemy = place(1, 1, mediumHull, mediumTurret, 10, 10);
    enemy.hullArmour[FaceFront].ac = 0.0f;
    seedFor([] { return rollDice(1000) == 900; });
    resolveHullHit(headOn(apShell), enemy);
    // Roll 900 fails because the chance is held at 0.9; 899 then passes on the same unit, which
    // drops by 0.65.
    EXPECT_EQ(enemy.hullSdc, 1.0f);
    seedFor([] { return rollDice(1000) == 899; });
    resolveHullHit(headOn(apShell), enemy);
    EXPECT_NEAR(enemy.hullSdc, 0.35f, 1e-6);
}

TEST_F(Hits, TwoKineticSuccessesDestroyOnceAndWrecksTakeNothing)
{
    Unit& enemy = place(1, 1, heavyHull, heavyTurret, 10, 10);
    enemy.hullArmour[FaceFront].sdc = 0.0f; // every kinetic hit gets through
    for (int i = 0; i < 4; ++i)
        resolveHullHit(headOn(sabotShell), enemy);
    EXPECT_TRUE(enemy.destroyed);
    // Two hits take 1.3, leaving -0.3: integrity is not clamped at 0, and the third and fourth
    // hits on the wreck change nothing.
    EXPECT_NEAR(enemy.hullSdc, 1.0f - 2 * 0.65f, 1e-6);
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"Unit Destroyed, Sir!", "Hit Front, Sir!", "Hit Front, Sir!"}))
        << "newest first; the wreck posts nothing";
}

TEST_F(Hits, TurretHitsWearTheTurretAndCanDestroy)
{
    Unit& enemy = place(1, 1, mediumHull, mediumTurret, 10, 10);
    enemy.turretAngle = 90.0f;
    // From +x onto a turret turned to +x: the turret front, AC 7.0.
    Projectile p{10.5f, 0.3f, 10.5f, -0.2f, 0.0f, 0.0f, heatShell, 0.0f, 0, 1.0f, nullptr, false};
    // HEAT erodes the turret front 1.0 to 0.5125 to 0.025 to 0 over three hits without touching
    // turretSdc.
    for (int i = 0; i < 3; ++i)
        resolveTurretHit(p, enemy);
    EXPECT_EQ(enemy.turretArmour[FaceFront].sdc, 0.0f);
    EXPECT_EQ(enemy.turretSdc, 1.0f);
    // With the face at 0 each further HEAT hit takes 0.8125: the fourth leaves 0.1875, the fifth
    // -0.625 and destroys the unit.
    resolveTurretHit(p, enemy);
    resolveTurretHit(p, enemy);
    EXPECT_TRUE(enemy.destroyed);
    EXPECT_NEAR(enemy.turretSdc, 1.0f - 2 * 0.8125f, 1e-6);
    EXPECT_EQ(enemy.hullSdc, 1.0f);
    for (const FaceArmour& face : enemy.hullArmour)
        EXPECT_EQ(face.sdc, 1.0f);
    // The fifth hit posts its hit message before the destruction message, so the destroyed line is
    // newest.
    const std::vector<std::string> expected{"Unit Destroyed, Sir!",   "Hit Turret Front, Sir!", "Hit Turret Front, Sir!",
                                            "Hit Turret Front, Sir!", "Hit Turret Front, Sir!", "Hit Turret Front, Sir!"};
    EXPECT_EQ(messageTexts(), expected);

    // Falling at 0.2 per tick against a horizontal 0.05 is steep enough to strike the top of both
    // hull and turret.
    Projectile top{10.5f, 0.3f, 10.5f, 0.0f, -0.2f, 0.05f, apShell, 0.0f, 0, 1.0f, nullptr, false};
    Unit& other = place(1, 2, mediumHull, mediumTurret, 12, 10);
    clearMessages();
    // Turret first, then hull; newest first, the hull's message leads.
    resolveTurretHit(top, other);
    resolveHullHit(top, other);
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"Hit Top, Sir!", "Hit Turret Top, Sir!"}));
}

// Heights and occupants of the cell under a projectile; one battle per row.
TEST_F(Hits, ContactTest)
{
    // StaleSlot is a cell that names slot 5 of player 1 with no unit placed there.
    enum Occupant { Nobody, Enemy, OwnUnit, OwnWreck, EnemyWreck, WallCell, StaleSlot };
    struct Case {
        const char* what;
        Occupant occupant;
        float x, height, y;
        bool stops;
        bool message;
    } cases[] = {
        {"enemy, height 0.5", Enemy, 10.5f, 0.5f, 10.5f, false, false},
        {"enemy, height 0.4", Enemy, 10.5f, 0.4f, 10.5f, true, true},
        {"enemy, height 0.3", Enemy, 10.05f, 0.3f, 10.95f, true, true},
        {"own intact unit", OwnUnit, 10.5f, 0.3f, 10.5f, false, false},
        {"own wreck stops harmlessly", OwnWreck, 10.5f, 0.3f, 10.5f, true, false},
        {"enemy wreck stops harmlessly", EnemyWreck, 10.5f, 0.3f, 10.5f, true, false},
        {"wall at height 1.0", WallCell, 10.5f, 1.0f, 10.5f, true, false},
        {"wall at height 1.01", WallCell, 10.5f, 1.01f, 10.5f, false, false},
        {"empty grass", Nobody, 10.5f, 0.1f, 10.5f, false, false},
        {"slot without a unit", StaleSlot, 10.5f, 0.1f, 10.5f, false, false},
        {"beyond the left edge", Nobody, -0.01f, 0.1f, 10.5f, false, false},
        {"beyond the far edge over walls", WallCell, 48.2f, 0.1f, 10.5f, false, false},
    };
    for (const Case& c : cases) {
        // Player 0 is the current player after SetUp, so "own" rows use player 0 and the enemy is
        // player 1.
        SetUp();
        switch (c.occupant) {
        case Nobody: break;
        case Enemy: place(1, 1, mediumHull, mediumTurret, 10, 10); break;
        case OwnUnit: place(0, 1, mediumHull, mediumTurret, 10, 10); break;
        case OwnWreck: place(0, 1, mediumHull, mediumTurret, 10, 10).destroyed = true; break;
        case EnemyWreck: place(1, 1, mediumHull, mediumTurret, 10, 10).destroyed = true; break;
        case WallCell:
            // The wall row spans the whole grid, past mapWidth 48, so the row at x 48.2 checks
            // that cells outside the map do not stop a shell.
            for (int x = 0; x < gridSize; ++x)
                setTerrain(x, 10, Wall);
            break;
        case StaleSlot:
            battle().grid[10][10].unitSlot = 5;
            battle().grid[10][10].unitPlayer = 1;
            break;
        }
        Projectile p{c.x, c.height, c.y, 0.0f, 0.0f, -0.2f, heatShell, 0.0f, 0, 1.0f, nullptr, false};
        // An enemy stops the shell at height 0.4 but not 0.5, a wall stops it up to 1.0 inclusive,
        // wrecks stop it without a hit, and own intact units let it through.
        EXPECT_EQ(projectileContact(p), c.stops) << c.what;
        // Only an enemy hit posts a message; HEAT posts one whatever the roll.
        EXPECT_EQ(!messages().empty(), c.message) << c.what;
    }
}

// The contact test draws 0..2999 before the hit's own roll; below 1000 the
// turret takes the hit.
TEST_F(Hits, ContactDrawPicksTurretOrHull)
{
    Unit& enemy = place(1, 1, mediumHull, mediumTurret, 10, 10);
    Projectile p = headOn(apShell);
    // A hit roll under 100 is well below the AP chance, so the round gets through whichever part
    // is picked.
    seedFor([] { return turretDraw() && rollBelow(100); });
    EXPECT_TRUE(projectileContact(p));
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Hit Turret Front, Sir!"});
    EXPECT_LT(enemy.turretSdc, 1.0f);
    EXPECT_EQ(enemy.hullSdc, 1.0f);

    clearMessages();
    // The hull is still intact, so a penetrating hull hit leaves 0.35.
    seedFor([] { return hullDraw() && rollBelow(100); });
    EXPECT_TRUE(projectileContact(p));
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Hit Front, Sir!"});
    EXPECT_NEAR(enemy.hullSdc, 0.35f, 1e-6);

    // A smoke shell still takes the draw: the random sequence does not depend
    // on what the shell is.
    Projectile smoke = headOn(smokeShell);
    // Seed 5, contact, then one draw; replaying seed 5 with a single draw before it gives the same
    // value, so contact with smoke consumes exactly one draw.
    seedDice(5);
    projectileContact(smoke);
    const int next = drawDice();
    seedDice(5);
    drawDice();
    EXPECT_EQ(drawDice(), next);
}
