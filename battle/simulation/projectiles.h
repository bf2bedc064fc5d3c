// Projectile flight: fired rounds fly under gravity one step per logic tick,
// split, strike walls and units, burst and lay smoke.
//
// A shot becomes one projectile per round. Each waits out its delay at the
// muzzle, flies, and on impact stays put for a burst of 19 ticks that the
// renderer draws as the growing shell model; then it is removed. Positions
// are map cells (x, y) and a height above the ground; velocities are per tick.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/state/battleState.h"

namespace vxm {

inline constexpr float gravity = 0.003f; // height per tick per tick


// Whether `shell` fired from `weapon` carries `distance` cells: the test
// launchShot makes before it spawns anything (the hint line asks it too).
bool shellReaches(float distance, int weapon, int shell);
// The farthest distance shellReaches accepts; 0 for no such shot.
float shellRange(int weapon, int shell);

// False when the shell cannot reach `distance` cells (or the figures make no
// sense): nothing was spawned and no random number drawn.
// direction is in degrees (0 = +y, 90 = +x).
bool launchShot(float x0, float h0, float y0, float direction, float distance, int weapon, int shell);

// Joins the projectiles after the current pass; plays the launch sound at
// once when there is no delay.
void spawnProjectile(float x, float height, float y, float vx, float vHeight, float vy, int32_t shell,
                     int32_t delay, const char* launchSound, bool isFragment);

// One pass over every projectile; once per logic tick in every phase.
void updateProjectiles();

// True while any projectile waits, flies or bursts, including those spawned
// since the last pass: a phase must not end under a shot just fired.
bool projectilesInFlight();

// In processing order, for drawing. Projectiles spawned since the last pass
// wait in newProjectiles(), in the order spawned, until the next pass ends.
const std::vector<Projectile>& projectiles();
const std::vector<Projectile>& newProjectiles();

// Releases every projectile (shutdown, tests).
void clearProjectiles();

} // namespace vxm
