/*
 * Runs three searches over the grid's four-neighbour steps: buildGoalField is a Dijkstra search
 * from many goal cells over the whole map, reachableCells is a Dijkstra search from one cell
 * capped by a cost budget, and openGround is a depth-first flood that stops after a set count. The
 * two Dijkstra searches share the Entry heap, which pops the lowest cost first and skips stale
 * entries. reachableCells and openGround share the thread-local scratch arrays, and each call
 * bumps the stamp so that old values count as unset without clearing 2500-odd cells.
 */
#include "fields.h"

#include <queue>

#include "battle/core/pathField.h"
#include "battle/state/battleState.h"

namespace vxm::computer {

namespace {

// Ordered by cost alone; with std::greater the heap's top is the cheapest entry.
struct Entry {
    float cost;
    int x, y;
    bool operator>(const Entry& o) const { return cost > o.cost; }
};
using Heap = std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>>;

// Offsets by direction: d = 0 steps +y, 1 steps +x, 2 steps -y and 3 steps -x.
constexpr int stepX[4] = {0, 1, 0, -1};
constexpr int stepY[4] = {1, 0, -1, 0};

// Scratch costs for the bounded searches, reset lazily by stamp; one set a
// thread, since a search never outlives its call.
thread_local std::vector<float> scratchCost(gridSize * gridSize);
// A cell's scratchCost is only valid while its scratchStamp equals the current stamp.
thread_local std::vector<uint32_t> scratchStamp(gridSize * gridSize, 0);
thread_local uint32_t stamp = 0;

} // namespace

bool closedTo(int x, int y, bool hover) { return closedToHull(x, y, hover); }

float travelCost(int ax, int ay, int bx, int by, bool hover)
{
    // A closed end makes the step unreachable before the hull's step cost is asked for.
    if (closedTo(ax, ay, hover) || closedTo(bx, by, hover))
        return unreachable;
    return stepCostFor(ax, ay, bx, by, hover);
}

void buildGoalField(const std::vector<std::pair<int, int>>& goals, bool hover, GoalField& out)
{
    // Off-map goals are skipped; a goal listed twice is pushed twice at cost 0, which does no
    // harm.
    out.cost.assign(gridSize * gridSize, unreachable);
    Heap open;
    for (auto [x, y] : goals)
        if (onMap(x, y)) {
            out.cost[x * gridSize + y] = 0.0f;
            open.push({0.0f, x, y});
        }
    while (!open.empty()) {
        Entry e = open.top();
        open.pop();
        // A stale entry, superseded by a cheaper push for the same cell, is dropped here.
        if (e.cost > out.cost[e.x * gridSize + e.y])
            continue;
        for (int d = 0; d < 4; ++d) {
            const int nx = e.x + stepX[d], ny = e.y + stepY[d];
            if (!onMap(nx, ny))
                continue;
            // A closed goal cell (a unit seen on water) still leads out.
            float step = travelCost(e.x, e.y, nx, ny, hover);
            // Only a goal can be settled while closed, because stepping into any closed cell costs
            // unreachable. A closed goal at 0 gives its open neighbour a cost of 1.
            if (closedTo(e.x, e.y, hover) && !closedTo(nx, ny, hover))
                step = 1.0f;
            if (step >= unreachable)
                continue;
            const float c = e.cost + step;
            float& slot = out.cost[nx * gridSize + ny];
            if (c < slot) {
                slot = c;
                open.push({c, nx, ny});
            }
        }
    }
}

std::vector<Reach> reachableCells(int x, int y, float budget, bool hover, const KnownMap& known)
{
    std::vector<Reach> out;
    if (!onMap(x, y))
        return out;
    ++stamp;
    Heap open;
    scratchStamp[x * gridSize + y] = stamp;
    scratchCost[x * gridSize + y] = 0.0f;
    open.push({0.0f, x, y});
    while (!open.empty()) {
        Entry e = open.top();
        open.pop();
        const int i = e.x * gridSize + e.y;
        if (e.cost > scratchCost[i])
            continue;
        // Cells come out in order of rising cost, each one once; the start cell comes out at cost
        // 0 even if it is not Free.
        out.push_back({e.x, e.y, e.cost});
        for (int d = 0; d < 4; ++d) {
            const int nx = e.x + stepX[d], ny = e.y + stepY[d];
            // Own units, wrecks and units seen now all block the search; only Free cells are
            // entered.
            if (!onMap(nx, ny) || known.cell[nx][ny] != Free)
                continue;
            const float step = travelCost(e.x, e.y, nx, ny, hover);
            const float c = e.cost + step;
            // The budget is inclusive: with a budget of 3 and steps of 1, cells three steps away
            // are kept.
            if (step >= unreachable || c > budget)
                continue;
            const int j = nx * gridSize + ny;
            // An unstamped cell counts as unvisited, whatever scratchCost still holds from an
            // earlier call.
            if (scratchStamp[j] != stamp || c < scratchCost[j]) {
                scratchStamp[j] = stamp;
                scratchCost[j] = c;
                open.push({c, nx, ny});
            }
        }
    }
    return out;
}

int openGround(int x, int y, bool hover, int limit)
{
    // The start cell is counted without any closedTo test.
    ++stamp;
    std::vector<std::pair<int, int>> todo{{x, y}};
    scratchStamp[x * gridSize + y] = stamp;
    int count = 0;
    // Every popped cell adds one, so the result never exceeds limit; a limit of 0 or less returns
    // 0.
    while (!todo.empty() && count < limit) {
        auto [cx, cy] = todo.back();
        todo.pop_back();
        ++count;
        for (int d = 0; d < 4; ++d) {
            const int nx = cx + stepX[d], ny = cy + stepY[d];
            if (closedTo(nx, ny, hover))
                continue;
            const int j = nx * gridSize + ny;
            // Cells are marked when pushed, so each one is queued at most once.
            if (scratchStamp[j] == stamp)
                continue;
            scratchStamp[j] = stamp;
            todo.push_back({nx, ny});
        }
    }
    return count;
}

} // namespace vxm::computer
