#include "battle/simulation/dice.h"
#include "battle/simulation/projectiles.h"

#include <cmath>
#include <functional>
#include <numbers>

#include "battle/simulation/fixedMath.h"
#include "battle/simulation/visibility.h"
#include "simulationFixture.h"

using namespace vxm;
using namespace vxm::testing;

namespace {

class Projectiles : public SimulationTest {
protected:
    void SetUp() override
    {
        SimulationTest::SetUp();
        battle().mapWidth = 128;
        battle().mapHeight = 128;
    }

    // Seeds so that the next draws satisfy `wanted`, then replays them.
    static void seedFor(const std::function<bool()>& wanted)
    {
        for (unsigned seed = 1; seed < 5000000; ++seed) {
            seedDice(seed);
            if (wanted()) {
                seedDice(seed);
                return;
            }
        }
        FAIL() << "no seed gives the draws wanted";
    }

    // Passes until `stop` holds after one; returns the passes made.
    int passUntil(const std::function<bool()>& stop, int limit = 3000)
    {
        for (int n = 1; n <= limit; ++n) {
            ++tick;
            updateProjectiles();
            if (stop())
                return n;
        }
        ADD_FAILURE() << "never happened";
        return limit;
    }

    // A fire order and the projectile step of the same logic tick.
    static bool fire(float x0, float h0, float y0, float direction, float distance, int weapon, int shell)
    {
        const bool fired = launchShot(x0, h0, y0, direction, distance, weapon, shell);
        updateProjectiles();
        return fired;
    }

    std::vector<SoundCall> soundsNamed(const std::string& sample) const
    {
        std::vector<SoundCall> found;
        for (const SoundCall& s : sounds)
            if (s.sample == sample)
                found.push_back(s);
        return found;
    }
};

float speedOf(int weapon, int shell) { return shellTypes[shell].speedFactor * weaponTypes[weapon].muzzleSpeed; }

} // namespace

// The largest distance each gun reaches is accepted; the next float above it
// is refused without a projectile or a random draw.
TEST_F(Projectiles, ReachLimits)
{
    struct Case {
        int weapon, shell;
        float reach;
    } cases[] = {
        {gun80, apShell, 13.33f},    {twin80, apShell, 15.41f}, {gun95, heatShell, 17.63f},
        {gun80, sabotShell, 20.83f}, {mg50, mgShell, 6.53f},    {artilleryCannon, smokeShell, 53.33f},
    };
    for (const Case& c : cases) {
        SetUp();
        const float v = speedOf(c.weapon, c.shell);
        const float divisor = weaponTypes[c.weapon].indirect ? 4.0f : 1.0f;
        // Walk up to the last distance whose gravity term does not pass v * v.
        float d = c.reach - 0.05f;
        while (!(v * v < std::nextafter(d, 1e9f) * gravity / divisor))
            d = std::nextafter(d, 1e9f);
        EXPECT_NEAR(d, c.reach, 0.01f) << c.weapon;
        const float beyond = std::nextafter(d, 1e9f);
        seedDice(3);
        EXPECT_FALSE(launchShot(5.5f, 0.175f, 5.5f, 0.0f, beyond, c.weapon, c.shell)) << c.weapon;
        EXPECT_FALSE(projectilesInFlight());
        const int untouched = drawDice();
        seedDice(3);
        EXPECT_EQ(drawDice(), untouched) << "a refused shot draws nothing";
        EXPECT_TRUE(launchShot(5.5f, 0.175f, 5.5f, 0.0f, d, c.weapon, c.shell)) << c.weapon;
        EXPECT_TRUE(projectilesInFlight()) << "in flight from the moment of the order";
    }
    // Where floats allow an exact equality of v * v and the gravity term, it
    // is accepted.
    SetUp();
    const float v = speedOf(gun80, apShell);
    int equalities = 0;
    for (float d = 13.30f; d < 13.36f; d = std::nextafter(d, 100.0f))
        if (d * gravity == v * v) {
            EXPECT_TRUE(launchShot(5.5f, 0.175f, 5.5f, 0.0f, d, gun80, apShell)) << d;
            ++equalities;
        }
    EXPECT_GT(equalities, 0);
    EXPECT_FALSE(launchShot(5.5f, 0.175f, 5.5f, 0.0f, 3.0f, 7, apShell)) << "no such weapon";
    EXPECT_FALSE(launchShot(5.5f, 0.175f, 5.5f, 0.0f, 3.0f, gun80, -1)) << "no shell in the slot";
    EXPECT_FALSE(launchShot(5.5f, 0.175f, 5.5f, std::nanf(""), 3.0f, gun80, apShell));
}

