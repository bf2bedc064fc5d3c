/*
 * Prices army unit types from the catalogue's hull, turret and per-round shell costs; a part whose
 * index the catalogue rejects adds nothing, and every product and sum is taken in 64 bits, then
 * wrapped to 32.
 */
#include "points.h"

#include "catalogue.h"

namespace vxm {

namespace {

// The figures are 32-bit signed integers; sums of absurd counts wrap instead
// of overflowing into undefined behaviour.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

PointsFigures scaled(const ArmyUnitType& t, int64_t n)
{
    PointsFigures f;
    if (validHull(t.hull))
        f.hull = wrap(n * hullTypes[t.hull].pointsCost);
    if (validTurret(t.turret))
        f.turret = wrap(n * turretTypes[t.turret].pointsCost);
    if (validShell(t.shell1))
        f.ammo1 = wrap(n * t.ammo1 * shellTypes[t.shell1].costPerRound);
    if (validShell(t.shell2))
        f.ammo2 = wrap(n * t.ammo2 * shellTypes[t.shell2].costPerRound);
    return f;
}

} // namespace

PointsFigures typePoints(const ArmyUnitType& type)
{
    // One unit of the type: n is 1, so the type's unit count plays no part here.
    PointsFigures f = scaled(type, 1);
    // A hull and turret of 2000000000 each sum to 4000000000 in 64 bits and come out as
    // -294967296.
    f.total = wrap(int64_t(f.hull) + f.turret + f.ammo1 + f.ammo2);
    return f;
}

PointsFigures armyPoints(const ArmyFile& army)
{
    PointsFigures sum;
    for (const ArmyUnitType& t : army.types) {
        PointsFigures f = scaled(t, t.unitCount);
        sum.hull = wrap(int64_t(sum.hull) + f.hull);
        sum.turret = wrap(int64_t(sum.turret) + f.turret);
        sum.ammo1 = wrap(int64_t(sum.ammo1) + f.ammo1);
        sum.ammo2 = wrap(int64_t(sum.ammo2) + f.ammo2);
    }
    sum.total = wrap(int64_t(sum.hull) + sum.turret + sum.ammo1 + sum.ammo2);
    return sum;
}

} // namespace vxm
