// Terrain: a flat dark-green underlay for the whole map with a square in the
// owner's colour under every spotted unit, then, inside the drawn window,
// textured ground, sunken water with banks, brick walls and smoke clouds.
#pragma once

namespace vxm {

void drawTerrain();
// Also where smoke expires: only for cells inside the drawn window.
void drawSmoke();

} // namespace vxm