// Rounds, delays, muzzles and launch sounds of one shot of each kind.
TEST_F(Projectiles, ShotsSpawnTheirRoundsAndSoundThemAtTheirTicks)
{
    struct Case {
        const char* what;
        int weapon, shell;
        std::vector<int> delays; // in spawn order
        const char* sound;
    } cases[] = {
        {"single gun", gun80, apShell, {0}, "HTS.wav"},
        {"twin gun", twin80, heatShell, {0, 35}, "HTS.wav"},
        {"machine gun", mg50, mgShell, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28}, "MGS.wav"},
        {"smoke burst", artilleryCannon, smokeShell, {0, 20, 40, 60, 80, 100}, "ATS.wav"},
    };
    for (const Case& c : cases) {
        SetUp();
        ASSERT_TRUE(launchShot(20.5f, 0.175f, 20.5f, 0.0f, 5.0f, c.weapon, c.shell)) << c.what;
        std::vector<int> delays;
        for (const Projectile& p : newProjectiles()) {
            delays.push_back(p.delay);
            EXPECT_EQ(p.shell, c.shell);
            EXPECT_FALSE(p.isFragment);
            EXPECT_FLOAT_EQ(p.height, 0.175f);
        }
        EXPECT_EQ(delays, c.delays) << c.what;
        updateProjectiles(); // the same tick as the order
        std::vector<int> soundTicks;
        passUntil([&] { return !projectilesInFlight(); });
        for (const SoundCall& s : soundsNamed(c.sound))
            soundTicks.push_back(s.tick);
        EXPECT_EQ(soundTicks, c.delays) << c.what << ": each launch sound when its delay runs out";
        EXPECT_EQ(soundsNamed(c.shell == mgShell ? "RIC.wav" : "EXP.wav").size(), c.delays.size()) << c.what;
    }

    // The twin barrels sit 0.045 cells either side of the firing line, the
    // first on the left (+x when firing along +y).
    SetUp();
    ASSERT_TRUE(launchShot(20.5f, 0.175f, 20.5f, 0.0f, 5.0f, twin80, apShell));
    ASSERT_EQ(newProjectiles().size(), 2u);
    EXPECT_NEAR(newProjectiles()[0].x, 20.545f, 1e-5);
    EXPECT_NEAR(newProjectiles()[0].y, 20.5f, 1e-5);
    EXPECT_NEAR(newProjectiles()[1].x, 20.455f, 1e-3);
    EXPECT_NEAR(newProjectiles()[1].y, 20.5f, 2e-3) << "the scatter turns the second muzzle a little";
}

