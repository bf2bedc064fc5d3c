#include "net/sealed/armyFilter.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "battle/data/catalogue.h"
#include "battle/simulation/visibility.h"

namespace vxm::sealed {

namespace {

// What the army sees of each unit-table entry, as the window would show it.
struct Sight {
    bool sees[unitTableSize];
    bool identifies[unitTableSize];
};

void takeSight(Battle& b, int army, Sight& sight)
{
    if (army == b.currentPlayer) {
        for (int e = 0; e < unitTableSize; ++e) {
            sight.sees[e] = b.units[e].visible;
            sight.identifies[e] = b.units[e].identified;
        }
        return;
    }
    BattleScope scope(b);
    sightOf(army, sight.sees, sight.identifies);
}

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

int cellOf(float v) { return std::isfinite(v) ? static_cast<int>(std::floor(v)) : -1; }

} // namespace

ArmyFilter::ArmyFilter(int army) : army_(army) {}

ArmyView ArmyFilter::view(Battle& b, const std::vector<SoundHeard>& sounds)
{
    ArmyView v;
    v.sequence = ++sequence_;
    v.army = army_;
    fillPublic(b, v);
    fillOwn(b, v);
    fillContacts(b, v);
    fillSmoke(b, v);
    fillShellsAndSounds(b, sounds, v);
    lastShells_ = v.shells;
    return v;
}

void ArmyFilter::fillPublic(const Battle& b, ArmyView& v) const
{
    v.mapWidth = std::clamp(b.mapWidth, 0, gridSize);
    v.mapHeight = std::clamp(b.mapHeight, 0, gridSize);
    v.terrain.resize(std::size_t(v.mapWidth) * v.mapHeight);
    for (int x = 0; x < v.mapWidth; ++x)
        for (int y = 0; y < v.mapHeight; ++y)
            v.terrain[std::size_t(x) * v.mapHeight + y] = b.grid[x][y].terrain;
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

void ArmyFilter::fillOwn(const Battle& b, ArmyView& v) const
{
    const bool moving = army_ == b.currentPlayer;
    if (moving) {
        v.selectedUnit = b.selectedUnit;
        v.moveTargetX = b.moveTargetX;
        v.moveTargetY = b.moveTargetY;
        v.messages = b.messageLine;
    }
    for (int d = 0; d < hotkeyCount; ++d)
        v.hotkeys[d] = b.hotkeys[d][army_];
    v.tally = b.armyTallies[army_];
    for (int slot = 0; slot < slotsPerPlayer; ++slot) {
        const Unit& u = b.units[slot * playerCount + army_];
        if (u.present)
            v.ownUnits.push_back({slot, u});
    }
}

void ArmyFilter::fillContacts(Battle& b, ArmyView& v)
{
    thread_local Sight sight;
    takeSight(b, army_, sight);
    std::unordered_map<int, uint32_t> kept;
    std::vector<std::pair<int, Contact>> fresh; // entries first shown now
    for (int e = 0; e < unitTableSize; ++e) {
        const int player = e % playerCount;
        const Unit& u = b.units[e];
        if (player == army_ || !u.present || !u.placed || (!u.destroyed && !sight.sees[e]))
            continue;
        Contact c = contactOf(u, player, sight.sees[e], sight.identifies[e]);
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
    return std::any_of(lastShells_.begin(), lastShells_.end(),
                       [&](const ShownShell& s) { return cellOf(s.x) == x && cellOf(s.y) == y; });
}

void ArmyFilter::fillSmoke(const Battle& b, ArmyView& v)
{
    const bool own = army_ == b.currentPlayer;
    auto byCell = [](const SmokeCell& a, const SmokeCell& c) { return std::tie(a.x, a.y) < std::tie(c.x, c.y); };
    auto whole = [](const SmokeCell& a, const SmokeCell& c) {
        return std::tie(a.x, a.y, a.until) < std::tie(c.x, c.y, c.until);
    };
    std::vector<SmokeCell> now, known;
    for (int x = 0; x < v.mapWidth; ++x)
        for (int y = 0; y < v.mapHeight; ++y)
            if (b.grid[x][y].smoke)
                now.push_back({x, y, b.grid[x][y].smokeUntil});
    for (const SmokeCell& s : now) {
        const auto before = std::lower_bound(knownSmoke_.begin(), knownSmoke_.end(), s, byCell);
        const bool knewIt = before != knownSmoke_.end() && before->x == s.x && before->y == s.y;
        // Laid since the last view; smoke the filter found when it began is
        // no one's to know.
        const bool fresh = sequence_ > 1 && !std::binary_search(lastBattleSmoke_.begin(), lastBattleSmoke_.end(), s, whole);
        if (knewIt && before->until == s.until)
            known.push_back(s);
        else if (fresh && (own || sawBurstAt(s.x, s.y)))
            known.push_back(s);
        else if (knewIt && before->until >= b.roundNumber)
            known.push_back(*before); // laid again unseen: the army still counts on the old cloud
    }
    lastBattleSmoke_ = std::move(now);
    knownSmoke_ = known;
    v.smoke = std::move(known);
}

void ArmyFilter::fillShellsAndSounds(Battle& b, const std::vector<SoundHeard>& sounds, ArmyView& v) const
{
    const bool own = army_ == b.currentPlayer;
    BattleScope scope(b);
    for (const Projectile& p : b.projectiles)
        if (validShell(p.shell) && (own || closeSightCovers(army_, p.x, p.y)))
            v.shells.push_back({p.x, p.height, p.y, p.shell, p.burstScale});
    for (const SoundHeard& s : sounds)
        if (own || closeSightCovers(army_, s.x, s.y))
            v.sounds.push_back(s);
}

} // namespace vxm::sealed
