// Travel costs over the map as the move order charges them, for planning.
//
// Two kinds of search: a whole-map field of costs towards goal cells (which
// way to go, ignoring units, since they move), and the cells a unit can reach
// this turn (units it knows of block it, as they block the path field).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "knowledge.h"

namespace vxm::computer {

inline constexpr float unreachable = 1.0e9f;

// Cost of one step between neighbouring cells; unreachable when either is
// closed to the hull (water and walls, or walls only for a hover hull).
float travelCost(int ax, int ay, int bx, int by, bool hover);
bool closedTo(int x, int y, bool hover);

struct GoalField {
    std::vector<float> cost; // [x * gridSize + y]
    float at(int x, int y) const { return onMap(x, y) && !cost.empty() ? cost[x * gridSize + y] : unreachable; }
};
void buildGoalField(const std::vector<std::pair<int, int>>& goals, bool hover, GoalField& out);

struct Reach {
    int x, y;
    float cost;
};
// Cells a unit on (x, y) can reach with `budget` cost units, blocked by every
// unit the known map shows; the unit's own cell first.
std::vector<Reach> reachableCells(int x, int y, float budget, bool hover, const KnownMap& known);

// Cells a unit could move to from (x, y) without crossing known units, up to
// `limit` of them: how open the ground around a cell is.
int openGround(int x, int y, bool hover, int limit);

} // namespace vxm::computer
