// The move order and its path field.
//
// A unit moves cell by cell, downhill on a field of costs to the destination.
// The field covers a square window around the selected unit, sized by what is
// left of its movement allowance; it is computed when the player presses Alt
// over a cell and then guides every step of the move order until the unit
// arrives, runs out of allowance or fuel, or finds no lower neighbour.
#pragma once

#include <cstdint>
#include <vector>

namespace vxm {

inline constexpr float noPath = 10000.0f;

// The battle's path window (Battle::pathField and its neighbours): window
// cell (i, j), -R <= i, j <= R, is map cell (pathCentreX + i, pathCentreY + j)
// and entry (R + j) * (2R + 1) + (R + i).

bool hasPathWindow();
// The field value of window cell (i, j); noPath outside the window.
float pathValue(int i, int j);

// allowance: what is left of the unit's moveAllowance, whole cost units.
void preparePathWindow(int cx, int cy, int allowance, bool hover);
void releasePathWindow();

// The field towards map cell (tx, ty); a cell outside the map or the window
// leaves the field as it was.
void computePathField(int tx, int ty);

// The same field by the plain depth-first fill from the destination, which
// revisits a cell whenever a cheaper cost reaches it. Kept as the reference
// that the fast search is checked and measured against.
void computePathFieldByFlood(int tx, int ty);

// Step cost between neighbouring map cells for the window's unit.
float stepCost(int ax, int ay, int bx, int by);
// The same for a hull of either kind, window or not: what a planner charges.
float stepCostFor(int ax, int ay, int bx, int by, bool hover);
// Whether the move order never enters map cell (x, y) with such a hull, units
// aside: off the map, a wall, or water for a hull that does not hover.
bool closedToHull(int x, int y, bool hover);

// slot is a slot of currentPlayer.
void startMove(int slot);
void moveStep(int slot);
void stopMove(int slot);

// The window for a unit, sized by what is left of its allowance.
void preparePathWindowFor(int slot);

} // namespace vxm
