#include "computer.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <cmath>
#include <vector>

#include "battle/state/battleState.h"
#include "battle/data/catalogue.h"
#include "battle/simulation/projectiles.h"
#include "battle/simulation/visibility.h"
#include "fields.h"
#include "gunnery.h"
#include "hand.h"
#include "knowledge.h"
#include "planning.h"

namespace vxm::computer {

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
constexpr float fightingMoves = 2.0f; // moves' fuel kept for the fight by a unit no supplier can reach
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
    OrderHand hand;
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
    float lastMiddle = unreachable; // where the middle stood at the start of the last move
    float unseenReach = 0.0f;
    std::vector<std::pair<int, int>> unseenFrom;
    GoalField groundField, hoverField;
    GoalField groundSupply, hoverSupply; // built the first time a unit of the phase needs one
    int groundSupplyFor = 0, hoverSupplyFor = 0; // for the wants (below) each was built for
    GoalField toNeedy, toArmy;           // where suppliers go, built when the first of them moves
    // attack
    std::vector<FireChoice> fireTable;
    std::array<float, unitTableSize> pending{};
    std::array<float, unitTableSize> planned{}; // kill shares the moved units mean to fire this turn
    std::array<bool, unitTableSize> smoked{};
    bool tableStale = true;
    bool tableToCheck = false; // shells have landed: drop the targets now destroyed or gone
    bool resupplied = false;
    int watching = -1;     // the target whose hits are counted after the shot
    float guessed = 0.0f;  // the wear guessed for it when the shot went
    float expectedHits = 1.0f;
    int32_t hitsAtShot = 0; // the army's tally of hits when the shot went
    int shots = 0;
    Plan plan = Plan::Own; // how this movement phase is played (Hard searches for it)
    // the stand-off clock, over the whole battle
    int firstContact = -1;
    int lastFight = -1;
    float structure = 1e9f;
    double thinking = 0;
};

// How well a level thinks. Every level sees and may do the same; they differ
// in how many plans they weigh, how far they look and how often they err.
struct Thinking {
    float sampleShare;   // share of the reachable cells weighed
    bool lookAhead;      // an enemy threatens as far as it can drive, then fire
    bool focus;          // targets by the danger they pose, fire concentrated
    bool faces;          // turns its front to the enemy after a move
    bool resupplyByPath; // any supplier, the Head Quarters too, by path
    int laneChecks;      // best cells weighed again with the line of fire looked along
    bool readsReports;   // waits for each shot and counts the hits it made
    bool sightLines;     // an enemy that cannot see a cell threatens it less
    float waitAt;        // share of a kill pending on a target before looking
    float errs;          // how often a plan not the best is taken on purpose
    bool coordinates;    // each unit counts on the shots the units moved before it mean to fire
    bool waitsUnseen;    // lets an enemy not yet seen come to it rather than walk into its guns
    int patience;        // quiet rounds in sight of the enemy before it grows bolder
    bool plans;          // plays the army's turn ahead through the rules and picks a plan by the outcome
};

constexpr Thinking levels[3] = {
    {0.35f, false, false, false, false, 0, false, false, 1.0f, 0.3f, false, false, 2, false}, // Easy
    {1.0f, true, true, true, true, 6, false, false, 0.8f, 0.0f, false, true, 2, false},       // Normal
    {1.0f, true, true, true, true, 12, true, true, 0.0f, 0.0f, true, true, 5, true},          // Hard
};

// What the computer keeps of the battle between its ticks.
struct ComputerLayer : LayerState<ComputerLayer> {
    std::array<Brain, playerCount> brains;
    ThinkingTime timing;
    KnownMap known;
    bool playout = false; // a copy a plan is played on: nobody searches in it
};
ComputerLayer& mind() { return battle().layers.get<ComputerLayer>(LayerSlot::Computer); }

const Thinking& thinkingOf(int player) { return levels[levelOf(player)]; }

// The computer's own chance, a hash of the battle's position: the same
// state gives the same decision on every machine, and the battle's dice are
// left to the rules.
float chance(int player, int slot, int salt)
{
    uint32_t h = static_cast<uint32_t>(battle().roundNumber) * 0x9E3779B1u ^ static_cast<uint32_t>(player) * 0x85EBCA77u ^
                 static_cast<uint32_t>(slot) * 0xC2B2AE3Du ^ static_cast<uint32_t>(salt) * 0x27D4EB2Fu ^
                 static_cast<uint32_t>(battle().phase) * 0x165667B1u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return static_cast<float>(h >> 8) / 16777216.0f;
}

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

// The square root of a whole sum is rounded exactly as hypot rounds it, at a
// fraction of hypot's cost; scoring cells calls this more than anything.
float straightDistance(int ax, int ay, int bx, int by)
{
    const int dx = ax - bx, dy = ay - by;
    return std::sqrt(static_cast<float>(dx * dx + dy * dy));
}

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

bool inPlacementZone(int player, int x, int y);

// Marks what the player's units see close around them now. Only while the
// enemy is out of sight, when it is what the army's next move is decided by.
void lookAround(int player)
{
    std::vector<uint8_t>& looked = lookedAt()[player];
    if (looked.empty())
        looked.assign(gridSize * gridSize, 0);
    for (int s = 0; s < slotsPerPlayer; ++s) {
        const Unit& u = unitAt(player, s);
        if (!ready(u) || !validHull(u.hullType))
            continue;
        const int r = hullTypes[u.hullType].closeSightRange;
        for (int x = u.x - r; x <= u.x + r; ++x)
            for (int y = u.y - r; y <= u.y + r; ++y)
                if (onMap(x, y) && !looked[x * gridSize + y] && (x - u.x) * (x - u.x) + (y - u.y) * (y - u.y) <= r * r &&
                    hasLineOfSight(u.x + 0.5f, u.y + 0.5f, x + 0.5f, y + 0.5f))
                    looked[x * gridSize + y] = 1;
    }
}

