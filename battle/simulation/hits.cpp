#include "hits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "battle/state/messageLine.h"
#include "battle/state/tally.h"
#include "battle/data/points.h"
#include "battle/data/catalogue.h"
#include "battle/simulation/dice.h"
#include "battle/simulation/fixedMath.h"

namespace vxm {

namespace {

constexpr float armourFactorTable[11] = {3.0f, 2.5f, 2.0f, 1.5f, 1.25f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.1f};
constexpr float topSlope = 24.0f; // binary degrees; steeper falls strike the top
constexpr float rangeLossTicks = 160.0f;
constexpr float penetrationCeiling = 0.9f;
constexpr int turretDrawRange = 3000;
constexpr int turretDrawBelow = 1000; // one third of unit hits

struct Target {
    FaceArmour* armour;
    float& sdc;
    const char* const* faceMessages; // front, right, back, left, top
};

constexpr const char* hullMessages[5] = {"Hit Front, Sir!", "Hit Right Side, Sir!", "Hit Back, Sir!",
                                         "Hit Left Side, Sir!", "Hit Top, Sir!"};
constexpr const char* turretMessages[5] = {"Hit Turret Front, Sir!", "Hit Turret Right Side, Sir!",
                                           "Hit Turret Back, Sir!", "Hit Turret Left Side, Sir!",
                                           "Hit Turret Top, Sir!"};

// The bearing the projectile arrives from, negated, in 0..256 binary
// degrees; or a negative value for a fall steep enough to strike the top.
float sideAngleOrTop(const Projectile& p)
{
    const Fixed speed = fixedSqrt(toFixed(p.vx * p.vx + p.vy * p.vy));
    const Fixed arrival = fixedAtan2(toFixed(-p.vx), toFixed(-p.vy));
    const double slope = std::fabs(fromFixed(fixedAtan2(toFixed(p.vHeight), speed)));
    if (slope > topSlope)
        return -1.0f;
    float a = -static_cast<float>(fromFixed(arrival));
    if (a < 0.0f)
        a += 256.0f;
    return a;
}

int sectorFace(double angle)
{
    // Reduced into one turn first: a turret turned to a negative angle must
    // still name the face the geometry gives, and never an index below 0.
    double turn = std::fmod(angle + 32.0, 256.0);
    if (turn < 0.0)
        turn += 256.0;
    return static_cast<int>(turn / 64.0) % 4;
}

// What the unit's type costs in an army: the worth of the hull, turret and
// rounds it was fielded with.
int32_t unitPoints(const Unit& u)
{
    return typePoints(ArmyUnitType{"", u.hullType, u.turretType, u.shellType[0], u.shellType[1], u.ammoMax[0],
                                   u.ammoMax[1], 1})
        .total;
}

void applyHit(const Projectile& p, Unit& unit, Target target, int face)
{
    const ShellType& shell = shellTypes[p.shell];
    postMessage(target.faceMessages[face]);
    FaceArmour& struck = target.armour[face];

    const float penetration = penetrationChance(struck.ac, shell, rangeFactor(shell, p.flightTicks));
    const float sdcBefore = std::clamp(struck.sdc, 0.0f, 1.0f);
    const float chance = 1.0f - (1.0f - penetration) * sdcBefore;

    const double roll = rollDice(1000) / 1000.0;
    const bool through = roll < chance && (shell.kind != ShapedCharge || chance >= 1.0f);
    if (through) {
        target.sdc -= shell.damage * damageScale;
        if (target.sdc < 0.0f) {
            postMessage("Unit Destroyed, Sir!");
            unit.destroyed = true;
        }
    }
    tallyHit(unit.destroyed, unit.destroyed ? unitPoints(unit) : 0);
    if (shell.kind == ShapedCharge)
        struck.sdc = std::clamp(struck.sdc - armourFactor(struck.ac) * shell.damage * damageScale, 0.0f, 1.0f);
}

bool hitIgnored(const Projectile& p, const Unit& unit)
{
    return unit.destroyed || !validShell(p.shell) || shellTypes[p.shell].kind == Smoke;
}

// The unit a cell names, or null when the cell is empty or names a slot that
// holds no unit (a damaged game file).
Unit* occupant(const MapCell& cell)
{
    if (cell.unitSlot < 0 || cell.unitSlot >= slotsPerPlayer || cell.unitPlayer < 0 || cell.unitPlayer >= playerCount)
        return nullptr;
    Unit& u = unitAt(cell.unitPlayer, cell.unitSlot);
    return u.present ? &u : nullptr;
}

} // namespace

float armourFactor(float ac)
{
    if (ac >= 10.0f)
        return armourFactorTable[10];
    if (!(ac >= 0.0f))
        ac = 0.0f;
    const int i = static_cast<int>(ac);
    const float f = ac - static_cast<float>(i);
    return armourFactorTable[i] + (armourFactorTable[i + 1] - armourFactorTable[i]) * f;
}

float rangeFactor(const ShellType& shell, float flightTicks)
{
    if (shell.kind == ShapedCharge || shell.ammoClass.indirect)
        return 1.0f;
    return 1.0f - flightTicks / rangeLossTicks;
}

float penetrationChance(float ac, const ShellType& shell, float range)
{
    const float penetration = armourFactor(ac) * shell.penetration * 0.5f * range * 0.75f;
    return std::isnan(penetration) ? 0.0f : std::clamp(penetration, 0.0f, penetrationCeiling);
}

int hullFaceStruck(const Projectile& p, int heading)
{
    const float a = sideAngleOrTop(p);
    if (a < 0.0f)
        return FaceTop;
    const int sector = static_cast<int>((a + 32.0f) / 64.0f);
    return ((heading % 4 + sector) % 4 + 4) % 4;
}

int turretFaceStruck(const Projectile& p, float turretAngle)
{
    const float a = sideAngleOrTop(p);
    if (a < 0.0f)
        return FaceTop;
    const double turret = std::isfinite(turretAngle) ? static_cast<double>(turretAngle) * degreesToBinary : 0.0;
    return sectorFace(a + turret);
}

void resolveHullHit(const Projectile& p, Unit& unit)
{
    if (hitIgnored(p, unit))
        return;
    applyHit(p, unit, {unit.hullArmour, unit.hullSdc, hullMessages}, hullFaceStruck(p, unit.heading));
}

void resolveTurretHit(const Projectile& p, Unit& unit)
{
    if (hitIgnored(p, unit))
        return;
    applyHit(p, unit, {unit.turretArmour, unit.turretSdc, turretMessages}, turretFaceStruck(p, unit.turretAngle));
}

bool projectileContact(const Projectile& p)
{
    Battle& b = battle();
    if (!(p.x >= 0.0f && p.y >= 0.0f && p.x < static_cast<float>(b.mapWidth) && p.y < static_cast<float>(b.mapHeight)) ||
        p.height > wallTopHeight)
        return false;
    const int cx = static_cast<int>(p.x);
    const int cy = static_cast<int>(p.y);
    if (cx >= gridSize || cy >= gridSize)
        return false;
    const MapCell& cell = b.grid[cx][cy];
    if (cell.terrain == 4)
        return true;
    if (p.height > unitTopHeight)
        return false;
    Unit* unit = occupant(cell);
    if (!unit || (cell.unitPlayer == b.currentPlayer && !unit->destroyed))
        return false;
    // One draw of 0..2999 before the hit's own roll; below 1000, one hit in
    // three, the turret takes it. It is drawn for every unit struck, wrecks
    // and smoke included, so the random sequence of a battle does not depend
    // on what a shell hits.
    if (rollDice(turretDrawRange) < turretDrawBelow)
        resolveTurretHit(p, *unit);
    else
        resolveHullHit(p, *unit);
    return true;
}

} // namespace vxm
