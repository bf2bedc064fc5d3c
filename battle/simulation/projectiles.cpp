#include "projectiles.h"

namespace vxm {

// Placeholder until projectile flight lands: every shot is out of range.
bool launchShot(float, float, float, float, float, int, int) { return false; }
void updateProjectiles() {}
bool projectilesInFlight() { return false; }
void clearProjectiles() {}

} // namespace vxm
