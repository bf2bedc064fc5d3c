/*
 * Estimates gunnery for the computer. The fire order's fixed-point distance and the angle maths
 * are repeated here so that the estimates agree with the real orders. forecastShot steps a
 * projectile along its nominal arc one tick at a time and checks it against terrain and the
 * player's known map. killShare turns a striking forecast into a kill share: it takes rounds, a
 * landing chance, range loss and per-part penetration, then joins the hull and turret shares.
 * gunReach, unitReach and gunPower reduce a turret or unit to single figures for planning.
 */
#include "gunnery.h"

#include <algorithm>
#include <cmath>

#include "battle/data/catalogue.h"
#include "battle/simulation/fixedMath.h"
#include "battle/simulation/hits.h"
#include "battle/simulation/projectiles.h"

namespace vxm::computer {

namespace {

// A shot still in flight after 600 ticks is treated as not striking.
constexpr int flightLimit = 600;

// Note that dx is passed first, so the angle is measured from the +y axis. Both offsets are
// clamped so that they fit the integer-to-fixed conversion.
float fireDirection(int dx, int dy)
{
    Fixed angle = fixedAtan2(intToFixed(std::clamp(dx, -32767, 32767)), intToFixed(std::clamp(dy, -32767, 32767)));
    // The angle is divided by degreesToBinary here, and forecastShot multiplies it back before
    // taking the sine and cosine.
    return static_cast<float>(fromFixed(angle) / degreesToBinary);
}

// Flight speed is the weapon's muzzle speed scaled by the shell's speed factor.
float speedOf(int weapon, int shell) { return weaponTypes[weapon].muzzleSpeed * shellTypes[shell].speedFactor; }

// Chance that a round comes down on the target cell at all, from the scatter
// of direction and elevation: high for direct fire, poor for lobbed shells.
float landingChance(bool indirect, float distance)
{
    // Indirect fire: 0.6 minus 0.012 per cell, floored at 0.12, so 20 cells gives 0.36. Direct
    // fire: 0.95 flat out to 8 cells, then 0.025 less per cell down to 0.55, so 16 cells gives
    // 0.75.
    if (indirect)
        return std::clamp(0.6f - distance * 0.012f, 0.12f, 0.6f);
    return std::clamp(0.95f - std::max(0.0f, distance - 8.0f) * 0.025f, 0.55f, 0.95f);
}

} // namespace

float orderDistance(int dx, int dy)
{
    // Squaring in double keeps large offsets from overflowing int. The fixed-point root gives the
    // order's own figure, so 3 and 4 give about 5.
    double squared = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    return static_cast<float>(fromFixed(fixedSqrt(toFixed(squared))));
}

bool withinReach(int weapon, int shell, float distance) { return shellReaches(distance, weapon, shell); }

float reachOf(int weapon, int shell) { return shellRange(weapon, shell); }

int weaponOf(const Unit& u)
{
    // An invalid turret gives -1; a valid turret's weaponIndex is returned as stored, even if
    // negative.
    if (!validTurret(u.turretType))
        return -1;
    return turretTypes[u.turretType].weaponIndex;
}

float gunReach(int hull, int turret)
{
    (void)hull;
    if (!validTurret(turret) || turretTypes[turret].weaponIndex < 0)
        return 0.0f;
    float best = 0.0f;
    // The best range over every shell that fits the turret, leaving out smoke; it stays 0 when
    // none fits.
    for (int s = 0; s < shellTypeCount; ++s)
        if (shellFitsTurret(s, turret) && shellTypes[s].kind != Smoke)
            best = std::max(best, reachOf(turretTypes[turret].weaponIndex, s));
    return best;
}

float unitReach(const Unit& u)
{
    const int weapon = weaponOf(u);
    if (weapon < 0)
        return 0.0f;
    float best = 0.0f;
    // Both shell slots are checked; a slot counts only if its ammo covers one round per barrel.
    for (int slot = 0; slot < 2; ++slot) {
        const int shell = u.shellType[slot];
        if (validShell(shell) && shellTypes[shell].kind != Smoke && u.ammo[slot] >= weaponTypes[weapon].barrels)
            best = std::max(best, reachOf(weapon, shell));
    }
    return best;
}

float gunPower(int turret)
{
    // A negative turret index scores 1.0 instead of being treated as invalid.
    if (turret < 0)
        return 1.0f;
    if (!validTurret(turret) || turretTypes[turret].weaponIndex < 0)
        return 0.0f;
    const WeaponType& gun = weaponTypes[turretTypes[turret].weaponIndex];
    float best = 0.0f;
    for (int s = 0; s < shellTypeCount; ++s) {
        if (!shellFitsTurret(s, turret) || shellTypes[s].kind == Smoke)
            continue;
        const ShellType& round = shellTypes[s];
        // Many light rounds wear a face away but rarely get through.
        const float perRound = round.penetration * round.damage;
        // Example: 4 rounds per barrel on 2 barrels gives the per-round figure times sqrt(4) times
        // 2, which is 4 times the per-round figure.
        best = std::max(best, perRound * std::sqrt(float(round.roundsPerBarrel)) * float(gun.barrels));
    }
    // A best of 1.4 maps to 1.0. The result is kept within 0.1 to 2.5, and indirect guns then take
    // 0.6 of it.
    return std::clamp(best / 1.4f, 0.1f, 2.5f) * (gun.indirect ? 0.6f : 1.0f);
}

Forecast forecastShot(const Unit& shooter, int tx, int ty, int shell, const KnownMap& known)
{
    Forecast f;
    const int weapon = weaponOf(shooter);
    const int dx = tx - shooter.x, dy = ty - shooter.y;
    const float distance = orderDistance(dx, dy);
    // A default Forecast, with strikes false, is the answer for any shot out of reach or any
    // shooter with an invalid hull.
    if (!withinReach(weapon, shell, distance) || !validHull(shooter.hullType))
        return f;
    const WeaponType& gun = weaponTypes[weapon];
    const float v = speedOf(weapon, shell);
    const float term = distance * gravity;
    float elevation;
    // The direct branch halves asin(g·d/v²), which is the ballistic elevation for that distance.
    // The indirect branch divides the term by 4 to match the horizontal speed being multiplied by
    // k = 4 below, then subtracts the half-angle from 64.
    if (gun.indirect)
        elevation = 64.0f - static_cast<float>(fromFixed(fixedAsin(toFixed(term / 4.0f / (v * v))) / 2));
    else
        elevation = static_cast<float>(fromFixed(fixedAsin(toFixed(term / (v * v))) / 2));
    const Fixed e = toFixed(elevation);
    const Fixed b = toFixed(fireDirection(dx, dy) * degreesToBinary);
    const Fixed speed = toFixed(v);
    const float k = gun.indirect ? 4.0f : 1.0f;
    // The shot starts at the centre of the shooter's cell, at the height of its hull's turret
    // mount.
    Projectile p{};
    p.x = shooter.x + 0.5f;
    p.y = shooter.y + 0.5f;
    p.height = hullTypes[shooter.hullType].turretMount.y;
    p.vx = k * static_cast<float>(fromFixed(fixedMul(fixedMul(speed, fixedSin(b)), fixedCos(e))));
    p.vHeight = static_cast<float>(fromFixed(fixedMul(speed, fixedSin(e))));
    p.vy = k * static_cast<float>(fromFixed(fixedMul(fixedMul(speed, fixedCos(b)), fixedCos(e))));
    // Each tick moves the shot by its velocity first and pulls gravity off the vertical speed
    // after, so the first tick uses the launch velocity.
    for (int t = 0; t < flightLimit; ++t) {
        p.x += p.vx;
        p.height += p.vHeight;
        p.y += p.vy;
        p.flightTicks += 1.0f;
        p.vHeight -= gravity;
        if (p.height < 0.0f)
            return f;
        // Outside the map or above the wall tops, nothing can stop the shot, so it flies on
        // unchecked.
        if (!(p.x >= 0.0f && p.y >= 0.0f && p.x < battle().mapWidth && p.y < battle().mapHeight) || p.height > wallTopHeight)
            continue;
        const int cx = static_cast<int>(p.x), cy = static_cast<int>(p.y);
        // A cell of terrain kind 4 stops the shot at any height up to the wall tops.
        if (battle().grid[cx][cy].terrain == 4)
            return f;
        // Above the height of a unit's top, the shot passes over both units and the target cell.
        if (p.height > unitTopHeight)
            continue;
        const uint8_t what = known.cell[cx][cy];
        // The target is tested before obstacles, so a unit known on the target cell never blocks
        // the shot. The arrival velocity is kept for working out the struck face and the range
        // loss.
        if (cx == tx && cy == ty) {
            f.strikes = true;
            f.vx = p.vx;
            f.vy = p.vy;
            f.vHeight = p.vHeight;
            f.flightTicks = p.flightTicks;
            return f;
        }
        // Own live units are not treated as obstacles; only wrecks and known enemy units stop the
        // arc.
        if (what == OwnWreck || what == EnemyWreck || what == EnemyUnit)
            return f;
    }
    return f;
}

namespace {

// Share of a kill that `hits` hits add to one part (hull or turret) whose
// struck face has armour class `ac`.
float partShare(const ShellType& round, float ac, float range, float hits, float wear)
{
    // Structure is floored at 0.05. throughHits is the hits needed to break through: with
    // structure 1 and damage times scale 0.3, it is floor(3.33) + 1 = 4.
    const float factor = armourFactor(ac);
    const float structure = std::max(0.05f, 1.0f - wear);
    const float throughHits = std::floor(structure / (round.damage * damageScale)) + 1.0f;
    if (round.kind == ShapedCharge) {
        // Hits wear the face away first; through a bare face every hit counts.
        const float erosion = factor * round.damage * damageScale;
        // With erosion 0.25 the face takes 4 hits, and at wear 0 the total is 4 + 4 = 8, so 2 hits
        // give 0.25. At a wear of 0.5 or more, no face hits are needed at all.
        const float faceHits = erosion > 0.0f ? std::ceil(1.0f / erosion) : 1000.0f;
        return hits / (faceHits * std::max(0.0f, 1.0f - wear * 2.0f) + throughHits);
    }
    return hits * penetrationChance(ac, round, range) / throughHits;
}

} // namespace

float killShare(int weapon, int shell, const Forecast& f, const TargetView& t, float distance)
{
    if (!f.strikes || weapon < 0 || !validShell(shell))
        return 0.0f;
    const ShellType& round = shellTypes[shell];
    if (round.kind == Smoke)
        return 0.0f;
    // An unidentified target falls back to hull 1 and turret 0.
    const int hull = validHull(t.hull) ? t.hull : 1;
    const int turret = validTurret(t.turret) ? t.turret : 0;
    // This Projectile carries only the forecast velocity, which is all the face functions are
    // given.
    Projectile p{};
    p.vx = f.vx;
    p.vy = f.vy;
    p.vHeight = f.vHeight;
    const float range = rangeFactor(round, f.flightTicks);
    const float rounds = static_cast<float>(weaponTypes[weapon].barrels * round.roundsPerBarrel);
    // Expected hits are the rounds times the landing chance; two thirds go to the hull and one
    // third to the turret.
    const float hits = rounds * landingChance(weaponTypes[weapon].indirect, distance);
    const float onHull = partShare(round, hullTypes[hull].armour[hullFaceStruck(p, t.heading)], range, hits * 2.0f / 3.0f, t.wear);
    const float onTurret = partShare(round, turretTypes[turret].armour[turretFaceStruck(p, t.turretAngle)], range,
                                     hits / 3.0f, t.wear);
    // Either part giving way destroys the unit; each share is of its own kill.
    return std::clamp(1.0f - (1.0f - std::min(onHull, 1.0f)) * (1.0f - std::min(onTurret, 1.0f)), 0.0f, 1.0f);
}

} // namespace vxm::computer
