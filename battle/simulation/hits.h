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
// A round that gets through takes this share of its damage off the part's
// structure (and a shaped charge as much, weighted by armour, off the face).
inline constexpr float damageScale = 0.65f;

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

// What is left of a kinetic round's punch after `flightTicks` in the air;
// shaped charges and lobbed shells keep all of it.
float rangeFactor(const ShellType& shell, float flightTicks);
// The chance a round gets through a whole face of armour class `ac` with
// `range` of its punch left, before the face's own wear.
float penetrationChance(float ac, const ShellType& shell, float range);

} // namespace vxm