// Where an enemy out of sight may be: the ground around its start point
// that none of our units has had a close look at. Once all of it has been
// seen the search begins again, since the enemy may have moved.
std::vector<std::pair<int, int>> searchGoals(int player, int enemy)
{
    std::vector<std::pair<int, int>> goals;
    const std::vector<uint8_t>& looked = lookedAt()[player];
    auto [sx, sy] = startCell(enemy);
    for (int pass = 0; pass < 2 && goals.empty(); ++pass) {
        for (int x = sx - placementRange; x <= sx + placementRange; ++x)
            for (int y = sy - placementRange; y <= sy + placementRange; ++y)
                if (onMap(x, y) && inPlacementZone(enemy, x, y) && !closedTo(x, y, true) &&
                    (looked.empty() || !looked[x * gridSize + y]))
                    goals.push_back({x, y});
        if (goals.empty())
            lookedAt()[player].assign(gridSize * gridSize, 0);
    }
    return goals;
}

// Where the enemy is believed to be: recent sightings, else the ground
// around the start points of the other armies not yet searched (or, without
// `search`, those start points).
std::vector<std::pair<int, int>> enemyGoals(int player, bool search = true)
{
    std::vector<std::pair<int, int>> goals;
    const Memory& m = memories()[player];
    for (int e = 0; e < unitTableSize; ++e) {
        const Sighting& s = m.seen[e];
        if (e % playerCount != player && s.round >= 0 && !s.destroyed && !s.gone && battle().roundNumber - s.round <= recentRounds)
            goals.push_back({s.x, s.y});
    }
    if (goals.empty())
        for (int p = 0; p <= battle().lastPlayer && p < playerCount; ++p)
            if (p != player && hasArmy(p)) {
                const auto more = search ? searchGoals(player, p) : std::vector<std::pair<int, int>>{startCell(p)};
                goals.insert(goals.end(), more.begin(), more.end());
            }
    return goals;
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
    buildKnownMap(player, mind().known);
    auto [sx, sy] = startCell(player);
    auto [fx, fy] = forward(player);
    const bool hover = hovers(u);
    const bool front = isArmed(u) && !isIndirect(u);
    const bool artillery = isIndirect(u);
    // Ground walled off from the enemy, a yard inside walls or a bank no
    // bridge leads from, would hold a unit placed there for the whole battle.
    GoalField& way = hover ? b.hoverField : b.groundField;
    if (canMove(u) && way.cost.empty())
        buildGoalField(enemyGoals(player, false), hover, way);
    float best = -1e30f;
    int bx = -1, by = -1;
    for (int x = sx - placementRange; x <= sx + placementRange; ++x)
        for (int y = sy - placementRange; y <= sy + placementRange; ++y) {
            if (!onMap(x, y) || !inPlacementZone(player, x, y) || terrainSpeed(battle().grid[x][y].terrain) <= 0.0f ||
                mind().known.cell[x][y] != Free)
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
            if (canMove(u) && way.at(x, y) >= unreachable)
                score -= 1000.0f; // only where no cell leads out
            // Room to breathe: neighbours packed tight make easy targets and block moves.
            for (int d = 0; d < 4; ++d) {
                const int nx = x + (d == 1) - (d == 3), ny = y + (d == 0) - (d == 2);
                if (onMap(nx, ny) && mind().known.cell[nx][ny] != Free)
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

// An enemy that may fire on us: where it stands, how far its guns reach, how
// far it could drive first and fire, and how hard it hits.
struct Threat {
    int entry;
    int x, y;
    float reach;
    float zone;
    float power;
    int hull, turret; // -1 when not identified
};

// An enemy worth a shell, as movement weighs where to stand.
struct Mark {
    int entry;
    int x, y;
    float worth;
    TargetView view;
};

float markWorth(int hull, int turret)
{
    float points = 0.0f;
    if (validHull(hull))
        points += hullTypes[hull].pointsCost;
    points += validTurret(turret) ? turretTypes[turret].pointsCost : 400.0f;
    return 0.5f * points / 1000.0f + 0.7f * gunPower(turret);
}

// Threats from everything the player knows of. With the look ahead a mobile
// enemy threatens as far as it can drive and then fire; one seen standing
// still over two rounds, or that cannot move, only as far as it fires.
// With `planned`, the share of a kill the units already moved mean to put
// on each enemy this turn: an enemy likely gone before it can answer
// threatens less, and is worth less to the next unit.
std::vector<Threat> knownThreats(int player, bool lookAhead, const std::array<float, unitTableSize>* planned = nullptr)
{
    std::vector<Threat> out;
    auto add = [&](int entry, int x, int y, int hull, int turret, bool still) {
        float power = gunPower(turret);
        if (planned)
            power *= 1.0f - 0.8f * std::min(1.0f, (*planned)[entry]);
        if (power <= 0.0f)
            return;
        const float reach = turret >= 0 ? gunReach(hull, turret) : 14.0f;
        const float drive = validHull(hull) ? float(hullTypes[hull].moveAllowance) : 7.0f;
        const float zone = reach + (lookAhead && !still ? drive * 1.2f : 1.0f);
        out.push_back({entry, x, y, reach, zone, power, hull, turret});
    };
    for (const Contact& c : contacts(player))
        add(c.entry, c.x, c.y, c.hull, c.turret, c.still);
    // Recent sightings out of view still shape where the army stands.
    const Memory& m = memories()[player];
    for (int e = 0; e < unitTableSize; ++e) {
        const Sighting& s = m.seen[e];
        if (e % playerCount == player || s.round < 0 || s.destroyed || s.gone || battle().roundNumber - s.round > recentRounds)
            continue;
        const Unit& u = battle().units[e];
        if (u.present && u.placed && u.visible)
            continue; // already a contact
        if (s.identified && validHull(s.hull) && hullTypes[s.hull].moveAllowance == 0)
            continue;
        add(e, s.x, s.y, s.identified ? s.hull : -1, s.identified ? s.turret : -1, false);
    }
    return out;
}

std::vector<Mark> knownMarks(int player, const std::array<float, unitTableSize>* planned = nullptr)
{
    std::vector<Mark> out;
    for (const Contact& c : contacts(player)) {
        const float spoken = planned ? 0.6f * std::min(1.0f, (*planned)[c.entry]) : 0.0f;
        out.push_back({c.entry, c.x, c.y, markWorth(c.hull, c.turret) * (1.0f - spoken),
                       {c.hull, c.turret, c.heading, c.wear, c.turretAngle}});
    }
    return out;
}

// The shot a unit standing on (x, y) would most likely take in the attack
// phase, added to the plan so that the units still to move count on it.
void planShot(std::array<float, unitTableSize>& planned, const Unit& u, int x, int y, const std::vector<Mark>& marks,
              const KnownMap& seen)
{
    const int weapon = weaponOf(u);
    if (weapon < 0 || weaponTypes[weapon].indirect)
        return;
    Unit at = u;
    at.x = x;
    at.y = y;
    float best = 0.0f, share = 0.0f;
    int entry = -1;
    for (const Mark& m : marks) {
        const float d = orderDistance(m.x - x, m.y - y);
        for (int slot = 0; slot < 2; ++slot) {
            const int shell = u.shellType[slot];
            if (!validShell(shell) || u.ammo[slot] < weaponTypes[weapon].barrels || shellTypes[shell].kind == Smoke ||
                !withinReach(weapon, shell, d))
                continue;
            const float k = killShare(weapon, shell, forecastShot(at, m.x, m.y, shell, seen), m.view, d);
            if (m.worth * k > best) {
                best = m.worth * k;
                share = k;
                entry = m.entry;
            }
        }
    }
    if (entry >= 0)
        planned[entry] += share;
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

// How much a unit wants a supplier: fuel and rounds short of full. A supply
// unit cannot fill itself, but another can fill its tank.
float needOf(const Unit& u)
{
    if (!ready(u))
        return 0.0f;
    float need = 0.0f;
    const float capacity = hullTypes[u.hullType].fuelCapacity;
    if (capacity > 0.0f)
        need += std::max(0.0f, (capacity - (u.fuel - u.moveUsed)) / capacity);
    if (isSupplyUnit(u))
        return need;
    const int maxRounds = u.ammoMax[0] + u.ammoMax[1];
    if (maxRounds > 0)
        need += std::max(0.0f, float(maxRounds - u.ammo[0] - u.ammo[1]) / float(maxRounds));
    return need;
}

// What a unit drives to a supplier for; a supplier's first stock is rounds,
// its second fuel.
enum Want { WantsFuel = 1, WantsRounds = 2 };
bool suppliesWant(const Unit& s, int wants)
{
    return ready(s) && isSupplyUnit(s) &&
           (((wants & WantsFuel) && s.ammo[1] > 0) || ((wants & WantsRounds) && s.ammo[0] > 0));
}

bool supplierHasStock(const Unit& s) { return suppliesWant(s, WantsFuel | WantsRounds); }

// Badly damaged: one more hit through either part may destroy it.
bool badlyDamaged(const Unit& u) { return std::min(u.hullSdc, u.turretSdc) < 0.4f; }

// What a cell is worth to a fighting unit this turn and the next.
struct FighterView {
    const Unit* unit;
    float reach;           // with the shells it carries
    float front;
    float aggression;      // 0 cautious .. 1 the stand-off has gone on long enough
    bool lookAhead;
    bool sightLines;
    const GoalField* field;
    const std::vector<Threat>* threats;
    const std::vector<Mark>* marks;
    const std::vector<std::pair<int, int>>* friends;
    float unseenReach = 0.0f; // how far from its start point an enemy not yet seen may fire by its next turn
    const std::vector<std::pair<int, int>>* unseenFrom = nullptr;
    float exposureWeight = 1.0f; // how much the enemy's fire weighs against the level's own reckoning
};

// How far a cell lies inside the ground an enemy not yet seen could fire on.
float unseenDepth(const FighterView& v, int x, int y)
{
    float depth = 0.0f;
    for (auto [ex, ey] : *v.unseenFrom)
        depth = std::max(depth, v.unseenReach - straightDistance(x, y, ex, ey));
    return depth;
}

// Facing armour is hardest; arriving along the line to the target keeps the
// front towards it.
int headingTowards(int dx, int dy)
{
    if (std::abs(dy) >= std::abs(dx))
        return dy >= 0 ? 0 : 2;
    return dx > 0 ? 1 : 3;
}

// Whether a shell the unit carries would come down on (tx, ty) from (x, y),
// along its arc, with nothing known in the way.
bool clearShot(const Unit& u, int x, int y, int tx, int ty)
{
    Unit at = u;
    at.x = x;
    at.y = y;
    const float d = orderDistance(tx - x, ty - y);
    for (int slot = 0; slot < 2; ++slot) {
        const int shell = u.shellType[slot];
        if (salvoIn(u, slot) && shellTypes[shell].kind != Smoke && withinReach(weaponOf(u), shell, d) &&
            forecastShot(at, tx, ty, shell, mind().known).strikes)
            return true;
    }
    return false;
}

// What the unit could fire at from (x, y): the best target by worth and the
// odds of landing, a little for the others. With `lanes`, only targets a
// shell would reach past the walls and wrecks in the way count.
float fireValueAt(const FighterView& v, int x, int y, bool lanes, int* towardsX = nullptr, int* towardsY = nullptr)
{
    float best = 0.0f, sum = 0.0f;
    for (const Mark& m : *v.marks) {
        const float d = straightDistance(x, y, m.x, m.y);
        if (d > v.reach * 0.95f || (lanes && !clearShot(*v.unit, x, y, m.x, m.y)))
            continue;
        const float hit = std::clamp(0.95f - std::max(0.0f, d - 8.0f) * 0.025f, 0.55f, 0.95f);
        const float value = m.worth * hit;
        sum += value;
        if (value > best) {
            best = value;
            if (towardsX) {
                *towardsX = m.x - x;
                *towardsY = m.y - y;
            }
        }
    }
    return best + 0.2f * (sum - best);
}

// How closely a cell is weighed: by distances alone, or with the line of
// fire looked along. (Reckoning each exchange shell by shell, armour and walls
// included, was tried for Hard and lost more battles than this.)
enum class Reckoning { Plain, Lanes };

float scoreFighter(const FighterView& v, const Reach& r, Reckoning how = Reckoning::Plain)
{
    const Unit& u = *v.unit;
    const bool damaged = badlyDamaged(u);
    int tx = 0, ty = 0;
    const float fire = fireValueAt(v, r.x, r.y, how == Reckoning::Lanes, &tx, &ty);
    float exposure = 0.0f;
    for (const Threat& t : *v.threats) {
        const float d = straightDistance(r.x, r.y, t.x, t.y);
        if (d > t.zone)
            continue;
        bool cover = coveredAhead(r.x, r.y, (t.x - r.x) / std::max(d, 1.0f), (t.y - r.y) / std::max(d, 1.0f));
        // Out of its sight it must first drive to where it sees us.
        if (v.sightLines && !hasLineOfSight(t.x + 0.5f, t.y + 0.5f, r.x + 0.5f, r.y + 0.5f))
            cover = true;
        // Close in, every shot lands; a wall just ahead stops low shots both ways.
        // Beyond its reach it must drive first, and the nearer, the less it has to.
        const float drive = d <= t.reach ? 1.0f : 0.5f + 0.5f * (t.zone - d) / std::max(t.zone - t.reach, 1.0f);
        exposure += t.power * drive * (cover ? 0.7f : 1.0f) * (1.0f + std::max(0.0f, 1.0f - d / std::max(t.reach, 1.0f)));
    }
    // Friends close by share the enemy's fire and add their own.
    int near = 0;
    float nearest = 1e9f;
    for (auto [fx, fy] : *v.friends) {
        if (fx == u.x && fy == u.y)
            continue;
        const float d = straightDistance(r.x, r.y, fx, fy);
        nearest = std::min(nearest, d);
        near += d <= 4.0f;
    }
    exposure /= 1.0f + 0.7f * static_cast<float>(std::min(near, 4));
    float score = 6.0f * fire * (damaged ? 0.5f : 1.0f);
    if (v.lookAhead) {
        const float patience = 1.0f - 0.75f * v.aggression;
        const float weight = (fire > 0.0f ? 0.8f : 4.0f) * (damaged ? 2.5f : 1.0f) * patience * v.exposureWeight;
        score -= weight * exposure;
        // Within the enemy's reach with nothing to fire at: it shoots first.
        if (fire <= 0.0f && exposure > 0.0f)
            score -= 6.0f * patience * std::min(exposure, 1.0f);
    } else {
        score -= 2.0f * exposure;
    }
    if (v.unseenReach > 0.0f && v.threats->empty()) {
        // Whoever comes into the other's sight at the end of its move is shot
        // at first: go no deeper into where the enemy could be by now, and
        // let it come.
        score -= 3.0f * std::max(0.0f, unseenDepth(v, r.x, r.y) - unseenDepth(v, u.x, u.y));
    }
    if (isIndirect(u)) {
        // Lobbed guns keep well back and let the front find the targets, but
        // not so far back that the fight is out of their reach: they follow
        // the middle of the line at about half their reach behind it.
        if (fire <= 0.0f && v.front > 0.0f) {
            const float toGo = v.field->at(r.x, r.y);
            const float station = v.front + 0.5f * v.reach;
            if (toGo < unreachable)
                score -= std::max(0.0f, toGo - station) + 2.5f * std::max(0.0f, station - frontLead - toGo);
        }
        return score - 0.2f * r.cost;
    }
    if (fire > 0.0f) {
        if (headingTowards(r.x - u.x, r.y - u.y) == headingTowards(tx, ty))
            score += 0.5f;
    } else if (!damaged) {
        const float toGo = v.field->at(r.x, r.y);
        score -= 1.5f * toGo;
        // Running ahead of the line meets the enemy alone.
        if (toGo < v.front - frontLead)
            score -= 2.5f * (v.front - frontLead - toGo);
    }
    if (nearest < 1e8f && nearest > supportDistance)
        score -= 1.0f * (nearest - supportDistance);
    return score;
}

// Where a supply unit helps most: beside the neediest unit, or a few cells
// behind the fighting units. Distances go by path: a wall or a river between
// the supplier and the army would hold it on the wrong bank for good.
float scoreSupplier(const Reach& r, const std::vector<Needy>& needy, const GoalField& toNeedy,
                    const GoalField& toArmy, const std::vector<Threat>& threats)
{
    float score = 0.0f;
    for (const Needy& n : needy)
        if (std::abs(n.x - r.x) <= 1 && std::abs(n.y - r.y) <= 1)
            score += 20.0f * n.need;
    if (!needy.empty())
        score -= 0.5f * std::min(toNeedy.at(r.x, r.y), 500.0f);
    score -= 0.4f * std::fabs(std::min(toArmy.at(r.x, r.y), 500.0f) - 3.0f);
    for (const Threat& t : threats)
        if (straightDistance(r.x, r.y, t.x, t.y) <= t.zone)
            score -= 8.0f;
    return score;
}

constexpr int headingX[4] = {0, 1, 0, -1};
constexpr int headingY[4] = {1, 0, -1, 0};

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
    // Turning costs fuel every round; a unit that needs it to close in or
    // reach a supplier keeps it.
    if (u.fuel - u.moveUsed < 3.0f * hullTypes[u.hullType].moveAllowance + fuelReserve)
        return false;
    const int bx = u.x - headingX[h], by = u.y - headingY[h];
    if (onMap(bx, by) && mind().known.cell[bx][by] == Free) {
        const float cost = travelCost(u.x, u.y, bx, by, hover) * 2.0f;
        if (cost <= budget && budget >= 2.0f) {
            b.hand.move(u.x, u.y, bx, by);
            b.hand.move(bx, by, u.x, u.y);
            return true;
        }
    }
    const int fx = u.x + headingX[h], fy = u.y + headingY[h];
    if (onMap(fx, fy) && mind().known.cell[fx][fy] == Free && travelCost(u.x, u.y, fx, fy, hover) <= budget &&
        budget >= 1.0f && nearestDistance > 3.0f) {
        b.hand.move(u.x, u.y, fx, fy);
        return true;
    }
    return false;
}

// The cells next to every supplier holding what a unit wants, the Head
// Quarters among them: where a unit short of fuel or rounds drives to, by
// path and not by straight line. A supplier with only the other stock left
// would send it on a wasted trip.
std::vector<std::pair<int, int>> supplyGoals(int player, int except, int wants)
{
    std::vector<std::pair<int, int>> goals;
    for (int s = 0; s < slotsPerPlayer; ++s) {
        const Unit& f = unitAt(player, s);
        if (s == except || !suppliesWant(f, wants))
            continue;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if ((dx || dy) && onMap(f.x + dx, f.y + dy))
                    goals.push_back({f.x + dx, f.y + dy});
    }
    return goals;
}

// A supplier holding what a unit wants that can drive to it.
bool mobileSupplier(int player, int except, int wants)
{
    for (int s = 0; s < slotsPerPlayer; ++s) {
        const Unit& f = unitAt(player, s);
        if (s != except && suppliesWant(f, wants) && canMove(f))
            return true;
    }
    return false;
}

void startMovement(Brain& b, int player)
{
    observe(player);
    if (contacts(player).empty())
        lookAround(player);
    const auto goals = enemyGoals(player);
    // A field over a big map costs much of a phase's thinking: each kind of
    // hull the army has, only.
    bool ground = false, hover = false;
    for (int s = 0; s < slotsPerPlayer; ++s) {
        const Unit& u = unitAt(player, s);
        if (ready(u) && canMove(u))
            (hovers(u) ? hover : ground) = true;
    }
    b.groundField.cost.clear();
    b.hoverField.cost.clear();
    if (ground)
        buildGoalField(goals, false, b.groundField);
    if (hover)
        buildGoalField(goals, true, b.hoverField);
    b.groundSupply.cost.clear();
    b.hoverSupply.cost.clear();
    b.toNeedy.cost.clear();
    b.toArmy.cost.clear();
    b.toMove.clear();
    b.planned.fill(0.0f);
    // The stand-off clock: rounds since the last exchange of fire, counted
    // from the first sight of the enemy.
    float structure = 0.0f;
    for (int s = 0; s < slotsPerPlayer; ++s) {
        const Unit& u = unitAt(player, s);
        if (u.present && u.placed)
            structure += u.destroyed ? 0.0f : u.hullSdc + u.turretSdc;
    }
    if (structure < b.structure - 1e-4f)
        b.lastFight = battle().roundNumber;
    b.structure = structure;
    if (b.firstContact < 0 && !contacts(player).empty())
        b.firstContact = battle().roundNumber;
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
    std::vector<float> line, reachable;
    for (auto [key, s] : order) {
        b.toMove.push_back(s);
        const Unit& u = unitAt(player, s);
        if (isArmed(u) && !isIndirect(u) && key < unreachable) {
            line.push_back(key);
            reachable.push_back(std::max(0.0f, key - 0.75f * float(hullTypes[u.hullType].moveAllowance)));
        }
    }
    b.turnAfter = -1;
    b.front = 0.0f;
    b.unseenReach = 0.0f;
    b.unseenFrom.clear();
    if (thinkingOf(player).waitsUnseen && b.firstContact < 0) {
        // The enemy is guessed about the fastest hull's drive (a light tank
        // drives 8, a carrier 10) and a medium gun; once it could have
        // crossed the whole way and more it is not coming, and is sought.
        constexpr float drive = 9.0f;
        const auto [sx, sy] = startCell(player);
        float far = 0.0f;
        for (int p = 0; p <= battle().lastPlayer && p < playerCount; ++p)
            if (p != player && hasArmy(p)) {
                b.unseenFrom.push_back(startCell(p));
                far = std::max(far, straightDistance(sx, sy, b.unseenFrom.back().first, b.unseenFrom.back().second));
            }
        // Against an enemy that holds its ground every round of waiting is
        // a round lost to the fight: on a big map the whole battle was.
        constexpr int longestWait = 8;
        if (battle().roundNumber <= std::min(longestWait, static_cast<int>(far / drive) + 3))
            b.unseenReach = placementRange + battle().roundNumber * drive + gunReach(1, 0);
    }
    if (!line.empty()) {
        std::nth_element(line.begin(), line.begin() + line.size() / 2, line.end());
        const float middle = line[line.size() / 2];
        b.front = middle;
        // A line on the march that got no nearer last turn is held up, as a
        // file of units on a bridge or a lane is by its head, which would not
        // run ahead of the rest, who cannot pass it: the head goes on as far
        // as the middle could get this turn.
        if (middle >= b.lastMiddle - 0.5f && knownThreats(player, true).empty()) {
            std::nth_element(reachable.begin(), reachable.begin() + reachable.size() / 2, reachable.end());
            b.front = reachable[reachable.size() / 2];
        }
        b.lastMiddle = middle;
    }
}

// What a plan changes in how a fighting unit weighs a cell.
void followPlan(Plan plan, FighterView& v)
{
    switch (plan) {
    case Plan::Bold: v.aggression = 1.0f; break;
    case Plan::Wary:
        v.aggression = 0.0f;
        v.exposureWeight = 2.0f;
        break;
    case Plan::Press:
        v.aggression = 1.0f;
        v.exposureWeight = 0.4f;
        break;
    default: break;
    }
}

float aggressionOf(const Brain& b, int patience)
{
    if (b.firstContact < 0)
        return 0.0f;
    const int quiet = battle().roundNumber - std::max(b.lastFight, b.firstContact);
    return std::clamp(static_cast<float>(quiet - patience) / 6.0f, 0.0f, 1.0f);
}

void decideMovement(Brain& b, int player)
{
    observe(player);
    buildKnownMap(player, mind().known);
    const Thinking& how = thinkingOf(player);
    const auto* planned = how.coordinates ? &b.planned : nullptr;
    const auto threats = knownThreats(player, how.lookAhead, planned);
    const auto marks = knownMarks(player, planned);
    // Nobody in sight, the front turns towards where the enemy started, not
    // to the nearest cell still to be searched.
    const auto goals = enemyGoals(player, false);
    if (b.turnAfter >= 0) {
        const int slot = b.turnAfter;
        b.turnAfter = -1;
        const Unit& u = unitAt(player, slot);
        if (how.faces && ready(u) && !isSupplyUnit(u) && faceTheEnemy(b, u, threats, goals)) {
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
        const auto cells = reachableCells(u.x, u.y, budget, hover, mind().known);
        std::vector<std::pair<int, int>> friends;
        std::vector<Needy> needy;
        for (int s = 0; s < slotsPerPlayer; ++s) {
            const Unit& f = unitAt(player, s);
            if (!ready(f))
                continue;
            if (isArmed(f) && !isIndirect(f))
                friends.push_back({f.x, f.y});
            const float n = s == slot ? 0.0f : needOf(f);
            if (n > 0.35f)
                needy.push_back({f.x, f.y, n});
        }
        // Short of fuel, or with nothing left to fire: to the nearest
        // supplier by path, the Head Quarters included.
        const bool dry = u.fuel - u.moveUsed < 2.5f * hullTypes[u.hullType].moveAllowance + fuelReserve;
        const bool empty = isArmed(u) && unitReach(u) <= 0.0f;
        GoalField ownSupplyField;
        const GoalField* supplyField = &ownSupplyField;
        bool resupplying = false;
        if (how.resupplyByPath ? (dry || empty) : (dry && !isSupplyUnit(u))) {
            const int wants = (dry ? WantsFuel : 0) | (how.resupplyByPath && empty ? WantsRounds : 0);
            // One field a phase serves every unit but a supplier, which must
            // not count its own side as a place to refill; it is built again
            // only for a unit that wants something else.
            GoalField& shared = hover ? b.hoverSupply : b.groundSupply;
            int& sharedFor = hover ? b.hoverSupplyFor : b.groundSupplyFor;
            if (isSupplyUnit(u) || shared.cost.empty() || sharedFor != wants) {
                const auto supply = supplyGoals(player, isSupplyUnit(u) ? slot : -1, wants);
                GoalField& into = isSupplyUnit(u) ? ownSupplyField : shared;
                buildGoalField(supply, hover, into);
                if (!isSupplyUnit(u))
                    sharedFor = wants;
            }
            supplyField = isSupplyUnit(u) ? &ownSupplyField : &shared;
            const float way = supplyField->at(u.x, u.y);
            // A supplier farther than its tank reaches, with none that could
            // come to meet it, is never reached: the unit would run dry on
            // the way, out of the fight for good. It stays and fights with
            // what it has.
            resupplying = way < unreachable &&
                          (way <= u.fuel - u.moveUsed - fuelReserve || mobileSupplier(player, slot, wants));
        }
        if (isSupplyUnit(u) && !resupplying && b.toArmy.cost.empty()) {
            std::vector<std::pair<int, int>> needCells;
            for (const Needy& n : needy)
                needCells.push_back({n.x, n.y});
            buildGoalField(needCells, hover, b.toNeedy);
            buildGoalField(friends.empty() ? std::vector<std::pair<int, int>>{startCell(player)} : friends, hover, b.toArmy);
        }
        const GoalField& field = hover ? b.hoverField : b.groundField;
        FighterView view{&u, unitReach(u), b.front, aggressionOf(b, how.patience), how.lookAhead, how.sightLines, &field, &threats, &marks, &friends,
                         b.unseenReach, &b.unseenFrom};
        followPlan(b.plan, view);
        struct Scored {
            float score;
            const Reach* cell;
        };
        std::vector<Scored> scored;
        // With no enemy in sight and no supplier that could drive out to it,
        // what is in its tank is all a unit has for the battle. An army that
        // spent it crossing a big map stood stranded in the open, shot at by
        // guns it could not see, unable to close in or to pull back; it keeps
        // a couple of moves for the fight.
        float approach = unreachable;
        if (!isSupplyUnit(u) && threats.empty() && marks.empty() && !mobileSupplier(player, slot, WantsFuel))
            approach = u.fuel - u.moveUsed - fuelReserve - fightingMoves * hullTypes[u.hullType].moveAllowance;
        auto weigh = [&] {
            scored.clear();
            for (const Reach& r : cells) {
                const bool home = r.x == u.x && r.y == u.y;
                if (!fieldReaches(u, r) && !home)
                    continue;
                if (!home && !resupplying && r.cost > approach)
                    continue;
                if (!home && how.sampleShare < 1.0f && chance(player, slot, r.x * gridSize + r.y) > how.sampleShare)
                    continue;
                float score;
                if (resupplying)
                    score = -supplyField->at(r.x, r.y);
                else if (isSupplyUnit(u))
                    score = scoreSupplier(r, needy, b.toNeedy, b.toArmy, threats);
                else
                    score = scoreFighter(view, r);
                score -= 0.01f * r.cost; // the same spot for less fuel
                scored.push_back({score, &r});
            }
            std::sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& c) { return a.score > c.score; });
        };
        weigh();
        // On its way to a supplier but unable to get any nearer, its way
        // barred by its own side in a lane: it goes on with the rest rather
        // than hold the lane shut, the supplier's way included.
        if (resupplying && !isSupplyUnit(u) && !scored.empty() && scored.front().cell->x == u.x &&
            scored.front().cell->y == u.y && supplyField->at(u.x, u.y) > 0.0f) {
            resupplying = false;
            weigh();
        }
        if (how.laneChecks > 0 && !resupplying && !isSupplyUnit(u) && !isIndirect(u) && !scored.empty()) {
            // The best few cells again, weighed more closely.
            const int n = std::min<int>(how.laneChecks, static_cast<int>(scored.size()));
            for (int i = 0; i < n; ++i)
                scored[i].score = scoreFighter(view, *scored[i].cell, Reckoning::Lanes) -
                                  0.01f * scored[i].cell->cost;
            std::sort(scored.begin(), scored.begin() + n,
                      [](const Scored& a, const Scored& c) { return a.score > c.score; });
        }
        const Reach* choice = scored.empty() ? nullptr : scored.front().cell;
        if (how.errs > 0.0f && scored.size() > 1 && chance(player, slot, 7) < how.errs)
            choice = scored[1 + static_cast<std::size_t>(chance(player, slot, 11) * float(std::min<std::size_t>(scored.size() - 1, 6)))].cell;
        // Holding, a fighting unit stays on its cell and only turns its front.
        if (b.plan == Plan::Hold && !resupplying && !isSupplyUnit(u) && !cells.empty())
            choice = &cells.front();
        if (how.coordinates && choice && !isSupplyUnit(u))
            planShot(b.planned, u, choice->x, choice->y, marks, mind().known);
        if (!choice || (choice->x == u.x && choice->y == u.y)) {
            if (how.faces && !isSupplyUnit(u) && faceTheEnemy(b, u, threats, goals)) {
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
                    outgunned = d <= enemyReach && d > unitReach(mine);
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

// What a target is worth a shell for: the guns it turns on us first, then
// its points. Easy goes by price alone, as a novice would.
float targetValue(const Contact& c, const Thinking& how)
{
    if (!how.focus)
        return unitValue(c.hull, c.turret);
    return markWorth(c.hull, c.turret) + 0.8f * gunPower(c.turret);
}

void buildFireTable(Brain& b, int player)
{
    observe(player);
    buildKnownMap(player, mind().known);
    const Thinking& how = thinkingOf(player);
    b.fireTable.clear();
    const auto targets = contacts(player);
    for (int s = 0; s < slotsPerPlayer; ++s) {
        const Unit& u = unitAt(player, s);
        if (!readyToFire(u))
            continue;
        const int weapon = weaponOf(u);
        for (const Contact& c : targets) {
            const float distance = orderDistance(c.x - u.x, c.y - u.y);
            TargetView view{c.hull, c.turret, c.heading, c.wear, c.turretAngle};
            for (int slot = 0; slot < 2; ++slot) {
                const int shell = u.shellType[slot];
                if (!salvoIn(u, slot) || !withinReach(weapon, shell, distance))
                    continue;
                const Forecast f = forecastShot(u, c.x, c.y, shell, mind().known);
                float share = killShare(weapon, shell, f, view, distance);
                // A lobbed shell that misses its mark may still find a
                // neighbour: artillery goes where the enemy stands together.
                if (weaponTypes[weapon].indirect)
                    share *= 1.0f + 0.5f * static_cast<float>(neighboursOf(c, targets));
                if (share > 0.0f)
                    b.fireTable.push_back({s, c.entry, slot, c.x, c.y, share, targetValue(c, how)});
            }
        }
    }
    b.tableStale = false;
}

// After shells have landed the shots already weighed still stand, but not
// those at targets now destroyed or out of sight; weighing every shot again
// would cost a big army more than the phase's worth of thinking.
void checkFireTable(Brain& b, int player)
{
    observe(player);
    buildKnownMap(player, mind().known);
    std::array<bool, unitTableSize> still{};
    for (const Contact& c : contacts(player))
        still[c.entry] = true;
    std::erase_if(b.fireTable, [&](const FireChoice& f) { return !still[f.entry]; });
    b.tableToCheck = false;
}

// How many of the shot's rounds struck, from the battle's own tally of the
// army's hits: Hard sets its reckoning of the damage done by it. Only this
// shot's rounds were in the air, since it waited for them to land.
void readTheReports(Brain& b, int player)
{
    if (b.watching < 0)
        return;
    const int hits = battle().armyTallies[player].hits - b.hitsAtShot;
    Sighting& s = memories()[player].seen[b.watching];
    // The guess made when the shot went is scaled by how many of its rounds
    // struck: a miss did nothing, a full salvo on target did what was reckoned.
    const float struck = std::min(2.0f, static_cast<float>(hits) / std::max(1.0f, b.expectedHits));
    s.wear = std::clamp(s.wear - b.guessed + b.guessed * struck, 0.0f, 0.8f);
    b.pending[b.watching] = 0.0f;
    b.watching = -1;
}

void decideAttack(Brain& b, int player)
{
    const Thinking& how = thinkingOf(player);
    readTheReports(b, player);
    if (b.tableStale)
        buildFireTable(b, player);
    else if (b.tableToCheck)
        checkFireTable(b, player);
    const FireChoice* best = nullptr;
    float bestScore = 0.02f;
    std::vector<const FireChoice*> fair;
    for (const FireChoice& f : b.fireTable) {
        const Unit& u = unitAt(player, f.slot);
        if (u.hasActed || !salvoIn(u, f.shellSlot))
            continue;
        const float left = std::max(0.0f, 1.0f - b.pending[f.entry]);
        // Finishing what others started is worth more than starting anew.
        const float focus = how.focus && b.pending[f.entry] > 0.0f && left > 0.0f ? 1.25f : 1.0f;
        const float score = f.value * std::min(f.share, left) * focus;
        if (score > 0.02f)
            fair.push_back(&f);
        if (score > bestScore) {
            bestScore = score;
            best = &f;
        }
    }
    if (best && how.errs > 0.0f && fair.size() > 1 && chance(player, best->slot, 13 + b.shots) < how.errs)
        best = fair[static_cast<std::size_t>(chance(player, best->slot, 17 + b.shots) * float(fair.size() - 1))];
    if (best) {
        const Unit& u = unitAt(player, best->slot);
        b.pending[best->entry] += best->share;
        Sighting& s = memories()[player].seen[best->entry];
        const float guess = std::min(0.8f, s.wear + best->share * 0.5f) - s.wear;
        s.wear += guess;
        b.acting = best->slot;
        b.lastFight = battle().roundNumber;
        ++b.shots;
        b.hand.altClick(u.x, u.y, best->tx, best->ty, u.shellSlot != best->shellSlot);
        if (how.readsReports || b.pending[best->entry] >= how.waitAt) {
            // See what the shells did before spending more on this target.
            b.hand.waitForProjectiles();
            b.tableToCheck = true;
            if (how.readsReports) {
                b.watching = best->entry;
                b.guessed = guess;
                b.hitsAtShot = battle().armyTallies[player].hits;
            } else {
                b.pending[best->entry] = 0.0f;
            }
        }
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
        b.tableToCheck = true;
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
                    if (!onMap(x, y) || mind().known.cell[x][y] != OwnUnit || (dx == 0 && dy == 0))
                        continue;
                    for (int t = 0; t < slotsPerPlayer; ++t) {
                        const Unit& o = unitAt(player, t);
                        if (t != s && ready(o) && o.x == x && o.y == y && needOf(o) > most) {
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
    b.tableToCheck = false;
    b.resupplied = false;
    b.watching = -1;
    b.shots = 0;
    b.thinking = 0;
    b.groundField.cost.clear();
    b.hoverField.cost.clear();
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

// Hard's plan for the movement phase about to start, from its believed
// battle, before the phase's own reckoning changes anything it would copy.
PlanChoice choosePlanFor(Brain& b, int player)
{
    PlanChoice choice;
    if (battle().phase == MovementPhase && thinkingOf(player).plans && !mind().playout) {
        observe(player);
        // With no enemy known the plans differ in nothing: they all march.
        if (!knownThreats(player, true).empty())
            choice = choosePlan(believedBattle(player), player);
    }
    if (!mind().playout)
        b.plan = choice.plan;
    return choice;
}

} // namespace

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

void preparePlayout(int player, Plan plan)
{
    ComputerLayer& m = mind();
    m.playout = true;
    for (int p = 0; p < playerCount; ++p)
        if (p != player) {
            m.brains[p] = Brain{};
            battle().computerLevels[p] = NormalLevel;
        }
    m.brains[player].plan = plan;
    // Every seat is the computer's: a turn passing to a person would save a file.
    battle().computerPlayers = (1u << playerCount) - 1u;
}

InputSnapshot computerTick()
{
    const int player = battle().currentPlayer;
    if (player < 0 || player >= playerCount)
        return InputSnapshot{};
    Brain& b = mind().brains[player];
    if (b.round != battle().roundNumber || b.phase != battle().phase) {
        if (b.phase >= 0) {
            mind().timing.lastPhase = b.thinking;
            mind().timing.worstPhase = std::max(mind().timing.worstPhase, b.thinking);
            mind().timing.totalPhases += b.thinking;
            ++mind().timing.phases;
        }
        const double t0 = cpuMicroseconds();
        const PlanChoice planned = choosePlanFor(b, player);
        startPhase(b, player);
        const double spent = cpuMicroseconds() - t0 + planned.thinking;
        b.thinking += spent;
        mind().timing.worstTick = std::max(mind().timing.worstTick, spent);
    }
    if (b.hand.idle()) {
        const double t0 = cpuMicroseconds();
        decide(b, player);
        const double spent = cpuMicroseconds() - t0;
        b.thinking += spent;
        mind().timing.worstTick = std::max(mind().timing.worstTick, spent);
    }
    return b.hand.next();
}

int actingUnit()
{
    if (battle().currentPlayer < 0 || battle().currentPlayer >= playerCount)
        return -1;
    return mind().brains[battle().currentPlayer].acting;
}

void resetComputer()
{
    for (Brain& b : mind().brains) {
        b.hand.clear();
        b.round = b.phase = -1;
        b.acting = -1;
        b.toMove.clear();
        b.fireTable.clear();
        b.firstContact = b.lastFight = -1;
        b.structure = 1e9f;
        b.watching = -1;
        b.lastMiddle = unreachable;
        b.plan = Plan::Own;
    }
    forgetEverything();
    mind().timing = ThinkingTime{};
}

namespace {
constexpr int32_t clockVersion = 1;
}

Bytes encodeBattleClock(uint32_t mask)
{
    ByteWriter w;
    w.int32(clockVersion);
    for (int p = 0; p < playerCount; ++p) {
        if (!(mask & (1u << p)))
            continue;
        const Brain& b = mind().brains[p];
        w.int32(p);
        w.int32(b.firstContact);
        w.int32(b.lastFight);
        w.float32(b.structure);
        w.float32(b.lastMiddle);
        std::vector<std::pair<int32_t, int32_t>> since;
        for (int e = 0; e < unitTableSize; ++e) {
            const Sighting& s = memories()[p].seen[e];
            if (s.round >= 0 && s.here >= 0 && s.here != s.round)
                since.push_back({e, s.here});
        }
        w.int32(static_cast<int32_t>(since.size()));
        for (auto [e, here] : since) {
            w.int32(e);
            w.int32(here);
        }
    }
    return w.data();
}

bool decodeBattleClock(const Bytes& data)
{
    struct Clock {
        int32_t firstContact, lastFight;
        float structure, lastMiddle;
        std::vector<std::pair<int32_t, int32_t>> since;
    };
    std::array<bool, playerCount> given{};
    std::array<Clock, playerCount> read{};
    ByteReader r(data);
    int32_t version = 0;
    if (!r.readInt32(version) || version != clockVersion)
        return false;
    while (r.remaining() > 0) {
        int32_t p = 0, count = 0;
        if (!r.readInt32(p) || p < 0 || p >= playerCount || given[p])
            return false;
        Clock& c = read[p];
        if (!r.readInt32(c.firstContact) || !r.readInt32(c.lastFight) || !r.readFloat(c.structure) ||
            !r.readFloat(c.lastMiddle) || !r.readInt32(count))
            return false;
        // Rounds are counted from 0; -1 is "not yet". The strength is a sum of
        // structure shares, the line's middle a cost; both may be the
        // "nothing yet" mark the computer starts from.
        if (c.firstContact < -1 || c.lastFight < -1 || !std::isfinite(c.structure) || c.structure < 0.0f ||
            c.structure > 1e9f || !std::isfinite(c.lastMiddle) || c.lastMiddle < 0.0f || c.lastMiddle > unreachable ||
            count < 0 || count > unitTableSize || r.remaining() < static_cast<std::size_t>(count) * 8)
            return false;
        for (int32_t i = 0; i < count; ++i) {
            int32_t e = 0, here = 0;
            if (!r.readInt32(e) || !r.readInt32(here) || e < 0 || e >= unitTableSize || e % playerCount == p)
                return false;
            const Sighting& s = memories()[p].seen[e];
            // Only a sighting the memory holds, and only since a round no
            // later than it was last seen.
            if (s.round < 0 || here < 0 || here > s.round)
                return false;
            c.since.push_back({e, here});
        }
        given[p] = true;
    }
    for (int p = 0; p < playerCount; ++p) {
        if (!given[p])
            continue;
        Brain& b = mind().brains[p];
        b.firstContact = read[p].firstContact;
        b.lastFight = read[p].lastFight;
        b.structure = read[p].structure;
        b.lastMiddle = read[p].lastMiddle;
        for (auto [e, here] : read[p].since)
            memories()[p].seen[e].here = here;
    }
    return true;
}

ThinkingTime thinkingTime() { return mind().timing; }

void resetThinkingTime() { mind().timing = ThinkingTime{}; }

void setLevel(int player, ComputerLevel level)
{
    if (player >= 0 && player < playerCount && level >= EasyLevel && level <= HardLevel)
        battle().computerLevels[player] = level;
}

ComputerLevel levelOf(int player)
{
    if (player < 0 || player >= playerCount)
        return NormalLevel;
    const int32_t l = battle().computerLevels[player];
    return l >= EasyLevel && l <= HardLevel ? static_cast<ComputerLevel>(l) : NormalLevel;
}

} // namespace vxm::computer
