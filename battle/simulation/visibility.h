// What the current player sees: sight cones and circles of the player's own
// units, blocked by walls and smoke, as the visible and identified flags.
//
// Each unit looks with three scans: a cone fixed to the hull, a cone that
// follows the turret (or, for a sensor, a wide cone ahead of the hull) and a
// short all-round circle. Only the cones identify. The flags are recomputed
// from nothing at every update; nothing else ever sets them.
#pragma once

namespace vxm {

// Recomputes visible and identified of every placed unit for currentPlayer.
// Walks each observer/target line of sight at most once, and not at all for
// a target that is already visible and identified.
void updateVisibility();

// The same result the plain way: every scan walks its own line of sight.
// Kept as the reference the tests and benchmarks hold updateVisibility to.
void updateVisibilityEveryScan();

// What the units of `player` see now, as updateVisibility would set the flags
// in that player's turn, written to the arrays instead; the units' own flags
// and the current player stay as they are. For showing a battle through the
// eyes of a player whose turn it is not.
void sightOf(int player, bool visible[], bool identified[]);

// Whether a point of the map lies in the all-round sight circle of one of
// `player`'s living units with a clear line to it: where that player sees a
// shell fly or burst, or hears it, that is not one of the player's own.
bool closeSightCovers(int player, float x, float y);

// Binary-angle difference, 0..128.
int angleDistance(int a, int b);

// Walks from cell centre to cell centre in 0.2-cell steps; walls and smoke
// block, including the observer's and the target's own cells.
bool hasLineOfSight(float ox, float oy, float tx, float ty);

} // namespace vxm
