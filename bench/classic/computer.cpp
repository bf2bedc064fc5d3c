#include "computer.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <cmath>
#include <vector>

#include "battle/state/battleState.h"
#include "battle/data/catalogue.h"
#include "battle/simulation/projectiles.h"
#include "fields.h"
#include "gunnery.h"
#include "battle/computer/hand.h"
#include "knowledge.h"

namespace vxm::classic {

namespace {

// Processor time of this thread: what the thinking costs, whatever else the
// machine is busy with.
double cpuMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

constexpr int recentRounds = 6;     // sightings older than this no longer draw the army
constexpr float fuelReserve = 2.0f; // litres kept back so that a unit can still act next turn
constexpr float supportDistance = 5.0f;
constexpr float frontLead = 4.0f;  // cost units a unit may run ahead of the middle of the line
constexpr float facingRange = 26.0f; // enemies nearer than this are worth turning the front to
constexpr int placementRange = 16;

struct FireChoice {
    int slot;
    int entry;
    int shellSlot;
    int tx, ty;
    float share;
    float value;
};

// One computer player's plans for the phase it is playing.
struct Brain {
    computer::OrderHand hand;
    int round = -1;
    int phase = -1;
    int acting = -1;
    // placement
    int placingSlot = -1;
    int placingX = -1, placingY = -1;
    std::vector<std::pair<int, int>> refused;
    // movement
    std::vector<int> toMove;
    int turnAfter = -1;  // the unit that has just moved and may want to face the enemy
    float front = 0.0f;  // how near the goal the middle of the fighting line stands
    GoalField groundField, hoverField;
    // attack
    std::vector<FireChoice> fireTable;
    std::array<float, unitTableSize> pending{};
    std::array<bool, unitTableSize> smoked{};
    bool tableStale = true;
    bool resupplied = false;
    double thinking = 0;
};

// One a thread: the arena plays a battle at a time on each of its threads,
// and every battle starts by forgetting.
thread_local std::array<Brain, playerCount> brains;
thread_local ThinkingTime timing;
thread_local KnownMap known;

bool isArmed(const Unit& u) { return weaponOf(u) >= 0; }
bool canMove(const Unit& u) { return validHull(u.hullType) && hullTypes[u.hullType].moveAllowance > 0; }
bool hovers(const Unit& u) { return validHull(u.hullType) && hullTypes[u.hullType].hover; }
bool ready(const Unit& u) { return u.present && u.placed && !u.destroyed; }
// A placed, living gun that has not fired this turn.
bool readyToFire(const Unit& u) { return ready(u) && isArmed(u) && !u.hasActed; }
// A shell in this slot, enough of it for every barrel, as a fire order needs.
bool salvoIn(const Unit& u, int slot)
{
    return isArmed(u) && validShell(u.shellType[slot]) && u.ammo[slot] >= weaponTypes[weaponOf(u)].barrels;
}
bool isIndirect(const Unit& u)
{
    const int w = weaponOf(u);
    return w >= 0 && weaponTypes[w].indirect;
}

float straightDistance(int ax, int ay, int bx, int by) { return std::hypot(float(ax - bx), float(ay - by)); }

std::pair<int, int> startCell(int player)
{
    const PlayerLook& look = playerLooks[player];
    return {static_cast<int>(battle().mapWidth * look.startX), static_cast<int>(battle().mapHeight * look.startY)};
}

bool hasArmy(int player)
{
    for (int s = 0; s < slotsPerPlayer; ++s)
        if (unitAt(player, s).present)
            return true;
    return false;
}

// Where the enemy is believed to be: recent sightings, else the start points
// of the other armies.
std::vector<std::pair<int, int>> enemyGoals(int player)
{
    std::vector<std::pair<int, int>> goals;
    const Memory& m = memories[player];
    for (int e = 0; e < unitTableSize; ++e) {
        const Sighting& s = m.seen[e];
        if (e % playerCount != player && s.round >= 0 && !s.destroyed && !s.gone && battle().roundNumber - s.round <= recentRounds)
            goals.push_back({s.x, s.y});
    }
    if (goals.empty())
        for (int p = 0; p <= battle().lastPlayer && p < playerCount; ++p)
            if (p != player && hasArmy(p))
                goals.push_back(startCell(p));
    return goals;
}

float unitValue(int hull, int turret)
{
    float points = 0.0f;
    if (validHull(hull))
        points += hullTypes[hull].pointsCost;
    if (validTurret(turret))
        points += turretTypes[turret].pointsCost;
    else
        points += 1000.0f;
    const bool armed = validTurret(turret) ? turretTypes[turret].weaponIndex >= 0 : true;
    return points / 1000.0f * (armed ? 1.5f : 1.0f);
}

// ---- placement -------------------------------------------------------------

bool inPlacementZone(int player, int x, int y)
{
    const PlayerLook& look = playerLooks[player];
    return std::fabs(x - battle().mapWidth * look.startX) < placementRange && std::fabs(y - battle().mapHeight * look.startY) < placementRange;
}

// Unit direction towards the enemy from the player's start point.
std::pair<float, float> forward(int player)
{
    auto [sx, sy] = startCell(player);
    float fx = 0, fy = 0;
    for (auto [gx, gy] : enemyGoals(player)) {
        fx += gx - sx;
        fy += gy - sy;
    }
    const float len = std::hypot(fx, fy);
    if (len < 1e-3f)
        return {battle().mapWidth / 2.0f - sx, battle().mapHeight / 2.0f - sy};
    return {fx / len, fy / len};
}

int wallsAround(int x, int y)
{
    int n = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (onMap(x + dx, y + dy) && battle().grid[x + dx][y + dy].terrain == 4)
                ++n;
    return n;
}

// A wall between the cell and the enemy, one or two cells ahead.
bool coveredAhead(int x, int y, float fx, float fy)
{
    for (int k = 1; k <= 2; ++k) {
        const int cx = x + static_cast<int>(std::lround(fx * k)), cy = y + static_cast<int>(std::lround(fy * k));
        if (onMap(cx, cy) && battle().grid[cx][cy].terrain == 4)
            return true;
    }
    return false;
}

void decidePlacement(Brain& b, int player)
{
    if (battle().selectedUnit < 0) {
        b.hand.pause(1);
        return;
    }
    const Unit& u = unitAt(player, battle().selectedUnit);
    if (b.placingSlot == battle().selectedUnit && !u.placed && b.placingX >= 0)
        b.refused.push_back({b.placingX, b.placingY});
    b.placingSlot = battle().selectedUnit;
    buildKnownMap(player, known);
    auto [sx, sy] = startCell(player);
    auto [fx, fy] = forward(player);
    const bool hover = hovers(u);
    const bool front = isArmed(u) && !isIndirect(u);
    const bool artillery = isIndirect(u);
    float best = -1e30f;
    int bx = -1, by = -1;
    for (int x = sx - placementRange; x <= sx + placementRange; ++x)
        for (int y = sy - placementRange; y <= sy + placementRange; ++y) {
            if (!onMap(x, y) || !inPlacementZone(player, x, y) || terrainSpeed(battle().grid[x][y].terrain) <= 0.0f ||
                known.cell[x][y] != Free)
                continue;
            if (std::find(b.refused.begin(), b.refused.end(), std::pair{x, y}) != b.refused.end())
                continue;
            const float ahead = (x - sx) * fx + (y - sy) * fy;
            const float side = std::fabs((x - sx) * fy - (y - sy) * fx);
            float score;
            if (front)
                score = ahead + (coveredAhead(x, y, fx, fy) ? 6.0f : 0.0f) - 0.3f * side;
            else if (artillery)
                score = -std::fabs(ahead + 4.0f) - 0.3f * side + wallsAround(x, y);
            else
                score = -ahead - 0.5f * side;
            // Room to breathe: neighbours packed tight make easy targets and block moves.
            for (int d = 0; d < 4; ++d) {
                const int nx = x + (d == 1) - (d == 3), ny = y + (d == 0) - (d == 2);
                if (onMap(nx, ny) && known.cell[nx][ny] != Free)
                    score -= 3.0f;
            }
            if (score <= best)
                continue;
            if (openGround(x, y, hover, 24) < 24)
                continue; // a pocket no unit could ever drive out of
            best = score;
            bx = x;
            by = y;
        }
    if (bx < 0) {
        b.hand.pause(1); // nowhere left to stand; a person would be stuck too
        return;
    }
    b.placingX = bx;
    b.placingY = by;
    b.acting = battle().selectedUnit;
    b.hand.click(bx, by);
}

// ---- movement --------------------------------------------------------------

struct Threat {
    int x, y;
    float reach;
    float value;
};

std::vector<Threat> knownThreats(int player)
{
    std::vector<Threat> out;
    for (const Contact& c : contacts(player)) {
        float reach = c.turret >= 0 ? gunReach(c.hull, c.turret) : 14.0f;
        out.push_back({c.x, c.y, reach, c.turret >= 0 ? unitValue(c.hull, c.turret) : 1.5f});
    }
    // Recent sightings out of view still shape where the army stands.
    const Memory& m = memories[player];
    for (int e = 0; e < unitTableSize; ++e) {
        const Sighting& s = m.seen[e];
        if (e % playerCount == player || s.round < 0 || s.destroyed || s.gone || battle().roundNumber - s.round > recentRounds)
            continue;
        const Unit& u = battle().units[e];
        if (u.present && u.placed && u.visible)
            continue; // already a contact
        if (s.identified && validHull(s.hull) && hullTypes[s.hull].moveAllowance == 0)
            continue;
        out.push_back({s.x, s.y, s.identified ? gunReach(s.hull, s.turret) : 14.0f, 1.0f});
    }
    return out;
}

void startMovement(Brain& b, int player)
{
    observe(player);
    const auto goals = enemyGoals(player);
    buildGoalField(goals, false, b.groundField);
    buildGoalField(goals, true, b.hoverField);
    b.toMove.clear();
    std::vector<std::pair<float, int>> order;
    for (int s = 0; s < slotsPerPlayer; ++s) {
        const Unit& u = unitAt(player, s);
        if (!ready(u) || !canMove(u))
            continue;
        const GoalField& f = hovers(u) ? b.hoverField : b.groundField;
        // Fighting units nearest the enemy go first and clear the way;
        // supply units go last, to wherever the front has got to.
        order.push_back({f.at(u.x, u.y) + (isSupplyUnit(u) ? 10000.0f : 0.0f), s});
    }
    std::sort(order.begin(), order.end());
    std::vector<float> line;
    for (auto [key, s] : order) {
        b.toMove.push_back(s);
        const Unit& u = unitAt(player, s);
        if (isArmed(u) && !isIndirect(u) && key < unreachable)
            line.push_back(key);
    }
    b.turnAfter = -1;
    b.front = 0.0f;
    if (!line.empty()) {
        std::nth_element(line.begin(), line.begin() + line.size() / 2, line.end());
        b.front = line[line.size() / 2];
    }
}

float moveBudget(const Unit& u)
{
    const float allowance = static_cast<float>(hullTypes[u.hullType].moveAllowance);
    // The path window is sized by whole cost units left; keep within it.
    const float left = std::floor(allowance - u.moveUsed);
    return std::min(left, u.fuel - fuelReserve - u.moveUsed);
}

// Cells the path field can take the unit to: within the window and within the
// cost the field explores from the destination.
bool fieldReaches(const Unit& u, const Reach& r)
{
    const int radius = static_cast<int>(hullTypes[u.hullType].moveAllowance - u.moveUsed) * (hovers(u) ? 1 : 2);
    const int manhattan = std::abs(r.x - u.x) + std::abs(r.y - u.y);
    return manhattan <= radius && r.cost <= 1.5f * manhattan + 1e-4f;
}

struct Needy {
    int x, y;
    float need;
};

float needOf(const Unit& u)
{
    if (!ready(u) || isSupplyUnit(u))
        return 0.0f;
    float need = 0.0f;
    const float capacity = hullTypes[u.hullType].fuelCapacity;
    if (capacity > 0.0f)
        need += std::max(0.0f, (capacity - (u.fuel - u.moveUsed)) / capacity);
    const int maxRounds = u.ammoMax[0] + u.ammoMax[1];
    if (maxRounds > 0)
        need += std::max(0.0f, float(maxRounds - u.ammo[0] - u.ammo[1]) / float(maxRounds));
    return need;
}

bool supplierHasStock(const Unit& s) { return ready(s) && isSupplyUnit(s) && (s.ammo[0] > 0 || s.ammo[1] > 0); }

float scoreFighter(const Unit& u, const Reach& r, const GoalField& field, float front,
                   const std::vector<Threat>& threats, const std::vector<std::pair<int, int>>& friends)
{
    float score = 0.0f;
    const float myReach = gunReach(u.hullType, u.turretType);
    bool engaged = false;
    for (const Threat& t : threats) {
        const float d = straightDistance(r.x, r.y, t.x, t.y);
        if (d <= myReach * 0.95f) {
            score += 6.0f * t.value;
            engaged = true;
        }
        if (d <= t.reach + 1.0f) {
            // Standing within an enemy's reach costs nothing in itself: the
            // enemy comes on anyway, and whoever fires first gains most. A
            // wall just ahead costs, though: it stops our own low shots as
            // surely as theirs. Being close is worse.
            const bool cover = coveredAhead(r.x, r.y, (t.x - r.x) / std::max(d, 1.0f), (t.y - r.y) / std::max(d, 1.0f));
            score -= (cover ? 1.5f : 0.0f) + 2.0f * std::max(0.0f, 1.0f - d / std::max(t.reach, 1.0f));
        }
    }
    if (isIndirect(u)) {
        // Lobbed guns keep well back and let the front find the targets.
        score -= 0.2f * r.cost;
        return score;
    }
    if (!engaged) {
        const float toGo = field.at(r.x, r.y);
        score -= 1.5f * toGo;
        // Running ahead of the line meets the enemy alone.
        if (toGo < front - frontLead)
            score -= 2.5f * (front - frontLead - toGo);
    }
    // Mutual support: a unit far from every friend fights alone.
    float nearest = 1e9f;
    for (auto [fx, fy] : friends)
        if (fx != u.x || fy != u.y)
            nearest = std::min(nearest, straightDistance(r.x, r.y, fx, fy));
    if (nearest < 1e8f && nearest > supportDistance)
        score -= 1.0f * (nearest - supportDistance);
    return score;
}

// Where a supply unit helps most: beside the neediest unit, or behind the
// middle of the army.
float scoreSupplier(const Unit& u, const Reach& r, const std::vector<Needy>& needy, float centreX, float centreY,
                    const std::vector<Threat>& threats)
{
    float score = 0.0f;
    for (const Needy& n : needy) {
        if (std::abs(n.x - r.x) <= 1 && std::abs(n.y - r.y) <= 1)
            score += 20.0f * n.need;
        else
            score -= 0.3f * n.need * straightDistance(r.x, r.y, n.x, n.y);
    }
    score -= 0.4f * straightDistance(r.x, r.y, static_cast<int>(centreX), static_cast<int>(centreY));
    for (const Threat& t : threats)
        if (straightDistance(r.x, r.y, t.x, t.y) <= t.reach + 1.0f)
            score -= 8.0f;
    (void)u;
    return score;
}

constexpr int headingX[4] = {0, 1, 0, -1};
constexpr int headingY[4] = {1, 0, -1, 0};

int headingTowards(int dx, int dy)
{
    if (std::abs(dy) >= std::abs(dx))
        return dy >= 0 ? 0 : 2;
    return dx > 0 ? 1 : 3;
}

// Front armour is twice as hard to get through as the sides and far harder
// than the back: a unit that ends its move with its back to the nearest
// enemy backs up a cell and drives forward again, or edges one cell on.
bool faceTheEnemy(Brain& b, const Unit& u, const std::vector<Threat>& threats, const std::vector<std::pair<int, int>>& goals)
{
    float nearestDistance = facingRange;
    int towardsX = 0, towardsY = 0;
    for (const Threat& t : threats) {
        const float d = straightDistance(u.x, u.y, t.x, t.y);
        if (d < nearestDistance) {
            nearestDistance = d;
            towardsX = t.x - u.x;
            towardsY = t.y - u.y;
        }
    }
    if (nearestDistance >= facingRange) {
        // Nobody in sight: face where the enemy is believed to be.
        float best = 1e30f;
        for (auto [gx, gy] : goals) {
            const float d = straightDistance(u.x, u.y, gx, gy);
            if (d < best) {
                best = d;
                towardsX = gx - u.x;
                towardsY = gy - u.y;
            }
        }
        if (best >= 1e30f)
            return false;
    }
    if (!canMove(u))
        return false;
    const int h = headingTowards(towardsX, towardsY);
    if (u.heading == h)
        return false;
    const bool hover = hovers(u);
    const float budget = moveBudget(u);
    const int bx = u.x - headingX[h], by = u.y - headingY[h];
    if (onMap(bx, by) && known.cell[bx][by] == Free) {
        const float cost = travelCost(u.x, u.y, bx, by, hover) * 2.0f;
        if (cost <= budget && budget >= 2.0f) {
            b.hand.move(u.x, u.y, bx, by);
            b.hand.move(bx, by, u.x, u.y);
            return true;
        }
    }
    const int fx = u.x + headingX[h], fy = u.y + headingY[h];
    if (onMap(fx, fy) && known.cell[fx][fy] == Free && travelCost(u.x, u.y, fx, fy, hover) <= budget &&
        budget >= 1.0f && nearestDistance > 3.0f) {
        b.hand.move(u.x, u.y, fx, fy);
        return true;
    }
    return false;
}

void decideMovement(Brain& b, int player)
{
    observe(player);
    buildKnownMap(player, known);
    const auto threats = knownThreats(player);
    const auto goals = enemyGoals(player);
    if (b.turnAfter >= 0) {
        const int slot = b.turnAfter;
        b.turnAfter = -1;
        const Unit& u = unitAt(player, slot);
        if (ready(u) && !isSupplyUnit(u) && faceTheEnemy(b, u, threats, goals)) {
            b.acting = slot;
            return;
        }
    }
    while (!b.toMove.empty()) {
        const int slot = b.toMove.front();
        b.toMove.erase(b.toMove.begin());
        const Unit& u = unitAt(player, slot);
        if (!ready(u) || !canMove(u))
            continue;
        const float budget = moveBudget(u);
        if (budget < 0.5f)
            continue;
        const bool hover = hovers(u);
        const auto cells = reachableCells(u.x, u.y, budget, hover, known);
        std::vector<std::pair<int, int>> friends;
        std::vector<Needy> needy;
        float cx = 0, cy = 0;
        int fighters = 0;
        bool supplyExists = false;
        for (int s = 0; s < slotsPerPlayer; ++s) {
            const Unit& f = unitAt(player, s);
            if (!ready(f))
                continue;
            if (isArmed(f) && !isIndirect(f)) {
                friends.push_back({f.x, f.y});
                cx += f.x;
                cy += f.y;
                ++fighters;
            }
            if (supplierHasStock(f) && canMove(f))
                supplyExists = true;
            const float n = needOf(f);
            if (n > 0.35f)
                needy.push_back({f.x, f.y, n});
        }
        if (fighters > 0) {
            cx /= fighters;
            cy /= fighters;
        } else {
            auto [sx, sy] = startCell(player);
            cx = sx;
            cy = sy;
        }
        const GoalField& field = hover ? b.hoverField : b.groundField;
        const bool lowOnFuel = supplyExists && !isSupplyUnit(u) &&
                               u.fuel - u.moveUsed < 2.5f * hullTypes[u.hullType].moveAllowance + fuelReserve;
        float best = -1e30f;
        const Reach* choice = nullptr;
        for (const Reach& r : cells) {
            if (!fieldReaches(u, r) && (r.x != u.x || r.y != u.y))
                continue;
            float score;
            if (isSupplyUnit(u)) {
                score = scoreSupplier(u, r, needy, cx - (cx - startCell(player).first) * 0.2f,
                                      cy - (cy - startCell(player).second) * 0.2f, threats);
            } else if (lowOnFuel) {
                score = -1e6f;
                for (int s = 0; s < slotsPerPlayer; ++s) {
                    const Unit& f = unitAt(player, s);
                    if (supplierHasStock(f) && canMove(f))
                        score = std::max(score, -straightDistance(r.x, r.y, f.x, f.y));
                }
            } else {
                score = scoreFighter(u, r, field, b.front, threats, friends);
            }
            score -= 0.01f * r.cost; // the same spot for less fuel
            if (score > best) {
                best = score;
                choice = &r;
            }
        }
        if (!choice || (choice->x == u.x && choice->y == u.y)) {
            if (!isSupplyUnit(u) && faceTheEnemy(b, u, threats, goals)) {
                b.acting = slot;
                return;
            }
            continue;
        }
        b.acting = slot;
        b.turnAfter = slot;
        b.hand.move(u.x, u.y, choice->x, choice->y);
        return;
    }
    b.acting = -1;
    b.hand.endPhase();
}

// ---- attack ----------------------------------------------------------------

int neighboursOf(const Contact& c, const std::vector<Contact>& all)
{
    int n = 0;
    for (const Contact& o : all)
        if (o.entry != c.entry && std::abs(o.x - c.x) <= 2 && std::abs(o.y - c.y) <= 2)
            ++n;
    return n;
}

// Outgunned: an enemy gun that reaches our units from beyond our own reach.
// A smoke shell on its cell blinds it and hides it for three rounds, which
// is how an advance gets across its field of fire.
bool smokeTheOutgunning(Brain& b, int player)
{
    const auto targets = contacts(player);
    for (int s = 0; s < slotsPerPlayer; ++s) {
        const Unit& u = unitAt(player, s);
        if (!readyToFire(u))
            continue;
        const int weapon = weaponOf(u);
        for (int slot = 0; slot < 2; ++slot) {
            const int shell = u.shellType[slot];
            if (!salvoIn(u, slot) || shellTypes[shell].kind != Smoke)
                continue;
            for (const Contact& c : targets) {
                if (c.turret < 0 || b.smoked[c.entry] || battle().grid[c.x][c.y].smoke)
                    continue;
                const float enemyReach = gunReach(c.hull, c.turret);
                bool outgunned = false;
                for (int o = 0; o < slotsPerPlayer && !outgunned; ++o) {
                    const Unit& mine = unitAt(player, o);
                    if (!ready(mine) || weaponOf(mine) < 0 || isIndirect(mine))
                        continue;
                    const float d = straightDistance(mine.x, mine.y, c.x, c.y);
                    outgunned = d <= enemyReach && d > gunReach(mine.hullType, mine.turretType);
                }
                if (!outgunned || !withinReach(weapon, shell, orderDistance(c.x - u.x, c.y - u.y)))
                    continue;
                b.smoked[c.entry] = true;
                b.acting = s;
                b.hand.altClick(u.x, u.y, c.x, c.y, u.shellSlot != slot);
                return true;
            }
        }
    }
    return false;
}

void buildFireTable(Brain& b, int player)
{
    observe(player);
    buildKnownMap(player, known);
    b.fireTable.clear();
    const auto targets = contacts(player);
    for (int s = 0; s < slotsPerPlayer; ++s) {
        const Unit& u = unitAt(player, s);
        if (!readyToFire(u))
            continue;
        const int weapon = weaponOf(u);
        for (const Contact& c : targets) {
            const float distance = orderDistance(c.x - u.x, c.y - u.y);
            TargetView view{c.hull, c.turret, c.heading, c.wear};
            for (int slot = 0; slot < 2; ++slot) {
                const int shell = u.shellType[slot];
                if (!salvoIn(u, slot) || !withinReach(weapon, shell, distance))
                    continue;
                const Forecast f = forecastShot(u, c.x, c.y, shell, known);
                float share = killShare(weapon, shell, f, view, distance);
                // A lobbed shell that misses its mark may still find a
                // neighbour: artillery goes where the enemy stands together.
                if (weaponTypes[weapon].indirect)
                    share *= 1.0f + 0.5f * static_cast<float>(neighboursOf(c, targets));
                if (share > 0.0f)
                    b.fireTable.push_back({s, c.entry, slot, c.x, c.y, share, unitValue(c.hull, c.turret)});
            }
        }
    }
    b.tableStale = false;
}

void decideAttack(Brain& b, int player)
{
    if (b.tableStale)
        buildFireTable(b, player);
    const FireChoice* best = nullptr;
    float bestScore = 0.02f;
    for (const FireChoice& f : b.fireTable) {
        const Unit& u = unitAt(player, f.slot);
        if (u.hasActed || !salvoIn(u, f.shellSlot))
            continue;
        const float left = std::max(0.0f, 1.0f - b.pending[f.entry]);
        const float score = f.value * std::min(f.share, left);
        if (score > bestScore) {
            bestScore = score;
            best = &f;
        }
    }
    if (best) {
        const Unit& u = unitAt(player, best->slot);
        b.pending[best->entry] += best->share;
        Sighting& s = memories[player].seen[best->entry];
        s.wear = std::min(0.8f, s.wear + best->share * 0.5f);
        b.acting = best->slot;
        b.hand.altClick(u.x, u.y, best->tx, best->ty, u.shellSlot != best->shellSlot);
        return;
    }
    // Everything worth a shell is spoken for: see what the shells did.
    bool overcommitted = false;
    for (const FireChoice& f : b.fireTable)
        if (!unitAt(player, f.slot).hasActed && b.pending[f.entry] >= 1.0f)
            overcommitted = true;
    if (overcommitted) {
        b.hand.waitForProjectiles();
        b.pending.fill(0.0f);
        b.tableStale = true;
        return;
    }
    if (smokeTheOutgunning(b, player))
        return;
    if (!b.resupplied) {
        b.resupplied = true;
        for (int s = 0; s < slotsPerPlayer; ++s) {
            const Unit& sup = unitAt(player, s);
            if (!supplierHasStock(sup) || sup.hasActed)
                continue;
            float most = 0.05f;
            int tx = -1, ty = -1;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    const int x = sup.x + dx, y = sup.y + dy;
                    if (!onMap(x, y) || known.cell[x][y] != OwnUnit)
                        continue;
                    for (int t = 0; t < slotsPerPlayer; ++t) {
                        const Unit& o = unitAt(player, t);
                        if (ready(o) && o.x == x && o.y == y && needOf(o) > most) {
                            most = needOf(o);
                            tx = x;
                            ty = y;
                        }
                    }
                }
            if (tx >= 0) {
                b.acting = s;
                b.hand.altClick(sup.x, sup.y, tx, ty, false);
            }
        }
        if (!b.hand.idle())
            return;
    }
    b.acting = -1;
    b.hand.waitForProjectiles();
    b.hand.endPhase();
}

void startPhase(Brain& b, int player)
{
    b.hand.clear();
    b.round = battle().roundNumber;
    b.phase = battle().phase;
    b.acting = -1;
    b.refused.clear();
    b.placingSlot = -1;
    b.placingX = b.placingY = -1;
    b.pending.fill(0.0f);
    b.smoked.fill(false);
    b.tableStale = true;
    b.resupplied = false;
    b.thinking = 0;
    if (battle().phase == MovementPhase)
        startMovement(b, player);
}

void decide(Brain& b, int player)
{
    switch (battle().phase) {
    case PlacementPhase: decidePlacement(b, player); break;
    case MovementPhase: decideMovement(b, player); break;
    case AttackPhase: decideAttack(b, player); break;
    default: b.hand.pause(1); break;
    }
}

} // namespace

