#include "pathField.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "battle/state/battleState.h"
#include "battle/data/catalogue.h"
#include "battle/simulation/visibility.h"

namespace vxm {

namespace {

// The window may never reach further than the grid does, whatever a unit
// record read from a file claims about its allowance.
constexpr int largestRadius = gridSize;

int windowSide() { return 2 * battle().pathRadius + 1; }
int entryOf(int i, int j) { return (battle().pathRadius + j) * windowSide() + (battle().pathRadius + i); }
bool insideWindow(int i, int j) { return std::abs(i) <= battle().pathRadius && std::abs(j) <= battle().pathRadius; }

// Whether the fill may enter window cell (i, j) at all; cost aside.
bool openCell(int i, int j)
{
    Battle& b = battle();
    if (std::abs(i - b.pathTargetI) + std::abs(j - b.pathTargetJ) > b.pathRadius || !insideWindow(i, j))
        return false;
    int x = b.pathCentreX + i;
    int y = b.pathCentreY + j;
    if (!onMap(x, y))
        return false;
    const MapCell& cell = b.grid[x][y];
    if (closedToHull(x, y, b.pathHover))
        return false;
    // Every unit blocks, own or enemy, seen or not, wreck or not; only the
    // unit the window belongs to stands aside.
    return cell.unitSlot == -1 || (cell.unitSlot == b.selectedUnit && cell.unitPlayer == b.currentPlayer);
}

// Neighbours in the order the fill visits them: j - 1, i + 1, j + 1, i - 1.
constexpr int fillDi[4] = {0, 1, 0, -1};
constexpr int fillDj[4] = {-1, 0, 1, 0};

void flood(int i, int j, float cost)
{
    Battle& b = battle();
    if (cost > b.pathLimit || !openCell(i, j))
        return;
    float& here = b.pathField[entryOf(i, j)];
    if (here <= cost)
        return;
    here = cost;
    int x = b.pathCentreX + i;
    int y = b.pathCentreY + j;
    for (int k = 0; k < 4; ++k) {
        int ni = i + fillDi[k];
        int nj = j + fillDj[k];
        if (!onMap(x + fillDi[k], y + fillDj[k]) || !openCell(ni, nj))
            continue; // a closed cell would stop the fill anyway; its cost may be a division by zero
        flood(ni, nj, cost + stepCost(x, y, x + fillDi[k], y + fillDj[k]));
    }
}

// Common to both searches: false when the destination leaves the field as it is.
bool startField(int tx, int ty)
{
    if (!hasPathWindow() || !onMap(tx, ty))
        return false;
    int ti = tx - battle().pathCentreX;
    int tj = ty - battle().pathCentreY;
    if (!insideWindow(ti, tj))
        return false;
    battle().pathTargetI = ti;
    battle().pathTargetJ = tj;
    battle().pathLimit = 1.5f * static_cast<float>(std::abs(ti) + std::abs(tj));
    std::fill(battle().pathField.begin(), battle().pathField.end(), noPath);
    return true;
}

struct Queued {
    float cost;
    int cell;  // in the bordered search grid
    int field; // entry of pathField
    bool operator>(const Queued& o) const { return cost > o.cost; }
};

} // namespace

bool hasPathWindow() { return !battle().pathField.empty(); }

float pathValue(int i, int j)
{
    if (!hasPathWindow() || !insideWindow(i, j))
        return noPath;
    return battle().pathField[entryOf(i, j)];
}

float stepCost(int ax, int ay, int bx, int by) { return stepCostFor(ax, ay, bx, by, battle().pathHover); }

float stepCostFor(int ax, int ay, int bx, int by, bool hover)
{
    if (hover)
        return 1.0f;
    return 0.5f / terrainSpeed(battle().grid[ax][ay].terrain) + 0.5f / terrainSpeed(battle().grid[bx][by].terrain);
}

bool closedToHull(int x, int y, bool hover)
{
    if (!onMap(x, y))
        return true;
    const int32_t t = battle().grid[x][y].terrain;
    return hover ? t == 4 : terrainSpeed(t) <= 0.0f;
}

void preparePathWindow(int cx, int cy, int allowance, bool hover)
{
    releasePathWindow();
    int radius = hover ? allowance : 2 * allowance; // road steps cost 0.5
    battle().pathRadius = std::clamp(radius, 0, largestRadius);
    battle().pathCentreX = cx;
    battle().pathCentreY = cy;
    battle().pathHover = hover;
    battle().pathField.assign(static_cast<std::size_t>(windowSide()) * windowSide(), noPath);
}

void releasePathWindow()
{
    battle().pathField.clear();
    battle().pathField.shrink_to_fit();
}

void computePathFieldByFlood(int tx, int ty)
{
    if (startField(tx, ty))
        flood(battle().pathTargetI, battle().pathTargetJ, 0.0f);
}

namespace {

// The window with a closed border one cell wide, so that the search looks at
// neighbours without bounds checks. Per cell: open or not, and half the step
// cost of leaving or entering it (0.5 / speed, or 0.5 for a hover unit).
struct SearchGrid {
    int side = 0; // 2R + 3
    std::vector<uint8_t> open;
    std::vector<float> half;
    std::vector<Queued> queue;