// Seeded so that neither direction nor elevation scatters, a shot from the
// ground lands where it was aimed.
TEST_F(Projectiles, UnscatteredShotsLandAtTheirDistance)
{
    struct Case {
        int weapon, shell;
        float distance, tolerance;
    } cases[] = {
        {gun80, apShell, 4.0f, 0.25f},         {gun80, apShell, 8.0f, 0.25f},
        {gun80, apShell, 13.0f, 0.4f},         {gun95, heatShell, 17.0f, 0.5f},
        {artilleryCannon, smokeShell, 10.0f, 0.6f}, {artilleryCannon, smokeShell, 30.0f, 1.0f},
        {artilleryCannon, smokeShell, 53.0f, 1.5f},
    };
    for (const Case& c : cases) {
        SetUp();
        seedFor([] { return rollDice(101) == 50 && rollDice(61) == 30; });
        ASSERT_TRUE(fire(2.5f, 0.0f, 40.5f, 90.0f, c.distance, c.weapon, c.shell));
        // The first round is the only one that left at once, and lands first.
        const Projectile* first = nullptr;
        const int flown = passUntil([&] {
            for (const Projectile& p : projectiles())
                if (p.burstScale > 1.0f)
                    first = &p;
            return first != nullptr;
        });
        ASSERT_NE(first, nullptr);
        const Projectile& p = *first;
        EXPECT_NEAR(p.x - 2.5f, c.distance, c.tolerance) << c.weapon << " at " << c.distance;
        // 90 degrees scale to just under 63.75 binary degrees, which the table
        // reads as 63.5: the shot drifts 0.7 degrees toward +y.
        EXPECT_NEAR(std::atan2(p.vy, p.vx), 0.0123, 0.001);
        EXPECT_NEAR(p.y - 40.5f, 0.0123f * (p.x - 2.5f), 0.001f * (p.x - 2.5f) + 0.005f);
        EXPECT_EQ(p.height, 0.0f);
        EXPECT_EQ(p.flightTicks, static_cast<float>(flown)) << "first move in the tick after the order";
        const std::vector<SoundCall> impacts = soundsNamed("EXP.wav");
        ASSERT_EQ(impacts.size(), 1u);
        EXPECT_EQ(impacts[0].tick, flown);
        EXPECT_FLOAT_EQ(impacts[0].x, p.x);
    }
}

// The scatter of each round adds to the direction of the next, direct fire
// within two degrees a round; elevation scatter stays within one binary degree.
TEST_F(Projectiles, ScatterAccumulatesInDrawOrder)
{
    seedDice(11);
    std::vector<float> directions;
    float direction = 30.0f;
    for (int j = 0; j < 15; ++j) {
        direction += static_cast<float>((rollDice(101) - 50) / 25);
        drawDice(); // elevation
        directions.push_back(direction);
    }
    seedDice(11);
    ASSERT_TRUE(launchShot(20.5f, 0.175f, 20.5f, 30.0f, 4.0f, mg50, mgShell));
    ASSERT_EQ(newProjectiles().size(), 15u);
    const float v = speedOf(mg50, mgShell);
    const double lowArc = std::asin(4.0 * 0.003 / (v * v)) / 2 * 128 / std::numbers::pi;
    for (int j = 0; j < 15; ++j) {
        const Projectile& p = newProjectiles()[j];
        const double bearing = std::atan2(p.vx, p.vy) * 180 / std::numbers::pi;
        EXPECT_NEAR(bearing, directions[j], 0.75) << "round " << j;
        const double elevation = std::atan2(p.vHeight, std::hypot(p.vx, p.vy)) * 128 / std::numbers::pi;
        EXPECT_NEAR(elevation, lowArc, 1.6) << "round " << j;
        EXPECT_NEAR(std::sqrt(p.vx * p.vx + p.vy * p.vy + p.vHeight * p.vHeight), v, 1e-3);
    }
}

