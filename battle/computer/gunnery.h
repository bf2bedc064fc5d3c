// Gunnery as the computer reckons it: whether a shot can go, where its
// nominal arc takes it, and what it is worth against a target.
//
// The reckoning follows the fire order and the flight rules exactly where
// that decides legality (the reach test uses the fire order's own distance),
// and uses the nominal arc without scatter for what lies in the way.
#pragma once

#include "battle/state/battleState.h"
#include "knowledge.h"

namespace vxm::computer {

// The fire order's distance in cells (fixed-point square root).
float orderDistance(int dx, int dy);
// The largest fire-order distance the shell accepts from the weapon.
bool withinReach(int weapon, int shell, float distance);
float reachOf(int weapon, int shell);

// The weapon of a unit's turret, -1 when it has none.
int weaponOf(const Unit& u);

struct Forecast {
    bool strikes = false;   // the nominal arc comes down on the target cell
    float vx = 0, vy = 0, vHeight = 0, flightTicks = 0;
};
// The nominal arc of a shot from `shooter` at cell (tx, ty): false `strikes`
// when a wall, a wreck or another known unit stops it first.
Forecast forecastShot(const Unit& shooter, int tx, int ty, int shell, const KnownMap& known);

// A known enemy as the gunner sees it: type figures where identified, a
// medium tank where not; the turret's bearing as the view shows it.
struct TargetView {
    int hull, turret;
    int heading;
    float wear;
    float turretAngle = 0.0f;
};

// Expected share of a kill that one shot adds (0..1), from the face the arc
// strikes on the hull and on the turret (which takes one hit in three and
// has a structure of its own), the range loss, the penetration roll and the
// rounds of the shot.
float killShare(int weapon, int shell, const Forecast& f, const TargetView& t, float distance);

// How far a turret of that type could reach with the best shell it takes; 0
// for none. What an enemy might do, since its load is not known.
float gunReach(int hull, int turret);

// How far this unit reaches with the shells it carries now (a full salvo of
// them, smoke aside); 0 when it can fire nothing.
float unitReach(const Unit& u);

// How hard a turret of that type can hit, about 1 for one armour-piercing
// round; 0 for none. Unknown turrets count as a medium gun.
float gunPower(int turret);

} // namespace vxm::computer
