// Gunnery as the computer reckons it: whether a shot can go, where its
// nominal arc takes it, and what it is worth against a target.
//
// The reckoning follows the fire order and the flight rules exactly where
// that decides legality (the reach test uses the fire order's own distance),
// and uses the nominal arc without scatter for what lies in the way.
#pragma once

#include "battle/state/battleState.h"
#include "knowledge.h"

namespace vxm::classic {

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
// medium tank where not.
struct TargetView {
    int hull, turret;
    int heading;
    float wear;
};

// Expected share of a kill that one shot adds (0..1), from the face the arc
// strikes, the range loss, the penetration roll and the rounds of the shot.
float killShare(int weapon, int shell, const Forecast& f, const TargetView& t, float distance);

// How far a unit of that type reaches with its best shell; 0 for none.
float gunReach(int hull, int turret);

} // namespace vxm::classic
