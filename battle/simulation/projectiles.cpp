/*
 * Projectile flight for shots: launchShot checks that a shell can reach its distance, aims each
 * round with random scatter and elevation, and queues one projectile per round through
 * spawnProjectile. updateProjectiles steps every projectile once per tick. A step waits out the
 * muzzle delay, flies under gravity, grows a burst after impact and then removes the projectile,
 * laying smoke or splitting into fragments first where the shell type says so. Projectiles spawned
 * during a pass wait in spawnedProjectiles, so the vector being walked never grows under the loop.
 */
#include "projectiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "battle/state/battleState.h"
#include "battle/state/soundDoor.h"
#include "battle/data/catalogue.h"
#include "battle/simulation/dice.h"
#include "battle/simulation/fixedMath.h"
#include "battle/simulation/hits.h"
#include "battle/simulation/visibility.h"

namespace vxm {

namespace {

constexpr float burstEnd = 20.0f; // passed on the 19th tick after impact
constexpr float burstStart = 1.1f;
constexpr int32_t smokeRounds = 3;


struct Round {
    Fixed elevation;
    Fixed bearing;
};

// Scatter and aim of one round; draws the two random numbers of a round in
// their order, direction first. direction keeps the scatter (it accumulates
// over the rounds and barrels of a shot).
Round aimRound(float& direction, float v, float gravityTerm, bool indirect)
{
    const int n = rollDice(101);
    // Integer division truncates towards zero, so the scatter comes in whole degrees: an indirect
    // draw of n - 50 = 14 adds nothing and 30 adds 2.
    direction += static_cast<float>(indirect ? (n - 50) / 15 : (n - 50) / 25);
    const int m = rollDice(61);
    float elevation;
    if (indirect) {
        // shellReaches has already ensured v * v >= gravityTerm / 4, so the asin argument is at
        // most 1. Subtracting from 64, a quarter turn in binary degrees, gives the high arc rather
        // than the low one.
        const Fixed half = fixedAsin(toFixed(gravityTerm / 4.0f / (v * v))) / 2;
        elevation = 64.0f - static_cast<float>(fromFixed(half)) + static_cast<float>(m - 30) / 25.0f;
    } else {
        const Fixed half = fixedAsin(toFixed(gravityTerm / (v * v))) / 2;
        elevation = static_cast<float>(fromFixed(half)) + static_cast<float>(m - 30) / 30.0f;
    }
    // The bearing is turned from degrees into the binary degrees that fixedSin and fixedCos take.
    return {toFixed(elevation), toFixed(direction * degreesToBinary)};
}

void laySmoke(const Projectile& p)
{
    Battle& b = battle();
    // Clamping to the grid keeps a damaged map size from indexing outside grid.
    const int width = std::clamp(b.mapWidth, 1, gridSize);
    const int height = std::clamp(b.mapHeight, 1, gridSize);
    const int cx = static_cast<int>(std::clamp(p.x, 0.0f, static_cast<float>(width - 1)));
    const int cy = static_cast<int>(std::clamp(p.y, 0.0f, static_cast<float>(height - 1)));
    b.grid[cx][cy].smoke = true;
    // With smokeRounds 3, smoke laid in round 5 lasts through round 8.
    b.grid[cx][cy].smokeUntil = b.roundNumber + smokeRounds;
    // Smoke blocks sight, so the flags must be recomputed at once.
    updateVisibility();
}

void splitIntoFragments(const Projectile& p, const ShellType& shell)
{
    for (int i = 0; i < shell.splitCount; ++i) {
        const float u1 = static_cast<float>(rollDice(2001) - 1000) / 1000.0f;
        const float u2 = static_cast<float>(rollDice(2001) - 1000) / 1000.0f;
        const float u3 = static_cast<float>(rollDice(2001) - 1000) / 1000.0f;
        // Each fragment keeps the parent's velocity plus a random share of splitSpread on each
        // axis. It starts with no delay, so its sound plays at once, and isFragment keeps it from
        // splitting again.
        spawnProjectile(p.x, p.height, p.y, p.vx + u1 * shell.splitSpread.x, p.vHeight + u2 * shell.splitSpread.y,
                        p.vy + u3 * shell.splitSpread.z, p.shell, 0, p.launchSound, true);
    }
}

// One tick of one projectile; false when it is gone.
bool step(Projectile& p)
{
    if (p.delay > 0) {
        // The projectile does not move while it waits.
        if (--p.delay == 0)
            playSoundAt(p.launchSound, p.x, p.height, p.y);
        return true;
    }
    const ShellType& shell = shellTypes[p.shell];
    // Once burstScale has left 1.0 the projectile is bursting and stays where it struck.
    if (p.burstScale > 1.0f) {
        p.burstScale += 1.0f;
        if (p.burstScale <= burstEnd)
            return true;
        if (shell.kind == Smoke)
            laySmoke(p);
        return false;
    }
    // Position moves before gravity acts, so the first tick uses the launch vertical speed
    // unchanged.
    p.x += p.vx;
    p.height += p.vHeight;
    p.y += p.vy;
    p.flightTicks += 1.0f;
    p.vHeight -= gravity;
    if (p.height < 0.0f || projectileContact(p)) {
        playSoundAt(shell.impactSoundFile, p.x, p.height, p.y);
        p.burstScale = burstStart;
        // Clamping to the ground leaves the burst drawn on the surface.
        if (p.height < 0.0f)
            p.height = 0.0f;
    }
    // This check also runs on the tick of an impact.
    if (!p.isFragment && shell.splits && p.vHeight < 0.0f && p.height < shell.splitHeight) {
        splitIntoFragments(p, shell);
        return false;
    }
    return true;
}

} // namespace

bool shellReaches(float distance, int weapon, int shell)
{
    // The negated comparison also rejects a NaN distance.
    if (weapon < 0 || weapon >= weaponTypeCount || !validShell(shell) || !(distance >= 0.0f))
        return false;
    const WeaponType& gun = weaponTypes[weapon];
    const float v = shellTypes[shell].speedFactor * gun.muzzleSpeed;
    const float gravityTerm = distance * gravity;
    if (gun.indirect ? v * v < gravityTerm / 4.0f : v * v < gravityTerm)
        return false;
    return v > 0.0f;
}

float shellRange(int weapon, int shell)
{
    if (weapon < 0 || weapon >= weaponTypeCount || !validShell(shell))
        return 0.0f;
    const float v = shellTypes[shell].speedFactor * weaponTypes[weapon].muzzleSpeed;
    // For example, with v = 0.1 and gravity 0.003 a direct shot reaches about 3.3 cells and an
    // indirect one about 13.3.
    return (weaponTypes[weapon].indirect ? 4.0f : 1.0f) * v * v / gravity;
}

bool launchShot(float x0, float h0, float y0, float direction, float distance, int weapon, int shell)
{
    if (weapon < 0 || weapon >= weaponTypeCount || !validShell(shell))
        return false;
    if (!std::isfinite(x0) || !std::isfinite(h0) || !std::isfinite(y0) || !std::isfinite(direction) ||
        !(distance >= 0.0f) || std::fabs(direction) > 1.0e6f)
        return false;
    if (!shellReaches(distance, weapon, shell))
        return false;
    const WeaponType& gun = weaponTypes[weapon];
    const ShellType& round = shellTypes[shell];
    const float v = round.speedFactor * gun.muzzleSpeed;
    const float gravityTerm = distance * gravity;
    const float k = gun.indirect ? 4.0f : 1.0f;
    const Fixed speed = toFixed(v);
    // At most two barrels fire, whatever the weapon data says.
    const int barrels = std::clamp(gun.barrels, 0, 2);
    for (int i = 0; i < barrels; ++i) {
        // The barrel offset is laid across the line of fire. From the second barrel on, direction
        // already carries the scatter drawn for earlier rounds.
        const Fixed left = toFixed(direction * degreesToBinary + 64);
        const float mx = x0 + static_cast<float>(fromFixed(fixedSin(left))) * gun.barrelOffsets[i];
        const float my = y0 + static_cast<float>(fromFixed(fixedCos(left))) * gun.barrelOffsets[i];
        const float mh = h0 + gun.barrelHeights[i];
        for (int j = 0; j < round.roundsPerBarrel; ++j) {
            const Round aim = aimRound(direction, v, gravityTerm, gun.indirect);
            const Fixed cosE = fixedCos(aim.elevation);
            const float vx = k * static_cast<float>(fromFixed(fixedMul(fixedMul(speed, fixedSin(aim.bearing)), cosE)));
            const float vHeight = static_cast<float>(fromFixed(fixedMul(speed, fixedSin(aim.elevation))));
            const float vy = k * static_cast<float>(fromFixed(fixedMul(fixedMul(speed, fixedCos(aim.bearing)), cosE)));
            // For example, a roundInterval of 5 and a barrelDelay of 2 give the third round of the
            // second barrel a delay of 12 ticks.
            const int32_t delay = round.roundInterval * j + gun.barrelDelay * i;
            spawnProjectile(mx, mh, my, vx, vHeight, vy, shell, delay, gun.soundFile, false);
        }
    }
    return true;
}

void spawnProjectile(float x, float height, float y, float vx, float vHeight, float vy, int32_t shell,
                     int32_t delay, const char* launchSound, bool isFragment)
{
    if (!validShell(shell))
        return;
    // New projectiles start with no flight ticks and burstScale 1.0, which step reads as not yet
    // struck.
    battle().spawnedProjectiles.push_back({x, height, y, vx, vHeight, vy, shell, 0.0f, delay, 1.0f, launchSound, isFragment});
    if (delay == 0)
        playSoundAt(launchSound, x, height, y);
}

void updateProjectiles()
{
    Battle& b = battle();
    // Compacting in place visits every projectile once, whatever is removed
    // around it.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < b.projectiles.size(); ++i) {
        if (step(b.projectiles[i])) {
            // Skipping self-assignment leaves kept entries untouched.
            if (kept != i)
                b.projectiles[kept] = b.projectiles[i];
            ++kept;
        }
    }
    b.projectiles.resize(kept);
    // The insert is reversed, so the projectile spawned last is stepped first in the next pass.
    b.projectiles.insert(b.projectiles.end(), b.spawnedProjectiles.rbegin(), b.spawnedProjectiles.rend());
    b.spawnedProjectiles.clear();
}

// Spawned projectiles count too, because they join only when the pass ends.
bool projectilesInFlight() { return !battle().projectiles.empty() || !battle().spawnedProjectiles.empty(); }

const std::vector<Projectile>& projectiles() { return battle().projectiles; }
const std::vector<Projectile>& newProjectiles() { return battle().spawnedProjectiles; }

void clearProjectiles()
{
    battle().projectiles.clear();
    battle().spawnedProjectiles.clear();
}

} // namespace vxm