// Waiting, flying, bursting for 19 ticks, removal; and every projectile is
// moved once per pass even when the one before it is removed.
TEST_F(Projectiles, LifeCycleAndListOrder)
{
    // Spawned C, B, A: after the pass they stand A, B, C (latest first).
    spawnProjectile(60.5f, 5.0f, 60.5f, 0.0f, 0.1f, 0.0f, apShell, 0, "HTS.wav", false);  // C
    spawnProjectile(50.5f, 5.0f, 50.5f, 0.0f, 0.1f, 0.0f, apShell, 0, "HTS.wav", false);  // B
    spawnProjectile(40.5f, 0.0f, 40.5f, 0.1f, -0.5f, 0.0f, apShell, 0, "HTS.wav", false); // A
    EXPECT_TRUE(projectiles().empty());
    updateProjectiles();
    ASSERT_EQ(projectiles().size(), 3u);
    EXPECT_EQ(projectiles()[0].x, 40.5f);
    EXPECT_EQ(projectiles()[1].x, 50.5f);
    EXPECT_EQ(projectiles()[2].x, 60.5f);

    updateProjectiles(); // A strikes the ground
    EXPECT_FLOAT_EQ(projectiles()[0].burstScale, 1.1f);
    EXPECT_EQ(projectiles()[0].height, 0.0f);
    EXPECT_FLOAT_EQ(projectiles()[0].x, 40.6f);
    for (int n = 1; n < 19; ++n) {
        updateProjectiles();
        ASSERT_EQ(projectiles().size(), 3u) << "still bursting after " << n << " ticks";
        EXPECT_FLOAT_EQ(projectiles()[0].x, 40.6f) << "a burst stays where it struck";
    }
    updateProjectiles(); // the 19th tick after impact
    ASSERT_EQ(projectiles().size(), 2u);
    EXPECT_EQ(projectiles()[0].flightTicks, 20.0f) << "B moved in the pass that removed A";
    EXPECT_EQ(projectiles()[1].flightTicks, 20.0f);

    // A delayed round waits at the muzzle and only then flies.
    clearProjectiles();
    spawnProjectile(10.5f, 0.2f, 10.5f, 0.1f, 0.0f, 0.0f, apShell, 3, "HTS.wav", false);
    updateProjectiles();
    for (int n = 0; n < 3; ++n) {
        updateProjectiles();
        EXPECT_EQ(projectiles()[0].x, 10.5f);
        EXPECT_EQ(projectiles()[0].flightTicks, 0.0f);
    }
    updateProjectiles();
    EXPECT_FLOAT_EQ(projectiles()[0].x, 10.6f);
}

TEST_F(Projectiles, ShellsLeavingTheMapFlyOnUntilTheyFall)
{
    for (int x = 0; x < gridSize; ++x)
        for (int y = 0; y < gridSize; ++y)
            battle().grid[x][y].terrain = x >= battle().mapWidth ? Wall : Grass;
    spawnProjectile(127.5f, 0.5f, 10.5f, 0.3f, 0.02f, 0.0f, apShell, 0, "HTS.wav", false);
    updateProjectiles();
    passUntil([] { return !projectiles().empty() && projectiles()[0].burstScale > 1.0f; });
    EXPECT_GT(projectiles()[0].x, 130.0f) << "the walls beyond the edge are not the map";
    // 0.5 + 0.02 t - 0.0015 t (t - 1) first drops below 0 at t = 27.
    EXPECT_EQ(projectiles()[0].flightTicks, 27.0f);
}

TEST_F(Projectiles, ScatterShellSplitsIntoFragmentsWhileFalling)
{
    // A low arc peaking below 4.0 splits on its first falling tick.
    spawnProjectile(20.5f, 0.5f, 20.5f, 0.05f, 0.1f, 0.0f, scatterShell, 0, "ATS.wav", false);
    updateProjectiles();
    const int passes = passUntil([] { return projectiles().empty() || projectiles()[0].isFragment; });
    EXPECT_EQ(passes, 34) << "vHeight 0.1 first drops below 0 after 34 steps of gravity";
    ASSERT_EQ(projectiles().size(), 6u);
    EXPECT_EQ(soundsNamed("ATS.wav").size(), 7u) << "once at the muzzle, once per fragment";
    for (const Projectile& f : projectiles()) {
        EXPECT_TRUE(f.isFragment);
        EXPECT_EQ(f.shell, scatterShell);
        EXPECT_EQ(f.delay, 0);
        EXPECT_NEAR(f.vx, 0.05f, 0.1f + 1e-6f);
        EXPECT_NEAR(f.vy, 0.0f, 0.1f + 1e-6f);
        EXPECT_FLOAT_EQ(f.vHeight, projectiles()[0].vHeight) << "no vertical spread";
    }
    passUntil([] { return !projectilesInFlight(); });
    EXPECT_EQ(soundsNamed("EXP.wav").size(), 6u) << "fragments never split again";

    // A high arc splits once it falls below 4.0, fragments drawn in the order
    // u1, u2, u3 for each fragment.
    SetUp();
    ASSERT_TRUE(fire(20.5f, 0.175f, 20.5f, 0.0f, 30.0f, artilleryCannon, scatterShell));
    Projectile last{};
    passUntil([&] {
        if (!projectiles().empty() && !projectiles()[0].isFragment) {
            last = projectiles()[0];
            return false;
        }
        return true;
    });
    ASSERT_EQ(projectiles().size(), 6u);
    EXPECT_GT(last.height + last.vHeight + 0.003f, 0.0f);
    EXPECT_GE(last.height, 4.0f);
    EXPECT_LT(projectiles()[0].height, 4.0f);
}

