// Projectile flight: fired rounds fly under gravity one step per logic tick,
// split, strike walls and units, burst and lay smoke.
#pragma once

namespace vxm {

// False when the shell cannot reach `distance` cells: nothing was spawned.
// direction is in degrees (0 = +y, 90 = +x).
bool launchShot(float x0, float h0, float y0, float direction, float distance, int weapon, int shell);

// One pass over every projectile; once per logic tick in every phase.
void updateProjectiles();

bool projectilesInFlight();

// Releases every projectile (shutdown, tests).
void clearProjectiles();

} // namespace vxm