InputSnapshot computerTick()
{
    const int player = battle().currentPlayer;
    if (player < 0 || player >= playerCount)
        return InputSnapshot{};
    Brain& b = brains[player];
    if (b.round != battle().roundNumber || b.phase != battle().phase) {
        if (b.phase >= 0) {
            timing.lastPhase = b.thinking;
            timing.worstPhase = std::max(timing.worstPhase, b.thinking);
        }
        const double t0 = cpuMicroseconds();
        startPhase(b, player);
        b.thinking += cpuMicroseconds() - t0;
    }
    if (b.hand.idle()) {
        const double t0 = cpuMicroseconds();
        decide(b, player);
        b.thinking += cpuMicroseconds() - t0;
    }
    return b.hand.next();
}

int actingUnit()
{
    if (battle().currentPlayer < 0 || battle().currentPlayer >= playerCount)
        return -1;
    return brains[battle().currentPlayer].acting;
}

void resetComputer()
{
    for (Brain& b : brains) {
        b.hand.clear();
        b.round = b.phase = -1;
        b.acting = -1;
        b.toMove.clear();
        b.fireTable.clear();
    }
    forgetEverything();
    timing = ThinkingTime{};
}

ThinkingTime thinkingTime() { return timing; }

} // namespace vxm::classic