TEST_F(Projectiles, FragmentVelocitiesFollowTheDraws)
{
    seedDice(21);
    spawnProjectile(20.5f, 3.9f, 20.5f, 0.05f, -0.001f, 0.02f, scatterShell, 0, "ATS.wav", false);
    updateProjectiles();
    const unsigned seed = 99;
    seedDice(seed);
    updateProjectiles();
    seedDice(seed);
    ASSERT_EQ(projectiles().size(), 6u);
    // Spawned first is last in the list.
    for (int i = 5; i >= 0; --i) {
        const float u1 = static_cast<float>(rollDice(2001) - 1000) / 1000.0f;
        drawDice();
        const float u3 = static_cast<float>(rollDice(2001) - 1000) / 1000.0f;
        EXPECT_FLOAT_EQ(projectiles()[i].vx, 0.05f + u1 * 0.1f) << i;
        EXPECT_FLOAT_EQ(projectiles()[i].vy, 0.02f + u3 * 0.1f) << i;
    }
}

TEST_F(Projectiles, SmokeLaysItsCloudNineteenTicksAfterLanding)
{
    battle().currentPlayer = 0;
    battle().roundNumber = 4;
    Unit& observer = place(0, 1, mediumHull, mediumTurret, 10, 5);
    Unit& enemy = place(1, 1, mediumHull, mediumTurret, 10, 10);
    updateVisibility();
    ASSERT_TRUE(enemy.visible);

    // Straight down onto the enemy: it stops there without harm.
    spawnProjectile(10.5f, 0.41f, 10.5f, 0.0f, -0.02f, 0.0f, smokeShell, 0, "ATS.wav", false);
    updateProjectiles();
    updateProjectiles();
    ASSERT_EQ(projectiles().size(), 1u);
    EXPECT_GT(projectiles()[0].burstScale, 1.0f);
    EXPECT_GT(projectiles()[0].height, 0.0f) << "stopped on the unit, not the ground";
    EXPECT_EQ(enemy.hullSdc, 1.0f);
    EXPECT_TRUE(messages().empty());
    for (int n = 1; n < 19; ++n) {
        updateProjectiles();
        EXPECT_FALSE(battle().grid[10][10].smoke);
    }
    EXPECT_TRUE(enemy.visible);
    updateProjectiles();
    EXPECT_FALSE(projectilesInFlight());
    EXPECT_TRUE(battle().grid[10][10].smoke);
    EXPECT_EQ(battle().grid[10][10].smokeUntil, 7);
    EXPECT_FALSE(enemy.visible) << "the view is recomputed when the cloud is laid";
    EXPECT_TRUE(observer.visible);

    // Beyond the map edge the smoke goes to the nearest edge cell.
    spawnProjectile(-3.2f, 0.1f, 130.7f, 0.0f, -0.5f, 0.0f, smokeShell, 0, "ATS.wav", false);
    passUntil([] { return !projectilesInFlight(); });
    EXPECT_TRUE(battle().grid[0][127].smoke);
}

// Map sizes from a damaged game file larger than the grid: nothing is read or
// written outside it.
TEST_F(Projectiles, DamagedMapSizesStayInsideTheGrid)
{
    battle().mapWidth = battle().mapHeight = 1000;
    spawnProjectile(300.5f, 0.3f, 300.5f, 0.1f, -0.05f, 0.0f, apShell, 0, "HTS.wav", false);
    spawnProjectile(900.5f, 0.3f, 20.5f, 0.1f, -0.5f, 0.0f, smokeShell, 0, "ATS.wav", false);
    passUntil([] { return !projectilesInFlight(); });
    EXPECT_TRUE(battle().grid[255][20].smoke);
}
