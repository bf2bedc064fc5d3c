// Hit location and damage: what a projectile strikes in the cell beneath it,
// which armour face takes the hit, and what the hit does to the unit.
//
// There is no splash: a shell harms only the unit whose cell it is in when
// the contact test catches it. Outcomes go to the message line.
#pragma once

#include "battle/state/battleState.h"
#include "battle/simulation/projectiles.h"

namespace vxm {

inline constexpr float wallTopHeight = 1.0f;
inline constexpr float unitTopHeight = 0.4f;

// True when the projectile stops this tick: it struck a wall, an enemy unit
// or any wreck. An enemy or wreck struck is hit: one third of such hits go
// against the turret, the rest against the hull.
bool projectileContact(const Projectile& p);

void resolveHullHit(const Projectile& p, Unit& unit);
void resolveTurretHit(const Projectile& p, Unit& unit);

// The face a projectile strikes: FaceFront..FaceLeft or FaceTop.
int hullFaceStruck(const Projectile& p, int heading);
int turretFaceStruck(const Projectile& p, float turretAngle);

// Multiplier of an armour class, interpolated between whole classes.
float armourFactor(float ac);

} // namespace vxm
