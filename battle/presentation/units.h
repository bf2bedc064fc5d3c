// Units, their shadows, and projectiles with their bursts, drawn from the
// catalogue models as the current player may see them: in full, as a wreck,
// or as the anonymous turning contact marker.
#pragma once

#include "model.h"

namespace vxm {

struct Unit;

// Where a unit's turret sits, relative to its cell centre: the hull's mount
// point turned with the hull and carried along by the unit's step.
Vec3 turretOffset(const Unit& u);

void drawUnitShadows();
void drawUnits();
void drawProjectiles();

} // namespace vxm
