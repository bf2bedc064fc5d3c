#include "battle/data/points.h"

#include "battle/data/catalogue.h"

namespace vxm {

namespace {

// The figures are 32-bit signed integers; products and sums of absurd counts
// and rounds wrap as such integers do, computed unsigned so that no step
// overflows into undefined behaviour.
uint32_t bits(int32_t v) { return static_cast<uint32_t>(v); }
int32_t wrapped(uint32_t v) { return static_cast<int32_t>(v); }

PointsFigures scaled(const ArmyUnitType& t, int32_t n)
{
    PointsFigures f;
    if (validHull(t.hull))
        f.hull = wrapped(bits(n) * bits(hullTypes[t.hull].pointsCost));
    if (validTurret(t.turret))
        f.turret = wrapped(bits(n) * bits(turretTypes[t.turret].pointsCost));
    if (validShell(t.shell1))
        f.ammo1 = wrapped(bits(n) * bits(t.ammo1) * bits(shellTypes[t.shell1].costPerRound));
    if (validShell(t.shell2))
        f.ammo2 = wrapped(bits(n) * bits(t.ammo2) * bits(shellTypes[t.shell2].costPerRound));
    return f;
}

int32_t sum(int32_t a, int32_t b) { return wrapped(bits(a) + bits(b)); }

int32_t totalOf(const PointsFigures& f) { return sum(sum(f.hull, f.turret), sum(f.ammo1, f.ammo2)); }

} // namespace

PointsFigures typePoints(const ArmyUnitType& type)
{
    PointsFigures f = scaled(type, 1);
    f.total = totalOf(f);
    return f;
}

PointsFigures armyPoints(const ArmyFile& army)
{
    PointsFigures all;
    for (const ArmyUnitType& t : army.types) {
        PointsFigures f = scaled(t, t.unitCount);
        all.hull = sum(all.hull, f.hull);
        all.turret = sum(all.turret, f.turret);
        all.ammo1 = sum(all.ammo1, f.ammo1);
        all.ammo2 = sum(all.ammo2, f.ammo2);
    }
    all.total = totalOf(all);
    return all;
}

} // namespace vxm
