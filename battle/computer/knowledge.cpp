/*
 * Keeps each player's memory of enemy sightings and of searched cells in a battle layer. observe
 * records the enemies visible in that player's turn, then marks remembered ones as gone where an
 * own unit now looks from close by and does not see them. contacts and buildKnownMap read that
 * memory, together with the present flags, for planning. The encode and decode functions write
 * memory and search bits for the game file; decoding checks the whole block before it replaces
 * anything, and players missing from a block keep what they had.
 */
#include "knowledge.h"

#include <cmath>
#include <cstdlib>

#include "battle/data/catalogue.h"
#include "battle/simulation/visibility.h"

namespace vxm::computer {

namespace {
struct KnowledgeLayer : LayerState<KnowledgeLayer> {
    std::array<Memory, playerCount> memories;
    std::array<std::vector<uint8_t>, playerCount> lookedAt;
};
// The layer is looked up from the battle on every call, so the memory follows whichever battle
// state is current.
KnowledgeLayer& knowledge() { return battle().layers.get<KnowledgeLayer>(LayerSlot::ComputerKnowledge); }
} // namespace

std::array<Memory, playerCount>& memories() { return knowledge().memories; }
std::array<std::vector<uint8_t>, playerCount>& lookedAt() { return knowledge().lookedAt; }

namespace {

constexpr int32_t memoryVersion = 1;
constexpr int32_t searchVersion = 1;

// Only a known valid hull with a move allowance of 0 counts as never moving.
bool canNeverMove(int hull) { return validHull(hull) && hullTypes[hull].moveAllowance == 0; }

} // namespace

void forgetEverything()
{
    for (Memory& m : memories())
        m.seen.fill(Sighting{});
    // A cleared vector fails hasLooked's size test, so an empty search counts as nothing looked
    // at.
    for (auto& looked : lookedAt())
        looked.clear();
}

namespace {

// A unit remembered where one of ours now looks from close by, across open
// ground, and does not see it, has moved on.
void markMovedOn(int player, Memory& m)
{
    for (int e = 0; e < unitTableSize; ++e) {
        Sighting& s = m.seen[e];
        // The unit table's owner is the index modulo playerCount. Skipped are own entries,
        // sightings never made, wrecks, units already gone, and units seen this round.
        if (e % playerCount == player || s.round < 0 || s.destroyed || s.gone || s.round == battle().roundNumber)
            continue;
        for (int slot = 0; slot < slotsPerPlayer; ++slot) {
            const Unit& o = unitAt(player, slot);
            if (!o.present || !o.placed || o.destroyed || !validHull(o.hullType))
                continue;
            // The offset must pass both a square and a circle of radius close. With
            // closeSightRange 4, close is 3: the offset (2,2) gives 8 ≤ 9 and counts, while (3,1)
            // gives 10 > 9 and does not.
            const int close = hullTypes[o.hullType].closeSightRange - 1;
            if (std::abs(o.x - s.x) > close || std::abs(o.y - s.y) > close ||
                (o.x - s.x) * (o.x - s.x) + (o.y - s.y) * (o.y - s.y) > close * close)
                continue;
            // One own unit with line of sight is enough, so the search over own units stops there.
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
    Memory& m = memories()[player];
    for (int e = 0; e < unitTableSize; ++e) {
        const Unit& u = battle().units[e];
        if (e % playerCount == player || !u.present || !u.placed || !u.visible)
            continue;
        Sighting& s = m.seen[e];
        // here is the round the unit arrived at its position. It resets on the first sighting or
        // on a move and stays put while the unit stands still.
        if (s.round < 0 || s.x != u.x || s.y != u.y)
            s.here = battle().roundNumber;
        s.round = battle().roundNumber;
        s.x = u.x;
        s.y = u.y;
        s.destroyed = u.destroyed;
        s.gone = false;
        // Once identified, a sighting stays identified; type and heading only change on sightings
        // that identify the unit again.
        if (u.identified) {
            s.identified = true;
            s.heading = u.heading;
            s.hull = u.hullType;
            s.turret = u.turretType;
        }
    }
    // This runs after the pass above, so units seen this round carry the current round and are
    // skipped there.
    markMovedOn(player, m);
}

std::vector<Contact> contacts(int player)
{
    std::vector<Contact> out;
    const Memory& m = memories()[player];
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
        // A unit not seen now is kept only if it is identified as unable to move, since its
        // remembered cell then still holds.
        if (!now && !(s.identified && canNeverMove(s.hull)))
            continue;
        // The last field is true once the unit has stood on its cell for at least two rounds:
        // arrival in round 5, asked in round 7.
        out.push_back({e, owner, s.x, s.y, s.heading, s.identified ? s.hull : -1, s.identified ? s.turret : -1, now,
                       s.wear, now ? u.turretAngle : 0.0f, battle().roundNumber - s.here >= 2});
    }
    return out;
}

void buildKnownMap(int player, KnownMap& out)
{
    // Own units are marked first, and the enemy pass below never overwrites a cell that is already
    // taken.
    for (auto& column : out.cell)
        column.fill(Free);
    for (int e = 0; e < unitTableSize; ++e) {
        const Unit& u = battle().units[e];
        if (!u.present || !u.placed || !onMap(u.x, u.y))
            continue;
        if (e % playerCount == player)
            out.cell[u.x][u.y] = u.destroyed ? OwnWreck : OwnUnit;
    }
    const Memory& m = memories()[player];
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

// Layout: the version, then for each player in mask the player number, a count, and that many
// records of nine values. The flags pack identified as 1, destroyed as 2 and gone as 4; here is
// not written.
Bytes encodeMemory(uint32_t mask)
{
    ByteWriter w;
    w.int32(memoryVersion);
    for (int p = 0; p < playerCount; ++p) {
        if (!(mask & (1u << p)))
            continue;
        int count = 0;
        for (const Sighting& s : memories()[p].seen)
            count += s.round >= 0;
        w.int32(p);
        w.int32(count);
        for (int e = 0; e < unitTableSize; ++e) {
            const Sighting& s = memories()[p].seen[e];
            if (s.round < 0)
                continue;
            w.int32(e);
            w.int32(s.round);
            w.int32(s.x);
            w.int32(s.y);
            w.int32(s.heading);
            w.int32(s.hull);
            w.int32(s.turret);
            w.int32((s.identified ? 1 : 0) | (s.destroyed ? 2 : 0) | (s.gone ? 4 : 0));
            w.float32(s.wear);
        }
    }
    return w.data();
}

bool decodeMemory(const Bytes& data)
{
    ByteReader r(data);
    int32_t version = 0;
    if (!r.readInt32(version) || version != memoryVersion)
        return false;
    // Everything is parsed into temporaries first, so a block that fails partway leaves the
    // current memory untouched.
    std::array<Memory, playerCount> read{};
    std::array<bool, playerCount> present{};
    while (r.remaining() > 0) {
        int32_t p = 0, count = 0;
        // A player may appear only once, and a count may not exceed the size of the unit table.
        if (!r.readInt32(p) || !r.readInt32(count) || p < 0 || p >= playerCount || present[p] || count < 0 ||
            count > unitTableSize)
            return false;
        present[p] = true;
        for (int i = 0; i < count; ++i) {
            int32_t e = 0, flags = 0;
            Sighting s;
            if (!r.readInt32(e) || !r.readInt32(s.round) || !r.readInt32(s.x) || !r.readInt32(s.y) || !r.readInt32(s.heading) || !r.readInt32(s.hull) ||
                !r.readInt32(s.turret) || !r.readInt32(flags) || !r.readFloat(s.wear))
                return false;
            // A hull or turret of -1 stands for unidentified and is allowed; a heading must lie in
            // 0..3; only the three flag bits may be set.
            if (e < 0 || e >= unitTableSize || s.round < 0 || !onMap(s.x, s.y) || s.heading < 0 || s.heading > 3 ||
                (s.hull != -1 && !validHull(s.hull)) || (s.turret != -1 && !validTurret(s.turret)) ||
                (flags & ~7) != 0 || !std::isfinite(s.wear))
                return false;
            s.identified = flags & 1;
            s.destroyed = flags & 2;
            s.gone = flags & 4;
            s.here = s.round; // where it stood before is not kept: take it as just arrived
            read[p].seen[e] = s;
        }
    }
    for (int p = 0; p < playerCount; ++p)
        if (present[p])
            memories()[p] = read[p];
    return true;
}

namespace {

// The search block: version, the map's width and height, then for each
// player kept its number and one bit a cell (cell x, y is bit x * height + y,
// the lowest bit of a byte first; the last byte's spare bits zero). Only the
// map's cells are kept, so a small map costs little and the largest 8 KB.
std::size_t searchBytes() { return (static_cast<std::size_t>(battle().mapWidth) * battle().mapHeight + 7) / 8; }

bool hasLooked(const std::vector<uint8_t>& looked)
{
    // A vector of any other size, such as a cleared one, counts as not looked. Only cells within
    // the map's width and height are examined.
    if (looked.size() != static_cast<std::size_t>(gridSize) * gridSize)
        return false;
    for (int x = 0; x < battle().mapWidth; ++x)
        for (int y = 0; y < battle().mapHeight; ++y)
            if (looked[x * gridSize + y])
                return true;
    return false;
}

} // namespace

Bytes encodeSearch(uint32_t mask)
{
    // A map size outside 1..gridSize writes nothing, and the block is then left out of the file.
    if (battle().mapWidth < 1 || battle().mapWidth > gridSize || battle().mapHeight < 1 || battle().mapHeight > gridSize)
        return {};
    ByteWriter w;
    bool any = false;
    for (int p = 0; p < playerCount; ++p) {
        if (!(mask & (1u << p)) || !hasLooked(lookedAt()[p]))
            continue;
        // The header goes out once, before the first player with any looked cell; if there is
        // none, empty Bytes are returned.
        if (!any) {
            w.int32(searchVersion);
            w.int32(battle().mapWidth);
            w.int32(battle().mapHeight);
            any = true;
        }
        Bytes bits(searchBytes(), 0);
        for (int x = 0; x < battle().mapWidth; ++x)
            for (int y = 0; y < battle().mapHeight; ++y)
                if (lookedAt()[p][x * gridSize + y]) {
                    // With a height of 10, cell (2,3) is bit 23, which is bit 7 of byte 2.
                    const std::size_t i = static_cast<std::size_t>(x) * battle().mapHeight + y;
                    bits[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
                }
        w.int32(p);
        w.bytes(bits.data(), bits.size());
    }
    return any ? w.data() : Bytes{};
}

bool decodeSearch(const Bytes& data)
{
    ByteReader r(data);
    int32_t version = 0, width = 0, height = 0;
    if (!r.readInt32(version) || version != searchVersion || !r.readInt32(width) || !r.readInt32(height))
        return false;
    // A map of another size is another battle's search; the bits would land
    // on the wrong cells.
    if (width != battle().mapWidth || height != battle().mapHeight || width < 1 || width > gridSize || height < 1 || height > gridSize)
        return false;
    const std::size_t length = searchBytes();
    const std::size_t cells = static_cast<std::size_t>(width) * height;
    std::array<std::vector<uint8_t>, playerCount> read;
    while (r.remaining() > 0) {
        int32_t p = 0;
        // Each player may appear once and must have a full bitmap of length bytes left to read.
        if (!r.readInt32(p) || p < 0 || p >= playerCount || !read[p].empty() || r.remaining() < length)
            return false;
        const uint8_t* bits = data.data() + r.offset();
        // With 100 cells, 100 % 8 is 4, so the last byte's bits above the lowest 4 must be zero.
        if (cells % 8 != 0 && (bits[length - 1] >> (cells % 8)) != 0)
            return false; // spare bits are written zero
        read[p].assign(static_cast<std::size_t>(gridSize) * gridSize, 0);
        for (std::size_t i = 0; i < cells; ++i)
            if (bits[i / 8] & (1u << (i % 8)))
                read[p][(i / height) * gridSize + i % height] = 1;
        // The bits were read straight from data at the reader's offset, so the reader is moved
        // past them here.
        r.skip(length);
    }
    // Players missing from the block keep the search they had.
    for (int p = 0; p < playerCount; ++p)
        if (!read[p].empty())
            lookedAt()[p] = std::move(read[p]);
    return true;
}

} // namespace vxm::computer