    int at(int i, int j) const { return (j + battle().pathRadius + 1) * side + (i + battle().pathRadius + 1); }

    void fill()
    {
        Battle& b = battle();
        side = 2 * b.pathRadius + 3;
        open.assign(static_cast<std::size_t>(side) * side, 0);
        half.assign(open.size(), 0.0f);
        for (int j = -b.pathRadius; j <= b.pathRadius; ++j)
            for (int i = -b.pathRadius; i <= b.pathRadius; ++i) {
                if (!openCell(i, j))
                    continue;
                open[at(i, j)] = 1;
                half[at(i, j)] = b.pathHover ? 0.5f : 0.5f / terrainSpeed(b.grid[b.pathCentreX + i][b.pathCentreY + j].terrain);
            }
    }
};

} // namespace

// Cheapest-first search. Float addition never decreases when a cost grows,
// so the cheapest sum it settles on is the same float the depth-first fill
// ends with after all its revisits; step costs are summed in the same order
// (leaving half, then entering half) so that every sum is bit for bit equal.
void computePathField(int tx, int ty)
{
    Battle& b = battle();
    if (!startField(tx, ty) || !openCell(b.pathTargetI, b.pathTargetJ))
        return;
    thread_local SearchGrid search;
    search.fill();
    const int side = search.side;
    const int offsets[4] = {-side, 1, side, -1};
    const int fieldOffsets[4] = {-windowSide(), 1, windowSide(), -1};
    std::vector<Queued>& queue = search.queue;
    queue.clear();
    b.pathField[entryOf(b.pathTargetI, b.pathTargetJ)] = 0.0f;
    queue.push_back({0.0f, search.at(b.pathTargetI, b.pathTargetJ), entryOf(b.pathTargetI, b.pathTargetJ)});
    while (!queue.empty()) {
        std::pop_heap(queue.begin(), queue.end(), std::greater<>());
        Queued q = queue.back();
        queue.pop_back();
        if (q.cost > b.pathField[q.field])
            continue; // reached more cheaply since it was queued
        const float leaving = search.half[q.cell];
        for (int k = 0; k < 4; ++k) {
            int cell = q.cell + offsets[k];
            if (!search.open[cell])
                continue;
            float cost = q.cost + (leaving + search.half[cell]);
            int entry = q.field + fieldOffsets[k];
            float& there = b.pathField[entry];
            if (cost > b.pathLimit || cost >= there)
                continue;
            there = cost;
            queue.push_back({cost, cell, entry});
            std::push_heap(queue.begin(), queue.end(), std::greater<>());
        }
    }
}

void preparePathWindowFor(int slot)
{
    const Unit& u = unitAt(battle().currentPlayer, slot);
    if (!validHull(u.hullType)) {
        releasePathWindow();
        return;
    }
    const HullType& hull = hullTypes[u.hullType];
    // Truncated towards zero; a unit that overspent (or a record that claims
    // odd figures) gets no negative or oversized window.
    int left = static_cast<int>(static_cast<float>(hull.moveAllowance) - u.moveUsed);
    preparePathWindow(u.x, u.y, std::clamp(left, 0, hull.moveAllowance), hull.hover);
}

void startMove(int slot)
{
    Unit& u = unitAt(battle().currentPlayer, slot);
    u.stepProgress = 0.0f;
    u.moving = true;
}

void stopMove(int slot)
{
    Unit& u = unitAt(battle().currentPlayer, slot);
    u.stepProgress = 0.0f;
    u.moving = false;
    preparePathWindowFor(slot);
    updateVisibility();
}

namespace {

constexpr int headingDx[4] = {0, 1, 0, -1};
constexpr int headingDy[4] = {1, 0, -1, 0};

// Enters the cell ahead; false when that cell cannot take the unit, which a
// field computed for this unit never leads to, but a saved game might.
bool finishStep(Unit& u, int slot)
{
    if (u.heading < 0 || u.heading > 3 || !onMap(u.x, u.y))
        return false;
    int nx = u.x + headingDx[u.heading];
    int ny = u.y + headingDy[u.heading];
    if (!onMap(nx, ny) || battle().grid[nx][ny].unitSlot != -1)
        return false;
    battle().grid[u.x][u.y].unitSlot = -1; // unitPlayer keeps its old value: emptiness is told by the slot alone
    u.x = nx;
    u.y = ny;
    battle().grid[nx][ny].unitSlot = slot;
    battle().grid[nx][ny].unitPlayer = battle().currentPlayer;
    return true;
}

// Downhill neighbour in the order j - 1, i - 1, j + 1, i + 1; ties go to the
// earlier one. False when none is lower.
bool startStep(Unit& u)
{
    int i = u.x - battle().pathCentreX;
    int j = u.y - battle().pathCentreY;
    float here = pathValue(i, j);
    // Standing where the field has no path, every reached neighbour would
    // look "lower" by thousands and the charge would drain the tank.
    if (here >= noPath)
        return false;
    static constexpr int di[4] = {0, -1, 0, 1};
    static constexpr int dj[4] = {-1, 0, 1, 0};
    static constexpr int headingOf[4] = {2, 3, 0, 1};
    float best = noPath;
    int chosen = -1;
    for (int k = 0; k < 4; ++k) {
        float v = pathValue(i + di[k], j + dj[k]);
        if (v < here && v < best) {
            best = v;
            chosen = k;
        }
    }
    if (chosen < 0)
        return false;
    u.moveUsed += here - best; // charged when the step starts
    u.heading = headingOf[chosen];
    if (validTurret(u.turretType) && turretTypes[u.turretType].spinRate != 0.0f)
        u.turretAngle = static_cast<float>(u.heading * 90);
    u.stepProgress = 0.0001f;
    return true;
}

} // namespace

void moveStep(int slot)
{
    Unit& u = unitAt(battle().currentPlayer, slot);
    if (!validHull(u.hullType)) {
        stopMove(slot);
        return;
    }
    const float allowance = static_cast<float>(hullTypes[u.hullType].moveAllowance);
    if (u.moveUsed > allowance || u.moveUsed > u.fuel || (u.x == battle().moveTargetX && u.y == battle().moveTargetY)) {
        stopMove(slot);
        return;
    }
    if (u.stepProgress >= 1.0f) {
        u.stepProgress = 0.0f;
        // Arrived at a clicked cell along the way: stop before the next step
        // is charged, as it would never be taken.
        if (!finishStep(u, slot) || u.moveUsed >= allowance || (u.x == battle().moveTargetX && u.y == battle().moveTargetY)) {
            stopMove(slot);
            return;
        }
    } else if (u.stepProgress > 0.0f) {
        u.stepProgress += 0.1f;
        return;
    }
    if (!startStep(u))
        stopMove(slot);
}

} // namespace vxm
