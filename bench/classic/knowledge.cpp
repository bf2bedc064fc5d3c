/*
 * Keeps, for each player and each thread, a memory of enemy units and turns it into what the
 * computer plans with. observe records every enemy visible now, then marks remembered units as
 * moved on when one of the player's own units looks at their cell from close by and sees nothing
 * there. contacts filters that memory into enemies worth targeting, and buildKnownMap lays own
 * units and known enemies on an obstacle grid. Both read the memory that observe last wrote, and
 * forgetEverything clears it for a new battle.
 */
#include "knowledge.h"

#include <cmath>
#include <cstdlib>

#include "battle/data/catalogue.h"
#include "battle/simulation/visibility.h"

namespace vxm::classic {

// Unit table index e belongs to player e % playerCount; this mapping is used throughout.
thread_local std::array<Memory, playerCount> memories;

namespace {

bool canNeverMove(int hull) { return validHull(hull) && hullTypes[hull].moveAllowance == 0; }

} // namespace

void forgetEverything()
{
    for (Memory& m : memories)
        m.seen.fill(Sighting{});
}

namespace {

// A unit remembered where one of ours now looks from close by, across open
// ground, and does not see it, has moved on.
void markMovedOn(int player, Memory& m)
{
    for (int e = 0; e < unitTableSize; ++e) {
        Sighting& s = m.seen[e];
        // Units seen in this round are skipped, since observe has just recorded them as visible.
        if (e % playerCount == player || s.round < 0 || s.destroyed || s.gone || s.round == battle().roundNumber)
            continue;
        for (int slot = 0; slot < slotsPerPlayer; ++slot) {
            const Unit& o = unitAt(player, slot);
            if (!o.present || !o.placed || o.destroyed || !validHull(o.hullType))
                continue;
            // With a close sight range of 4, close is 3: offset (2,2) has a squared distance of 8
            // and passes, while (3,1) has 10 and is skipped.
            const int close = hullTypes[o.hullType].closeSightRange - 1;
            if (std::abs(o.x - s.x) > close || std::abs(o.y - s.y) > close ||
                (o.x - s.x) * (o.x - s.x) + (o.y - s.y) * (o.y - s.y) > close * close)
                continue;
            // A single own unit with a clear line from cell centre to cell centre is enough to
            // mark the sighting gone.
            if (hasLineOfSight(o.x + 0.5f, o.y + 0.5f, s.x + 0.5f, s.y + 0.5f)) {
                s.gone = true;
                break;
            }
        }
    }
}

} // namespace

void observe(int player)
{
    Memory& m = memories[player];
    for (int e = 0; e < unitTableSize; ++e) {
        const Unit& u = battle().units[e];
        if (e % playerCount == player || !u.present || !u.placed || !u.visible)
            continue;
        Sighting& s = m.seen[e];
        s.round = battle().roundNumber;
        s.x = u.x;
        s.y = u.y;
        s.destroyed = u.destroyed;
        s.gone = false;
        // An identification, once made, stays even if later sightings come without one.
        if (u.identified) {
            s.identified = true;
            s.heading = u.heading;
            s.hull = u.hullType;
            s.turret = u.turretType;
        }
    }
    markMovedOn(player, m);
}

std::vector<Contact> contacts(int player)
{
    std::vector<Contact> out;
    const Memory& m = memories[player];
    for (int e = 0; e < unitTableSize; ++e) {
        const int owner = e % playerCount;
        if (owner == player)
            continue;
        const Sighting& s = m.seen[e];
        if (s.round < 0 || s.destroyed)
            continue;
        const Unit& u = battle().units[e];
        // The flags are this player's own only in its turn; a contact is never
        // asked for at another time.
        const bool now = u.present && u.placed && u.visible && !u.destroyed;
        // An enemy out of view is still reported if it is identified as a hull that cannot move,
        // because its remembered cell stays right.
        if (!now && !(s.identified && canNeverMove(s.hull)))
            continue;
        out.push_back({e, owner, s.x, s.y, s.heading, s.identified ? s.hull : -1, s.identified ? s.turret : -1, now,
                       s.wear});
    }
    return out;
}

void buildKnownMap(int player, KnownMap& out)
{
    // Own units are marked first, so a remembered enemy on an occupied cell is skipped; among
    // enemies, the first one in table order takes a shared cell.
    for (auto& column : out.cell)
        column.fill(Free);
    for (int e = 0; e < unitTableSize; ++e) {
        const Unit& u = battle().units[e];
        if (!u.present || !u.placed || !onMap(u.x, u.y))
            continue;
        if (e % playerCount == player)
            out.cell[u.x][u.y] = u.destroyed ? OwnWreck : OwnUnit;
    }
    const Memory& m = memories[player];
    for (int e = 0; e < unitTableSize; ++e) {
        const Sighting& s = m.seen[e];
        if (s.round < 0 || e % playerCount == player || !onMap(s.x, s.y) || out.cell[s.x][s.y] != Free)
            continue;
        const Unit& u = battle().units[e];
        // Wrecks stay where they were seen; a unit counts only where it is
        // seen now, a remembered position is no obstacle.
        if (s.destroyed)
            out.cell[s.x][s.y] = EnemyWreck;
        else if (u.present && u.placed && u.visible)
            out.cell[s.x][s.y] = EnemyUnit;
    }
}

} // namespace vxm::classic
