// What the current player sees: sight cones and circles of the player's own
// units, blocked by walls and smoke, as the visible and identified flags.
#pragma once

namespace vxm {

// Recomputes visible and identified of every placed unit for currentPlayer.
void updateVisibility();

// Binary-angle difference, 0..128.
int angleDistance(int a, int b);

// Walks from cell centre to cell centre in 0.2-cell steps.
bool hasLineOfSight(float ox, float oy, float tx, float ty);

} // namespace vxm
