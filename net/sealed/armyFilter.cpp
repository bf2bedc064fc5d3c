/*
 * Builds one army's view of a battle, tick by tick. readTick gathers once per tick what every
 * army's view shares: terrain, smoke, the cells shells are over, and each placed unit's sight
 * inputs. Where the map size, turn and round are unchanged, it reuses the previous tick's facts.
 * ArmyFilter::view then fills, in turn, the public fields, the army's own units and choices, enemy
 * contacts under view-local ids, the smoke the army may know, and the shells and sounds within its
 * reach. A filter carries sequence, ids, known smoke, the last view's shells and cached sight from
 * each view into the next, so each call builds on the one before.
 */
#include "net/sealed/armyFilter.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <tuple>

#include "battle/data/catalogue.h"
#include "battle/simulation/visibility.h"

namespace vxm::sealed {

namespace {

// Copies only what the window draws of an enemy. A wreck returns early with its hull type alone,
// so its turret angle and its moving and identified flags stay at their defaults. A live unit's
// types stay unknownType unless it is identified.
Contact contactOf(const Unit& u, int player, bool sees, bool identifies)
{
    Contact c;
    c.player = player;
    c.x = u.x;
    c.y = u.y;
    c.heading = u.heading;
    c.stepProgress = u.stepProgress;
    c.destroyed = u.destroyed;
    c.seen = sees;
    if (u.destroyed) {
        // Every wreck is drawn, as its hull without a turret.
        c.hullType = u.hullType;
        return c;
    }
    c.turretAngle = u.turretAngle;
    c.moving = u.moving;
    c.identified = identifies;
    if (identifies) {
        c.hullType = u.hullType;
        c.turretType = u.turretType;
    }
    return c;
}

// For example, 3.7 gives 3 and -0.5 gives -1, and NaN or infinity also give -1. No smoke cell has
// a negative index, so none of these can match one.
int cellOf(float v) { return std::isfinite(v) ? static_cast<int>(std::floor(v)) : -1; }

} // namespace

namespace {

Terrain readTerrain(const Battle& b, int width, int height)
{
    // Laid out as x * height + y, the layout the Terrain type describes, and shared so every view
    // can hold the same copy.
    auto terrain = std::make_shared<std::vector<int32_t>>(std::size_t(width) * height);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            (*terrain)[std::size_t(x) * height + y] = b.grid[x][y].terrain;
    return terrain;
}

std::vector<SmokeCell> readSmoke(const Battle& b, int width, int height)
{
    std::vector<SmokeCell> smoke;
    // Scanning x outer and y inner yields cells already sorted by (x, y), the order fillSmoke and
    // updateSmoke depend on.
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if (b.grid[x][y].smoke)
                smoke.push_back({x, y, b.grid[x][y].smokeUntil});
    return smoke;
}

// The cells a burst could lay smoke on: where each shell is, held to the map
// as the rules hold it.
std::vector<std::pair<int32_t, int32_t>> readShellCells(const Battle& b, int width, int height)
{
    std::vector<std::pair<int32_t, int32_t>> cells;
    for (const std::vector<Projectile>* list : {&b.projectiles, &b.spawnedProjectiles})
        for (const Projectile& p : *list) {
            // Non-finite positions go to 0 and the rest are clamped to the last column or row; for
            // example, x = 12.6 on a 10-wide map becomes 9.0, which is cell 9.
            const float x = std::isfinite(p.x) ? std::clamp(p.x, 0.0f, float(std::max(width - 1, 0))) : 0.0f;
            const float y = std::isfinite(p.y) ? std::clamp(p.y, 0.0f, float(std::max(height - 1, 0))) : 0.0f;
            cells.emplace_back(static_cast<int32_t>(x), static_cast<int32_t>(y));
        }
    // Sorted and unique so that set_union and binary_search in updateSmoke can work on it.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    return cells;
}

// The smoke of the tick before, read again where a shell was then or is now.
std::vector<SmokeCell> updateSmoke(const Battle& b, const TickFacts& previous, const TickFacts& facts)
{
    std::vector<std::pair<int32_t, int32_t>> cells;
    // Within a turn, only cells under a shell in either tick are read again. Smoke elsewhere is
    // carried over unread, and a cleared cell drops out because its old record is skipped and the
    // grid now shows none there.
    std::set_union(previous.shellCells.begin(), previous.shellCells.end(), facts.shellCells.begin(),
                   facts.shellCells.end(), std::back_inserter(cells));
    std::vector<SmokeCell> smoke;
    for (const SmokeCell& s : previous.smoke)
        if (!std::binary_search(cells.begin(), cells.end(), std::pair{s.x, s.y}))
            smoke.push_back(s);
    for (auto [x, y] : cells)
        if (b.grid[x][y].smoke)
            smoke.push_back({x, y, b.grid[x][y].smokeUntil});
    // The carried cells and the reread cells are disjoint, so sorting by cell gives each cell
    // once, in readSmoke's order.
    std::sort(smoke.begin(), smoke.end(),
              [](const SmokeCell& a, const SmokeCell& c) { return std::tie(a.x, a.y) < std::tie(c.x, c.y); });
    return smoke;
}

std::array<int32_t, playerCount> readSlotsInUse(const Battle& b)
{
    std::array<int32_t, playerCount> inUse{};
    // Entries ascend, so the last present entry wins: each player's count is one past its highest
    // present slot. For example, a highest present slot of 3 gives 4, and a player with none keeps
    // 0.
    for (int e = 0; e < unitTableSize; ++e)
        if (b.units[e].present)
            inUse[e % playerCount] = e / playerCount + 1;
    return inUse;
}

} // namespace

TickFacts readTick(const Battle& b, std::vector<SoundHeard> sounds, const TickFacts* previous)
{
    TickFacts facts;
    facts.mapWidth = std::clamp(b.mapWidth, 0, gridSize);
    facts.mapHeight = std::clamp(b.mapHeight, 0, gridSize);
    facts.turnsPassed = b.turnsPassed;
    facts.roundNumber = b.roundNumber;
    // A default TickFacts has no terrain, so a filter's first view reads everything. After that,
    // terrain and slot counts are reused while the map size holds.
    const bool sameMap = previous && previous->terrain && previous->mapWidth == facts.mapWidth &&
                         previous->mapHeight == facts.mapHeight;
    facts.terrain = sameMap ? previous->terrain : readTerrain(b, facts.mapWidth, facts.mapHeight);
    facts.slotsInUse = sameMap ? previous->slotsInUse : readSlotsInUse(b);
    facts.shellCells = readShellCells(b, facts.mapWidth, facts.mapHeight);
    const bool sameTurn =
        sameMap && previous->turnsPassed == facts.turnsPassed && previous->roundNumber == facts.roundNumber;
    // A new turn or round may clear smoke anywhere, so the whole grid is read again.
    facts.smoke = sameTurn ? updateSmoke(b, *previous, facts) : readSmoke(b, facts.mapWidth, facts.mapHeight);
    // Slot outer and player inner visits entries in ascending order. An unchanged battle therefore
    // yields an equal sight vector, which lets takeSight skip its work. Unplaced units are left
    // out.
    for (int slot = 0; slot < slotsPerPlayer; ++slot)
        for (int p = 0; p < playerCount; ++p) {
            const Unit& u = b.units[slot * playerCount + p];
            if (slot < facts.slotsInUse[p] && u.present && u.placed)
                facts.sight.push_back(
                    {slot * playerCount + p, u.x, u.y, u.heading, u.hullType, u.turretType, u.turretAngle, u.destroyed});
        }
    facts.sounds = std::move(sounds);
    return facts;
}

ArmyFilter::ArmyFilter(int army) : army_(army) {}

ArmyView ArmyFilter::view(Battle& b, const std::vector<SoundHeard>& sounds)
{
    // The filter's own last facts are passed for reuse; readTick reads them before the assignment
    // replaces them.
    facts_ = readTick(b, sounds, &facts_);
    return view(b, facts_);
}

ArmyView ArmyFilter::view(Battle& b, const TickFacts& facts)
{
    ArmyView v;
    // Pre-incremented so the first view is 1, which fillSmoke uses to recognise the first view.
    v.sequence = ++sequence_;
    v.army = army_;
    fillPublic(b, facts, v);
    fillOwn(b, facts, v);
    fillContacts(b, facts, v);
    fillSmoke(b, facts.smoke, v);
    fillShellsAndSounds(b, facts.sounds, v);
    // Stored only once the view is complete, so the next view's fillSmoke checks bursts against
    // the shells this view showed.
    lastShells_ = v.shells;
    return v;
}

void ArmyFilter::fillPublic(const Battle& b, const TickFacts& facts, ArmyView& v) const
{
    v.mapWidth = std::clamp(b.mapWidth, 0, gridSize);
    v.mapHeight = std::clamp(b.mapHeight, 0, gridSize);
    v.terrain = facts.terrain;
    for (int p = 0; p < playerCount; ++p)
        v.armyNames[p] = b.armyNames[p].str();
    v.lastPlayer = b.lastPlayer;
    v.currentPlayer = b.currentPlayer;
    v.roundNumber = b.roundNumber;
    v.phase = b.phase;
    v.computerPlayers = b.computerPlayers;
    v.defeatsAnnounced = b.defeatsAnnounced;
    v.turnsPassed = b.turnsPassed;
    v.messageTicks = b.messageTicks;
}

void ArmyFilter::fillOwn(const Battle& b, const TickFacts& facts, ArmyView& v)
{
    // Runs on every view, whoever's turn it is, so messagesAfter_ holds the message clock at the
    // first view after the turn changed.
    if (b.turnsPassed != turnsSeen_) {
        turnsSeen_ = b.turnsPassed;
        messagesAfter_ = b.messageTicks;
    }
    if (army_ == b.currentPlayer) {
        v.selectedUnit = b.selectedUnit;
        v.moveTargetX = b.moveTargetX;
        v.moveTargetY = b.moveTargetY;
        for (const Message& m : b.messageLine)
            if (m.expiry - messageLifeTicks > messagesAfter_)
                v.messages.push_back(m);
    }
    for (int d = 0; d < hotkeyCount; ++d)
        v.hotkeys[d] = b.hotkeys[d][army_];
    v.tally = b.armyTallies[army_];
    // Own units need only be present, not placed, and each one carries the whole Unit.
    for (int slot = 0; slot < facts.slotsInUse[army_]; ++slot) {
        const Unit& u = b.units[slot * playerCount + army_];
        if (u.present)
            v.ownUnits.push_back({slot, u});
    }
}

// In its own turn the army sees what the battle's flags say; in another's,
// what its units see now, worked out again only when sight's inputs changed.
void ArmyFilter::takeSight(Battle& b, const TickFacts& facts)
{
    // Flags are copied only for entries in facts.sight, the only ones fillContacts reads. Clearing
    // sightKept_ forces a fresh computation at the next view outside this army's turn.
    if (army_ == b.currentPlayer) {
        for (const SightInput& s : facts.sight) {
            sees_[s.entry] = b.units[s.entry].visible;
            identifies_[s.entry] = b.units[s.entry].identified;
        }
        sightKept_ = false;
        return;
    }
    if (sightKept_ && facts.sight == sightFrom_ && facts.smoke == sightSmoke_)
        return;
    BattleScope scope(b);
    sightOf(army_, sees_.data(), identifies_.data());
    sightFrom_ = facts.sight;
    sightSmoke_ = facts.smoke;
    sightKept_ = true;
}

void ArmyFilter::fillContacts(Battle& b, const TickFacts& facts, ArmyView& v)
{
    takeSight(b, facts);
    std::unordered_map<int, uint32_t> kept;
    std::vector<std::pair<int, Contact>> fresh; // entries first shown now
    for (const SightInput& s : facts.sight) {
        const int e = s.entry, player = e % playerCount;
        const Unit& u = b.units[e];
        // Own units never become contacts. A live enemy out of sight is skipped, but a wreck
        // always shows, with seen telling whether it is in sight now.
        if (player == army_ || (!u.destroyed && !sees_[e]))
            continue;
        Contact c = contactOf(u, player, sees_[e], identifies_[e]);
        // A unit in the previous view keeps its id. Rebuilding ids_ from kept drops every unit not
        // shown now, so a unit seen again later is numbered afresh.
        if (auto known = ids_.find(e); known != ids_.end()) {
            c.id = known->second;
            kept[e] = c.id;
            v.contacts.push_back(c);
        } else {
            fresh.emplace_back(e, c);
        }
    }
    // Ids follow the cells, which the army sees anyway, not the slots.
    std::sort(fresh.begin(), fresh.end(),
              [](const auto& a, const auto& b) { return std::tie(a.second.x, a.second.y) < std::tie(b.second.x, b.second.y); });
    // Numbered in cell order; nextId_ only grows, so an id is not handed out twice.
    for (auto& [e, c] : fresh) {
        c.id = nextId_++;
        kept[e] = c.id;
        v.contacts.push_back(c);
    }
    ids_ = std::move(kept);
    std::sort(v.contacts.begin(), v.contacts.end(), [](const Contact& a, const Contact& b) { return a.id < b.id; });
}

bool ArmyFilter::sawBurstAt(int x, int y) const
{
    // Compares each shell's floored position with the cell; lastShells_ still holds the previous
    // view's shells here.
    return std::any_of(lastShells_.begin(), lastShells_.end(),
                       [&](const ShownShell& s) { return cellOf(s.x) == x && cellOf(s.y) == y; });
}

void ArmyFilter::fillSmoke(const Battle& b, const std::vector<SmokeCell>& battleSmoke, ArmyView& v)
{
    const bool own = army_ == b.currentPlayer;
    auto byCell = [](const SmokeCell& a, const SmokeCell& c) { return std::tie(a.x, a.y) < std::tie(c.x, c.y); };
    auto whole = [](const SmokeCell& a, const SmokeCell& c) {
        return std::tie(a.x, a.y, a.until) < std::tie(c.x, c.y, c.until);
    };
    std::vector<SmokeCell> known;
    for (const SmokeCell& s : battleSmoke) {
        // knownSmoke_ is sorted by cell with one record a cell, so lower_bound finds the army's
        // record of this cell, if it has one.
        const auto before = std::lower_bound(knownSmoke_.begin(), knownSmoke_.end(), s, byCell);
        const bool knewIt = before != knownSmoke_.end() && before->x == s.x && before->y == s.y;
        // Laid since the last view; smoke the filter found when it began is
        // no one's to know.
        const bool fresh = sequence_ > 1 && !std::binary_search(lastBattleSmoke_.begin(), lastBattleSmoke_.end(), s, whole);
        // An unchanged cloud the army knew stays known. New smoke is learnt if it was laid in the
        // army's own turn or where it saw a shell last view. Smoke relaid unseen keeps the old
        // record until that record's round passes: at round 7, a record until 6 is dropped.
        if (knewIt && before->until == s.until)
            known.push_back(s);
        else if (fresh && (own || sawBurstAt(s.x, s.y)))
            known.push_back(s);
        else if (knewIt && before->until >= b.roundNumber)
            known.push_back(*before); // laid again unseen: the army still counts on the old cloud
    }
    // Cells gone from the battle never enter known, so cleared smoke is forgotten.
    lastBattleSmoke_ = battleSmoke;
    knownSmoke_ = known;
    v.smoke = std::move(known);
}

void ArmyFilter::fillShellsAndSounds(Battle& b, const std::vector<SoundHeard>& sounds, ArmyView& v) const
{
    const bool own = army_ == b.currentPlayer;
    BattleScope scope(b);
    // Only b.projectiles with a valid shell type are shown, not spawnedProjectiles. Outside its
    // own turn the army sees only those that closeSightCovers places within its close sight.
    for (const Projectile& p : b.projectiles)
        if (validShell(p.shell) && (own || closeSightCovers(army_, p.x, p.y)))
            v.shells.push_back({p.x, p.height, p.y, p.shell, p.burstScale});
    for (const SoundHeard& s : sounds)
        if (own || closeSightCovers(army_, s.x, s.y))
            v.sounds.push_back(s);
}

} // namespace vxm::sealed
