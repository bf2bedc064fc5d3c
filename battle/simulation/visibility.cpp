#include "visibility.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "battle/state/battleState.h"
#include "battle/data/catalogue.h"
#include "battle/simulation/fixedMath.h"

namespace vxm {

namespace {

constexpr float sightStep = 0.2f;
constexpr int sensorHalfAngleDegrees = 60;

struct Scan {
    bool cone;       // false: the all-round circle
    int direction;   // binary degrees
    int halfWidth;   // a bearing must differ by less than this
    int range;       // whole cells
    bool identifies;
};

struct Sight {
    Scan scans[3];
    int longestRange;
};

// Units read from a game file may carry anything; one that names no real
// hull or turret, or stands off the grid, neither looks nor is looked at.
bool takesPart(const Unit& u)
{
    return u.present && u.placed && validHull(u.hullType) && validTurret(u.turretType) && u.x >= 0 &&
           u.y >= 0 && u.x < gridSize && u.y < gridSize;
}

int truncatedRange(float range)
{
    if (!(range > 0.0f))
        return 0;
    return range > 100000.0f ? 100000 : static_cast<int>(range);
}

Sight sightOf(const Unit& u)
{
    const HullType& hull = hullTypes[u.hullType];
    const TurretType& turret = turretTypes[u.turretType];
    // heading * 64 taken modulo a full turn; the remainder keeps a corrupt
    // heading from overflowing and leaves 0..3 as they are.
    const int hullDirection = (u.heading % 4 + 4) % 4 * 64;
    Sight sight{};
    sight.scans[0] = {true, hullDirection, wholeBinaryDegrees(hull.sightHalfAngle), hull.sightRange, true};
    if (turret.sensorRange > 0.0f)
        sight.scans[1] = {true, hullDirection, wholeBinaryDegrees(static_cast<float>(sensorHalfAngleDegrees)),
                          truncatedRange(turret.sensorRange), false};
    else
        sight.scans[1] = {true, truncatedBinaryDegrees(u.turretAngle) % 256,
                          wholeBinaryDegrees(turret.sightHalfAngle), turret.sightRange, true};
    sight.scans[2] = {false, 0, 0, hull.closeSightRange, false};
    sight.longestRange = std::max({sight.scans[0].range, sight.scans[1].range, sight.scans[2].range});
    return sight;
}

// Whole cells, rounded halves up, from the fixed-point square root.
int roundedDistance(int dx, int dy)
{
    return fixedToInt(fixedSqrt(toFixed(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy)));
}

// Whole binary degrees, rounded halves up.
int roundedBearing(int dx, int dy) { return fixedToInt(fixedAtan2(intToFixed(dx), intToFixed(dy))); }

bool inScanGeometry(const Scan& scan, int distance, int bearing)
{
    if (scan.cone && angleDistance(scan.direction, bearing) >= scan.halfWidth)
        return false;
    return distance <= scan.range;
}

bool blocksSight(int cx, int cy)
{
    // The walk can stray a little past the map edge (the table sine is
    // coarse); there is nothing out there to block it. The grid bound guards
    // against map sizes from a damaged game file.
    if (!onMap(cx, cy) || cx >= gridSize || cy >= gridSize)
        return false;
    const MapCell& cell = battle().grid[cx][cy];
    return cell.terrain == 4 || cell.smoke;
}

float centre(int cell) { return static_cast<float>(cell) + 0.5f; }

bool seesAlongLine(const Unit& observer, const Unit& target)
{
    return hasLineOfSight(centre(observer.x), centre(observer.y), centre(target.x), centre(target.y));
}

// Step 1 and the first half of step 2: other players' flags cleared, the
// current player's own units all seen. Returns the units that look.
std::vector<int> resetFlags(std::vector<int>& targets)
{
    std::vector<int> observers;
    for (int i = 0; i < unitTableSize; ++i) {
        Unit& u = battle().units[i];
        if (!u.present || !u.placed)
            continue;
        if (i % playerCount == battle().currentPlayer) {
            u.visible = true;
            u.identified = true;
            if (!u.destroyed && takesPart(u))
                observers.push_back(i);
        } else {
            u.visible = false;
            u.identified = false;
            if (takesPart(u))
                targets.push_back(i);
        }
    }
    return observers;
}

} // namespace

int angleDistance(int a, int b)
{
    int d = ((b - a) % 256 + 256) % 256;
    return d > 128 ? 256 - d : d;
}

bool hasLineOfSight(float ox, float oy, float tx, float ty)
{
    const float dx = tx - ox;
    const float dy = ty - oy;
    const float length = static_cast<float>(fromFixed(fixedSqrt(toFixed(dx * dx + dy * dy))));
    const Fixed theta = fixedAtan2(toFixed(dx), toFixed(dy));
    const float stepX = sightStep * static_cast<float>(fromFixed(fixedSin(theta)));
    const float stepY = sightStep * static_cast<float>(fromFixed(fixedCos(theta)));
    if (!(length > 0.0f))
        return true;
    // length is at most the square root of the largest fixed value (about
    // 181), so the walk ends within a thousand steps whatever it is given.
    float px = ox, py = oy, travelled = 0.0f;
    for (;;) {
        px += stepX;
        py += stepY;
        travelled += sightStep;
        if (blocksSight(static_cast<int>(px), static_cast<int>(py)))
            return false;
        if (travelled >= length)
            return true;
    }
}

void updateVisibility()
{
    std::vector<int> targets;
    const std::vector<int> observers = resetFlags(targets);

    for (int o : observers) {
        if (targets.empty())
            break;
        const Unit& observer = battle().units[o];
        const Sight sight = sightOf(observer);
        // Beyond this squared distance no scan can reach; the fixed square
        // root saturates near 181 cells, so longer ranges get no shortcut.
        const long long cutoff = sight.longestRange < 180
                                     ? static_cast<long long>(sight.longestRange + 1) * (sight.longestRange + 1)
                                     : LLONG_MAX;
        for (std::size_t k = 0; k < targets.size();) {
            Unit& target = battle().units[targets[k]];
            const int dx = target.x - observer.x;
            const int dy = target.y - observer.y;
            const long long d2 = static_cast<long long>(dx) * dx + static_cast<long long>(dy) * dy;
            if (d2 <= cutoff) {
                const int distance = roundedDistance(dx, dy);
                int bearing = INT_MIN;
                bool spots = false, identifies = false;
                for (const Scan& scan : sight.scans) {
                    if (distance > scan.range || (scan.identifies ? identifies : spots || identifies))
                        continue;
                    if (scan.cone && bearing == INT_MIN)
                        bearing = roundedBearing(dx, dy);
                    if (inScanGeometry(scan, distance, bearing)) {
                        spots = true;
                        identifies = identifies || scan.identifies;
                    }
                }
                const bool news = (spots && !target.visible) || (identifies && !target.identified);
                if (news && seesAlongLine(observer, target)) {
                    target.visible = true;
                    target.identified = target.identified || identifies;
                }
            }
            if (target.visible && target.identified) {
                targets[k] = targets.back();
                targets.pop_back();
            } else {
                ++k;
            }
        }
    }
}

void sightOf(int player, bool visible[], bool identified[])
{
    Battle& b = battle();
    struct Flags {
        bool visible, identified;
    };
    thread_local Flags kept[unitTableSize];
    for (int i = 0; i < unitTableSize; ++i)
        kept[i] = {b.units[i].visible, b.units[i].identified};
    const int32_t current = b.currentPlayer;
    b.currentPlayer = player;
    updateVisibility();
    b.currentPlayer = current;
    for (int i = 0; i < unitTableSize; ++i) {
        visible[i] = b.units[i].visible;
        identified[i] = b.units[i].identified;
        b.units[i].visible = kept[i].visible;
        b.units[i].identified = kept[i].identified;
    }
}

bool closeSightCovers(int player, float x, float y)
{
    if (player < 0 || player >= playerCount || !std::isfinite(x) || !std::isfinite(y))
        return false;
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    for (int slot = 0; slot < slotsPerPlayer; ++slot) {
        const Unit& u = unitAt(player, slot);
        if (!u.present || !u.placed || u.destroyed || !validHull(u.hullType))
            continue;
        const int64_t dx = cx - u.x, dy = cy - u.y;
        const int64_t reach = hullTypes[u.hullType].closeSightRange;
        if (dx * dx + dy * dy <= reach * reach && hasLineOfSight(u.x + 0.5f, u.y + 0.5f, cx + 0.5f, cy + 0.5f))
            return true;
    }
    return false;
}

void updateVisibilityEveryScan()
{
    std::vector<int> targets;
    const std::vector<int> observers = resetFlags(targets);
    for (int o : observers) {
        const Unit& observer = battle().units[o];
        const Sight sight = sightOf(observer);
        for (const Scan& scan : sight.scans) {
            for (int t : targets) {
                Unit& target = battle().units[t];
                const int dx = target.x - observer.x;
                const int dy = target.y - observer.y;
                if (scan.cone && angleDistance(scan.direction, roundedBearing(dx, dy)) >= scan.halfWidth)
                    continue;
                if (roundedDistance(dx, dy) > scan.range)
                    continue;
                if (!seesAlongLine(observer, target))
                    continue;
                target.visible = true;
                if (scan.identifies)
                    target.identified = true;
            }
        }
    }
}

} // namespace vxm
