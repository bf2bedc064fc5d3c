/*
 * Turns a decoded army view into the battle state that draws it, either in a Battle it owns or in
 * one passed in. apply runs five steps in order: map, counters, units, cells, effects. Cells come
 * after units because they mark grid cells from the entries the units step just filled. Between
 * calls it remembers the unit entries it filled, the cells it marked and each contact's slot, so
 * the next apply clears only those and a contact keeps its slot while in sight. Unit entries are
 * indexed slot * playerCount + player.
 */
#include "net/sealed/viewedBattle.h"

#include <algorithm>
#include <array>

namespace vxm::sealed {

namespace {

// What an enemy unit not yet identified is drawn with: only as a contact.
constexpr int32_t placeholderHull = 0;
constexpr int32_t placeholderTurret = 0;

// Builds a drawable enemy unit from a contact. Unknown types get the placeholders, the unit is
// always placed and present, and both shell types are -1.
Unit unitOf(const Contact& c)
{
    Unit u{};
    u.hullType = c.hullType == unknownType ? placeholderHull : c.hullType;
    u.turretType = c.turretType == unknownType ? placeholderTurret : c.turretType;
    u.x = c.x;
    u.y = c.y;
    u.heading = c.heading;
    u.turretAngle = c.turretAngle;
    u.stepProgress = c.stepProgress;
    u.moving = c.moving;
    u.destroyed = c.destroyed;
    u.placed = true;
    u.present = true;
    u.visible = c.seen;
    u.identified = c.identified;
    u.shellType[0] = u.shellType[1] = -1;
    return u;
}

} // namespace

// The owning constructor makes a fresh Battle; either way, every grid cell starts with terrain 0,
// no unit and no smoke.
ViewedBattle::ViewedBattle() : own_(std::make_unique<Battle>()), battle_(own_.get()) { emptyCells(); }

ViewedBattle::ViewedBattle(Battle& into) : battle_(&into) { emptyCells(); }

void ViewedBattle::emptyCells()
{
    for (auto& column : battle_->grid)
        for (MapCell& cell : column)
            cell = MapCell{0, -1, -1, false, 0};
}

void ViewedBattle::apply(const ArmyView& view)
{
    applyMap(view);
    applyCounters(view);
    applyUnits(view);
    applyCells(view);
    applyEffects(view);
}

// Rebuilds grid terrain only when the size or terrain differs from the last applied view. Terrain
// is stored column by column, so cell (x, y) is entry x * mapHeight + y, and cells beyond the map
// get 0.
void ViewedBattle::applyMap(const ArmyView& view)
{
    Battle& b = *battle_;
    if (view.mapWidth == b.mapWidth && view.mapHeight == b.mapHeight && sameTerrain(view.terrain, terrain_))
        return;
    b.mapWidth = view.mapWidth;
    b.mapHeight = view.mapHeight;
    for (int x = 0; x < gridSize; ++x)
        for (int y = 0; y < gridSize; ++y)
            b.grid[x][y].terrain =
                x < view.mapWidth && y < view.mapHeight ? (*view.terrain)[std::size_t(x) * view.mapHeight + y] : 0;
    // Kept so the next call can compare without rebuilding.
    terrain_ = view.terrain;
}

void ViewedBattle::applyCounters(const ArmyView& view)
{
    Battle& b = *battle_;
    for (int p = 0; p < playerCount; ++p)
        b.armyNames[p] = view.armyNames[p];
    b.lastPlayer = view.lastPlayer;
    b.currentPlayer = view.currentPlayer;
    b.roundNumber = view.roundNumber;
    b.phase = view.phase;
    b.computerPlayers = view.computerPlayers;
    b.defeatsAnnounced = view.defeatsAnnounced;
    b.turnsPassed = view.turnsPassed;
    b.selectedUnit = view.selectedUnit;
    b.moveTargetX = view.moveTargetX;
    b.moveTargetY = view.moveTargetY;
    // The view holds only its own army's hotkeys and tally, so every other army gets -1 hotkeys
    // and an empty tally.
    for (int d = 0; d < hotkeyCount; ++d)
        for (int p = 0; p < playerCount; ++p)
            b.hotkeys[d][p] = p == view.army ? view.hotkeys[d] : -1;
    for (int p = 0; p < playerCount; ++p)
        b.armyTallies[p] = p == view.army ? view.tally : ArmyTally{};
    b.messageLine = view.messages;
    b.messageTicks = view.messageTicks;
}

void ViewedBattle::applyUnits(const ArmyView& view)
{
    Battle& b = *battle_;
    // Clears only the entries the last apply filled. Own units then go to slot * playerCount +
    // army; for example, were playerCount 4, slot 2 of army 1 would be entry 9.
    for (int e : filled_)
        b.units[e] = Unit{};
    filled_.clear();
    for (const OwnUnit& o : view.ownUnits) {
        b.units[o.slot * playerCount + view.army] = o.unit;
        filled_.push_back(o.slot * playerCount + view.army);
    }
    placeContacts(view);
}

void ViewedBattle::placeContacts(const ArmyView& view)
{
    // Contacts gone from sight give their slots back; those still in sight
    // keep theirs, and the new ones take the lowest free slot of their player.
    std::map<uint32_t, Held> kept;
    std::array<std::array<bool, slotsPerPlayer>, playerCount> taken{};
    for (const Contact& c : view.contacts)
        if (auto h = held_.find(c.id); h != held_.end() && h->second.player == c.player) {
            kept[c.id] = h->second;
            taken[c.player][h->second.slot] = true;
        }
    for (const Contact& c : view.contacts) {
        auto h = kept.find(c.id);
        if (h == kept.end()) {
            auto& free = taken[c.player];
            // Takes the lowest free slot, after every kept contact has claimed its own.
            const auto slot = std::find(free.begin(), free.end(), false);
            if (slot == free.end())
                continue; // more contacts of one player than it has slots: a checked view never holds them
            *slot = true;
            h = kept.emplace(c.id, Held{c.player, static_cast<int32_t>(slot - free.begin())}).first;
        }
        battle_->units[h->second.slot * playerCount + c.player] = unitOf(c);
        filled_.push_back(h->second.slot * playerCount + c.player);
    }
    // Contacts missing from this view drop out, which frees their slots.
    held_ = std::move(kept);
}

void ViewedBattle::applyCells(const ArmyView& view)
{
    Battle& b = *battle_;
    // Marked cells go back to terrain only, with no unit or smoke.
    for (auto [x, y] : marked_)
        b.grid[x][y] = MapCell{b.grid[x][y].terrain, -1, -1, false, 0};
    marked_.clear();
    for (int e : filled_) {
        const Unit& u = b.units[e];
        // Absent or unplaced units hold no cell.
        if (!u.present || !u.placed)
            continue;
        b.grid[u.x][u.y].unitSlot = e / playerCount;
        b.grid[u.x][u.y].unitPlayer = e % playerCount;
        marked_.emplace_back(u.x, u.y);
    }
    for (const SmokeCell& s : view.smoke) {
        b.grid[s.x][s.y].smoke = true;
        b.grid[s.x][s.y].smokeUntil = s.until;
        marked_.emplace_back(s.x, s.y);
    }
}

void ViewedBattle::applyEffects(const ArmyView& view)
{
    Battle& b = *battle_;
    // Shells are replaced on each apply, and the spawned list is emptied too.
    b.projectiles.clear();
    b.spawnedProjectiles.clear();
    for (const ShownShell& s : view.shells) {
        Projectile p{};
        p.x = s.x;
        p.height = s.height;
        p.y = s.y;
        p.shell = s.shell;
        p.burstScale = s.burstScale;
        b.projectiles.push_back(p);
    }
}

// Returns -1 when the contact was not held by the last apply.
int ViewedBattle::slotOf(uint32_t contactId) const
{
    auto h = held_.find(contactId);
    return h == held_.end() ? -1 : h->second.slot;
}

} // namespace vxm::sealed
