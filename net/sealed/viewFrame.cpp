/*
 * Encodes one army's view as bytes and decodes bytes back into a view, then checks the result. The
 * encoder compares the current view with the previous one section by section. It writes a header,
 * a byte of section bits, and then each set section in a fixed order. The decoder reads in the
 * same order, starting from a copy of the previous view so that sections left out keep their old
 * values. Own units and contacts are sent as differences found by walking both lists together by
 * slot or id, which needs both lists sorted. checkView runs last on every decoded view and can
 * also be called alone.
 */
#include "net/sealed/viewFrame.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <tuple>

#include "battle/data/catalogue.h"
#include "net/sealed/wire.h"

namespace vxm::sealed {

namespace {

using wire::Reader;
using wire::Writer;

// The second header byte; a change frame then carries the sequence of the view it changes, and a
// whole frame does not.
enum Kind : uint8_t { WholeFrame = 0, ChangeFrame = 1 };

// The sections a frame carries, one bit each.
enum Section : uint8_t {
    Counters = 1 << 0, // whose turn, phase, round, the army's own choices
    OwnUnits = 1 << 1,
    Contacts = 1 << 2,
    Smoke = 1 << 3,
    Shells = 1 << 4,
    Sounds = 1 << 5, // absent: none were heard in the tick
    Messages = 1 << 6,
    Map = 1 << 7, // terrain and army names: whole frames only
};

// The byte after each own unit's slot. A motion record carries only putMotion and needs the unit
// to be in the view before. A whole record carries putBuild, then putMotion.
enum UnitRecord : uint8_t { MotionRecord = 1, WholeRecord = 2 };

// The highest slot index within one player's units; it bounds the selected unit, the hotkeys and
// own unit slots on read.
constexpr int64_t maxSlot = slotsPerPlayer - 1;
// Every unit entry except the army's own, which is the most contacts one view can hold.
constexpr uint64_t maxContacts = unitTableSize - slotsPerPlayer;
constexpr float playableFigure = 100000.0f; // fuel and movement never come near it
// Unit names are written up to the first zero byte or this many bytes, and read back under the
// same limit.
constexpr std::size_t maxUnitNameBytes = 63;

// ---- writing ----

void putCounters(Writer& w, const ArmyView& v)
{
    // The field order here is the wire order and must match getCounters exactly; sameCounters also
    // relies on it.
    w.number(v.lastPlayer);
    w.number(v.currentPlayer);
    w.number(v.roundNumber);
    w.number(v.phase);
    w.count(v.computerPlayers);
    w.count(v.defeatsAnnounced);
    w.number(v.turnsPassed);
    w.number(v.selectedUnit);
    w.number(v.moveTargetX);
    w.number(v.moveTargetY);
    for (int32_t slot : v.hotkeys)
        w.number(slot);
    for (int32_t figure : {v.tally.shotsFired, v.tally.hits, v.tally.unitsDestroyed, v.tally.pointsDestroyed})
        w.number(figure);
}

// Compares the two encodings, so exactly the fields putCounters writes decide whether the Counters
// section is sent.
bool sameCounters(const ArmyView& a, const ArmyView& b)
{
    Writer x, y;
    putCounters(x, a);
    putCounters(y, b);
    return x.out == y.out;
}

void putMap(Writer& w, const ArmyView& v)
{
    // Width and height come first, so the reader knows how many cells the runs must fill.
    w.count(static_cast<uint64_t>(v.mapWidth));
    w.count(static_cast<uint64_t>(v.mapHeight));
    const std::vector<int32_t> none;
    const std::vector<int32_t>& terrain = v.terrain ? *v.terrain : none;
    // Terrain is sent as runs of equal codes in stored order: codes 5,5,5,2 become (5,3) then
    // (2,1). A null terrain writes no runs.
    for (std::size_t at = 0; at < terrain.size();) {
        std::size_t run = 1;
        while (at + run < terrain.size() && terrain[at + run] == terrain[at])
            ++run;
        w.number(terrain[at]);
        w.count(run);
        at += run;
    }
    // Names follow the terrain with no count; the reader fills the same fixed set of names.
    for (const std::string& name : v.armyNames)
        w.text(name);
}

// Packs six booleans into bits 0 to 5; getMotion reads this layout back and refuses bits 6 and 7.
uint8_t unitFlags(const Unit& u)
{
    return static_cast<uint8_t>(u.destroyed | u.moving << 1 | u.placed << 2 | u.visible << 3 | u.identified << 4 |
                                u.hasActed << 5);
}

// The part of a unit that changes during play; a motion record carries only this part.
void putMotion(Writer& w, const Unit& u)
{
    w.number(u.x);
    w.number(u.y);
    w.number(u.heading);
    w.real(u.turretAngle);
    w.real(u.stepProgress);
    w.real(u.moveUsed);
    w.real(u.fuel);
    w.byte(unitFlags(u));
    w.number(u.ammo[0]);
    w.number(u.ammo[1]);
    w.number(u.shellSlot);
}

// The part of a unit fixed by how it was built; it is sent only in a whole record, before the
// motion.
void putBuild(Writer& w, const Unit& u)
{
    w.number(u.hullType);
    w.number(u.turretType);
    for (const FaceArmour* faces : {u.hullArmour, u.turretArmour})
        for (int i = 0; i < 6; ++i) {
            w.real(faces[i].sdc);
            w.real(faces[i].ac);
        }
    w.real(u.hullSdc);
    w.real(u.turretSdc);
    w.number(u.ammoMax[0]);
    w.number(u.ammoMax[1]);
    w.number(u.shellType[0]);
    w.number(u.shellType[1]);
    // strnlen bounds the name at maxUnitNameBytes even when the buffer holds no zero byte within
    // them.
    w.text(std::string(u.name, strnlen(u.name, maxUnitNameBytes)));
}

// Compares one part of two units by their encodings, so any field the put function skips is
// ignored.
template <class Put>
bool samePart(const Unit& a, const Unit& b, Put put)
{
    Writer x, y;
    put(x, a);
    put(y, b);
    return x.out == y.out;
}

// Walks both slot-sorted lists together. A unit whose build and motion both encode the same is
// skipped, one with the same build gets a motion record, and any other gets a whole record.
// Without a previous view both iterators start at the same end, so every unit goes whole. Example:
// if only slot 3 moved, the section is count 1, then 3, MotionRecord, and its motion.
void putOwnUnits(Writer& w, const ArmyView* previous, const ArmyView& v)
{
    // Records go to a side writer because their count must come before them and is known only
    // after the walk.
    Writer records;
    uint64_t n = 0;
    auto before = previous ? previous->ownUnits.begin() : v.ownUnits.end();
    const auto beforeEnd = previous ? previous->ownUnits.end() : v.ownUnits.end();
    for (const OwnUnit& own : v.ownUnits) {
        // Skips previous units with lower slots; this needs both lists sorted by slot.
        while (before != beforeEnd && before->slot < own.slot)
            ++before;
        const bool had = before != beforeEnd && before->slot == own.slot;
        const bool buildSame = had && samePart(before->unit, own.unit, putBuild);
        if (buildSame && samePart(before->unit, own.unit, putMotion))
            continue;
        records.count(static_cast<uint64_t>(own.slot));
        records.byte(buildSame ? MotionRecord : WholeRecord);
        if (!buildSame)
            putBuild(records, own.unit);
        putMotion(records, own.unit);
        ++n;
    }
    w.count(n);
    w.out.insert(w.out.end(), records.out.begin(), records.out.end());
}

void putContact(Writer& w, const Contact& c)
{
    w.count(c.id);
    w.byte(static_cast<uint8_t>(c.player));
    w.number(c.x);
    w.number(c.y);
    w.number(c.heading);
    w.byte(static_cast<uint8_t>(c.moving | c.destroyed << 1 | c.seen << 2 | c.identified << 3));
    w.real(c.turretAngle);
    w.real(c.stepProgress);
    w.number(c.hullType);
    w.number(c.turretType);
}

// Walks both id-sorted lists together. Ids found only in the previous view are gone, and contacts
// that are new or unequal are written whole. Example: before 2,5,7 and now 5 (unchanged) and 8
// give gone 2,7 and changed 8.
void putContacts(Writer& w, const ArmyView* previous, const ArmyView& v)
{
    std::vector<uint32_t> gone;
    std::vector<const Contact*> changed;
    const std::vector<Contact> none;
    const std::vector<Contact>& before = previous ? previous->contacts : none;
    auto b = before.begin();
    for (const Contact& c : v.contacts) {
        // Every previous id below the current one has no match left in the current list.
        for (; b != before.end() && b->id < c.id; ++b)
            gone.push_back(b->id);
        if (b != before.end() && b->id == c.id) {
            if (!(*b == c))
                changed.push_back(&c);
            ++b;
        } else {
            changed.push_back(&c);
        }
    }
    // Previous ids above the last current one are gone as well.
    for (; b != before.end(); ++b)
        gone.push_back(b->id);
    w.count(gone.size());
    for (uint32_t id : gone)
        w.count(id);
    w.count(changed.size());
    for (const Contact* c : changed)
        putContact(w, *c);
}

// Smoke, shells and messages are sent whole whenever their section changes, and the reader
// replaces its list.
void putSmoke(Writer& w, const ArmyView& v)
{
    w.count(v.smoke.size());
    for (const SmokeCell& s : v.smoke) {
        w.number(s.x);
        w.number(s.y);
        w.number(s.until);
    }
}

void putShells(Writer& w, const ArmyView& v)
{
    w.count(v.shells.size());
    for (const ShownShell& s : v.shells) {
        w.real(s.x);
        w.real(s.height);
        w.real(s.y);
        w.number(s.shell);
        w.real(s.burstScale);
    }
}

// Sounds are sent on every tick that has any, since a view keeps none from one frame to the next.
void putSounds(Writer& w, const ArmyView& v)
{
    w.count(v.sounds.size());
    for (const SoundHeard& s : v.sounds) {
        w.text(s.sample);
        w.real(s.x);
        w.real(s.height);
        w.real(s.y);
    }
}

void putMessages(Writer& w, const ArmyView& v)
{
    w.count(v.messages.size());
    for (const Message& m : v.messages) {
        w.text(m.text);
        w.number(m.expiry);
    }
}

// Compares the encoded message lists, so both text and expiry count.
bool sameMessageLine(const ArmyView& a, const ArmyView& b)
{
    Writer x, y;
    putMessages(x, a);
    putMessages(y, b);
    return x.out == y.out;
}

// With no previous view, every bit is set, Map included, which makes a whole frame. With a
// previous view, Map is never set, and Sounds is set whenever any sound was heard, whether or not
// it changed.
uint8_t changedSections(const ArmyView* previous, const ArmyView& v)
{
    if (!previous)
        return 0xff;
    uint8_t s = 0;
    if (!sameCounters(*previous, v))
        s |= Counters;
    if (previous->ownUnits != v.ownUnits)
        s |= OwnUnits;
    if (previous->contacts != v.contacts)
        s |= Contacts;
    if (previous->smoke != v.smoke)
        s |= Smoke;
    if (previous->shells != v.shells)
        s |= Shells;
    if (!v.sounds.empty())
        s |= Sounds;
    if (!sameMessageLine(*previous, v))
        s |= Messages;
    return s;
}

// A change frame carries neither the map nor the names, and applies to the
// view of the sequence it names only.
bool changeable(const ArmyView& previous, const ArmyView& current)
{
    // If any of these differ, encodeViewFrame falls back to a whole frame, since a change can
    // neither carry the map or names nor go back in sequence.
    return previous.army == current.army && previous.sequence < current.sequence &&
           previous.mapWidth == current.mapWidth && previous.mapHeight == current.mapHeight &&
           sameTerrain(previous.terrain, current.terrain) && previous.armyNames == current.armyNames;
}

// ---- reading ----

void getCounters(Reader& r, ArmyView& v)
{
    // Each number is range-checked on read; only lastPlayer may be -1.
    v.lastPlayer = r.number32("last player", -1, playerCount - 1);
    v.currentPlayer = r.number32("current player", 0, playerCount - 1);
    v.roundNumber = r.number32("round", 0, INT32_MAX);
    v.phase = r.number32("phase", PlacementPhase, AttackPhase);
    v.computerPlayers = static_cast<uint32_t>(r.count("computer players", 0xff));
    v.defeatsAnnounced = static_cast<uint32_t>(r.count("defeats", 0xff));
    v.turnsPassed = r.number32("turns passed", 0, INT32_MAX);
    v.selectedUnit = r.number32("selected unit", -1, maxSlot);
    v.moveTargetX = r.number32("move target", INT32_MIN, INT32_MAX);
    v.moveTargetY = r.number32("move target", INT32_MIN, INT32_MAX);
    for (int32_t& slot : v.hotkeys)
        slot = r.number32("hotkey", -1, maxSlot);
    for (int32_t* figure : {&v.tally.shotsFired, &v.tally.hits, &v.tally.unitsDestroyed, &v.tally.pointsDestroyed})
        *figure = r.number32("tally", 0, INT32_MAX);
}

void getMap(Reader& r, ArmyView& v)
{
    // Both sides are bounded by gridSize, so cells is at most gridSize squared.
    v.mapWidth = static_cast<int32_t>(r.count("map width", gridSize));
    v.mapHeight = static_cast<int32_t>(r.count("map height", gridSize));
    const std::size_t cells = std::size_t(v.mapWidth) * v.mapHeight;
    auto terrain = std::make_shared<std::vector<int32_t>>();
    terrain->reserve(cells);
    // Stops at the first read failure or once every cell is filled.
    while (r.ok() && terrain->size() < cells) {
        const int32_t code = r.number32("terrain", INT32_MIN, INT32_MAX);
        // A run may not exceed the cells left, so the terrain never outgrows the map. A zero run
        // is refused, since it would fill nothing and the loop would not advance.
        const std::size_t run = r.count("terrain run", cells - terrain->size());
        if (r.ok() && run == 0)
            r.fail("terrain run", "is empty");
        if (r.ok())
            terrain->insert(terrain->end(), run, code);
    }
    // A terrain left short by a read failure never reaches the caller, because a failed reader
    // makes decodeViewFrame return nullopt.
    v.terrain = std::move(terrain);
    for (std::string& name : v.armyNames)
        name = r.text("army name", Text::capacity);
}

void getMotion(Reader& r, Unit& u)
{
    u.x = r.number32("unit's column", 0, gridSize - 1);
    u.y = r.number32("unit's row", 0, gridSize - 1);
    u.heading = r.number32("unit's heading", 0, 3);
    u.turretAngle = r.real("unit's turret angle");
    u.stepProgress = r.real("unit's step");
    u.moveUsed = r.real("unit's movement used");
    u.fuel = r.real("unit's fuel");
    const uint8_t flags = r.byte("unit's flags");
    // Bits 6 and 7 are never set by unitFlags, so a flags byte with either one set is refused.
    if (r.ok() && flags >= 1 << 6)
        r.fail("unit's flags", "hold unknown bits");
    u.destroyed = flags & 1;
    u.moving = flags & 2;
    u.placed = flags & 4;
    u.visible = flags & 8;
    u.identified = flags & 16;
    u.hasActed = flags & 32;
    u.ammo[0] = r.number32("unit's rounds", INT32_MIN, INT32_MAX);
    u.ammo[1] = r.number32("unit's rounds", INT32_MIN, INT32_MAX);
    u.shellSlot = r.number32("unit's shell slot", 0, 1);
    // A unit read from a frame is always marked present.
    u.present = true;
}

void getBuild(Reader& r, Unit& u)
{
    u.hullType = r.number32("unit's hull", 0, hullTypeCount - 1);
    u.turretType = r.number32("unit's turret", 0, turretTypeCount - 1);
    for (FaceArmour* faces : {u.hullArmour, u.turretArmour})
        for (int i = 0; i < 6; ++i) {
            faces[i].sdc = r.real("unit's armour");
            faces[i].ac = r.real("unit's armour");
        }
    u.hullSdc = r.real("unit's hull structure");
    u.turretSdc = r.real("unit's turret structure");
    u.ammoMax[0] = r.number32("unit's full rounds", INT32_MIN, INT32_MAX);
    u.ammoMax[1] = r.number32("unit's full rounds", INT32_MIN, INT32_MAX);
    u.shellType[0] = r.number32("unit's shell", -1, shellTypeCount - 1);
    u.shellType[1] = r.number32("unit's shell", -1, shellTypeCount - 1);
    const std::string name = r.text("unit's name", maxUnitNameBytes);
    // The whole buffer is cleared first, so a shorter name leaves no bytes of an older one.
    std::memset(u.name, 0, sizeof u.name);
    std::memcpy(u.name, name.data(), name.size());
}

// Slots must rise strictly. A motion record is accepted only for a slot already held from the
// previous view. A new slot is inserted at its sorted place, which keeps ownUnits sorted for the
// next encode and for lower_bound. Own units absent from the section keep their previous values.
void getOwnUnits(Reader& r, ArmyView& v)
{
    const uint64_t n = r.count("own unit count", slotsPerPlayer);
    int64_t lastSlot = -1;
    for (uint64_t i = 0; i < n && r.ok(); ++i) {
        const int32_t slot = static_cast<int32_t>(r.count("own unit's slot", maxSlot));
        if (r.ok() && slot <= lastSlot)
            r.fail("own unit's slot", std::to_string(slot) + " is out of order");
        lastSlot = slot;
        const uint8_t record = r.byte("own unit's record");
        auto at = std::lower_bound(v.ownUnits.begin(), v.ownUnits.end(), slot,
                                   [](const OwnUnit& o, int32_t s) { return o.slot < s; });
        const bool had = at != v.ownUnits.end() && at->slot == slot;
        if (r.ok() && record != WholeRecord && !(record == MotionRecord && had))
            r.fail("own unit's record", "is neither whole nor a change to a unit of the view before");
        // Returns before touching the list, so a bad record inserts no empty unit.
        if (!r.ok())
            return;
        if (!had)
            at = v.ownUnits.insert(at, OwnUnit{slot, Unit{}});
        if (record == WholeRecord)
            getBuild(r, at->unit);
        getMotion(r, at->unit);
    }
}

Contact getContact(Reader& r)
{
    Contact c;
    // Reads fields in putContact's order; the flag bits mirror the byte packed there, and bits 4
    // to 7 are refused.
    c.id = static_cast<uint32_t>(r.count("contact's id", UINT32_MAX));
    c.player = r.byte("contact's player");
    c.x = r.number32("contact's column", 0, gridSize - 1);
    c.y = r.number32("contact's row", 0, gridSize - 1);
    c.heading = r.number32("contact's heading", 0, 3);
    const uint8_t flags = r.byte("contact's flags");
    if (r.ok() && flags >= 1 << 4)
        r.fail("contact's flags", "hold unknown bits");
    c.moving = flags & 1;
    c.destroyed = flags & 2;
    c.seen = flags & 4;
    c.identified = flags & 8;
    c.turretAngle = r.real("contact's turret angle");
    c.stepProgress = r.real("contact's step");
    c.hullType = r.number32("contact's hull", unknownType, hullTypeCount - 1);
    c.turretType = r.number32("contact's turret", unknownType, turretTypeCount - 1);
    return c;
}

// Removes the gone ids first, then replaces or inserts each listed contact at its id-sorted place.
// Gone ids must rise, and each must be present in the previous view.
void getContacts(Reader& r, ArmyView& v)
{
    // There can be no more gone contacts than the view holds.
    const uint64_t gone = r.count("count of contacts gone", v.contacts.size());
    uint64_t lastId = 0;
    for (uint64_t i = 0; i < gone && r.ok(); ++i) {
        const uint64_t id = r.count("contact gone", UINT32_MAX);
        auto at = std::find_if(v.contacts.begin(), v.contacts.end(), [&](const Contact& c) { return c.id == id; });
        if (r.ok() && (id <= lastId || at == v.contacts.end()))
            r.fail("contact gone", std::to_string(id) + " is not a contact of the view before, in order");
        // The erase needs an iterator that was found, so it runs only while the reader is ok.
        if (r.ok())
            v.contacts.erase(at);
        lastId = id;
    }
    const uint64_t n = r.count("contact count", maxContacts);
    lastId = 0;
    for (uint64_t i = 0; i < n && r.ok(); ++i) {
        const Contact c = getContact(r);
        if (r.ok() && c.id <= lastId)
            r.fail("contact's id", std::to_string(c.id) + " is out of order");
        lastId = c.id;
        auto at = std::lower_bound(v.contacts.begin(), v.contacts.end(), c.id,
                                   [](const Contact& x, uint32_t id) { return x.id < id; });
        if (at != v.contacts.end() && at->id == c.id)
            *at = c;
        else
            v.contacts.insert(at, c);
    }
    // The total is checked after merging, because previous contacts plus new ones can exceed the
    // bound a single section count allows.
    if (r.ok() && v.contacts.size() > maxContacts)
        r.fail("contact count", "is more than the enemy armies hold");
}

void getSmoke(Reader& r, ArmyView& v)
{
    // At most one entry per grid cell; checkSmoke later requires the cells in strict order.
    const uint64_t n = r.count("smoke count", uint64_t(gridSize) * gridSize);
    v.smoke.clear();
    for (uint64_t i = 0; i < n && r.ok(); ++i) {
        SmokeCell s;
        s.x = r.number32("smoke's column", 0, gridSize - 1);
        s.y = r.number32("smoke's row", 0, gridSize - 1);
        s.until = r.number32("smoke's last round", INT32_MIN, INT32_MAX);
        v.smoke.push_back(s);
    }
}

void getShells(Reader& r, ArmyView& v)
{
    const uint64_t n = r.count("shell count", maxShownShells);
    v.shells.clear();
    for (uint64_t i = 0; i < n && r.ok(); ++i) {
        ShownShell s;
        s.x = r.real("shell's place");
        s.height = r.real("shell's height");
        s.y = r.real("shell's place");
        s.shell = r.number32("shell's type", 0, shellTypeCount - 1);
        s.burstScale = r.real("shell's burst");
        v.shells.push_back(s);
    }
}

void getSounds(Reader& r, ArmyView& v)
{
    // Appends to the list, because startFrom has already emptied the sounds, so a frame without
    // the Sounds section yields none.
    const uint64_t n = r.count("sound count", maxSoundsHeard);
    for (uint64_t i = 0; i < n && r.ok(); ++i) {
        SoundHeard s;
        s.sample = r.text("sound's sample", maxSampleNameBytes);
        s.x = r.real("sound's place");
        s.height = r.real("sound's height");
        s.y = r.real("sound's place");
        v.sounds.push_back(std::move(s));
    }
}

void getMessages(Reader& r, ArmyView& v)
{
    const uint64_t n = r.count("message count", maxViewMessages);
    v.messages.clear();
    for (uint64_t i = 0; i < n && r.ok(); ++i) {
        Message m;
        m.text = r.text("message", maxMessageBytes);
        m.expiry = r.number32("message's expiry", INT32_MIN, INT32_MAX);
        v.messages.push_back(std::move(m));
    }
}

// A view made from a frame: the previous one's lasting parts, or nothing.
ArmyView startFrom(const ArmyView* previous)
{
    ArmyView v;
    if (previous) {
        // Copying makes every section a change leaves out keep its previous value. Sounds are
        // cleared because the Sounds bit is set only for a tick that has sounds.
        v = *previous;
        v.sounds.clear();
    }
    return v;
}

} // namespace

// True only when a change frame is possible and would set no section bit. Sequence and
// messageTicks travel in the header, not in sections, so they may still differ.
bool changesNothing(const ArmyView& previous, const ArmyView& current)
{
    return changeable(previous, current) && changedSections(&previous, current) == 0;
}

// Header order: version, kind, sequence, base sequence on a change only, army, message clock,
// section bits. The sections follow in the fixed order that decodeViewFrame reads them.
FrameBytes encodeViewFrame(const ArmyView* previous, const ArmyView& current)
{
    // A previous view that a change cannot follow is dropped, which makes this a whole frame.
    if (previous && !changeable(*previous, current))
        previous = nullptr;
    Writer w;
    const uint8_t sections = changedSections(previous, current);
    w.byte(viewFrameVersion);
    w.byte(previous ? ChangeFrame : WholeFrame);
    w.count(current.sequence);
    if (previous)
        w.count(previous->sequence);
    w.count(static_cast<uint64_t>(current.army));
    w.number(current.messageTicks);
    w.byte(sections);
    if (sections & Map)
        putMap(w, current);
    if (sections & Counters)
        putCounters(w, current);
    if (sections & OwnUnits)
        putOwnUnits(w, previous, current);
    if (sections & Contacts)
        putContacts(w, previous, current);
    if (sections & Smoke)
        putSmoke(w, current);
    if (sections & Shells)
        putShells(w, current);
    if (sections & Sounds)
        putSounds(w, current);
    if (sections & Messages)
        putMessages(w, current);
    return std::move(w.out);
}

// Checks run only while r.ok(), so the error reported is the first fault found.
std::optional<ArmyView> decodeViewFrame(const uint8_t* data, std::size_t size, const ArmyView* previous,
                                        std::string& error)
{
    Reader r(data, size);
    const uint8_t version = r.byte("version");
    if (r.ok() && version != viewFrameVersion)
        r.fail("version", "is " + std::to_string(version) + ", this program reads " + std::to_string(viewFrameVersion));
    const uint8_t kind = r.byte("kind");
    if (r.ok() && kind != WholeFrame && kind != ChangeFrame)
        r.fail("kind", "is neither whole nor a change");
    const bool change = kind == ChangeFrame;
    // A change starts from a copy of the previous view; a whole frame starts from an empty one.
    ArmyView v = startFrom(change ? previous : nullptr);
    v.sequence = static_cast<uint32_t>(r.count("sequence", UINT32_MAX));
    // The base must be the held view's sequence and older than the new one. Example: a held view 7
    // allows a change to 8, but not to 7.
    if (change) {
        const uint64_t base = r.count("base sequence", UINT32_MAX);
        if (r.ok() && !previous)
            r.fail("base sequence", std::to_string(base) + " names a view this program does not hold");
        else if (r.ok() && (base != previous->sequence || base >= v.sequence))
            r.fail("base sequence", std::to_string(base) + " is not the view this program holds");
    }
    // The army is bounded by playerCount - 1, and a change must keep the army of the held view.
    const int32_t army = static_cast<int32_t>(r.count("army", playerCount - 1));
    if (r.ok() && change && army != previous->army)
        r.fail("army", "is not the army of the view before");
    v.army = army;
    v.messageTicks = r.number32("message clock", INT32_MIN, INT32_MAX);
    const uint8_t sections = r.byte("sections");
    // A whole frame must carry every section (0xff), since it has no earlier view to fall back on.
    // A change may never carry the map.
    if (r.ok() && sections != 0xff && !change)
        r.fail("sections", "leave out part of a whole view");
    if (r.ok() && change && (sections & Map))
        r.fail("sections", "send the map again in a change");
    if (sections & Map)
        getMap(r, v);
    if (sections & Counters)
        getCounters(r, v);
    if (sections & OwnUnits)
        getOwnUnits(r, v);
    if (sections & Contacts)
        getContacts(r, v);
    if (sections & Smoke)
        getSmoke(r, v);
    if (sections & Shells)
        getShells(r, v);
    if (sections & Sounds)
        getSounds(r, v);
    if (sections & Messages)
        getMessages(r, v);
    // Trailing bytes count as a fault and are not ignored.
    if (r.ok() && !r.atEnd())
        r.fail("end", "is followed by more bytes");
    // checkView judges the assembled view, so a change is checked together with everything it kept
    // from the previous view.
    if (r.ok())
        if (std::string fault = checkView(v); !fault.empty())
            r.error = "the view frame makes a view that " + fault;
    if (!r.ok()) {
        error = r.error;
        return std::nullopt;
    }
    return v;
}

namespace {

// Bounds come from the view's map size, not from the grid size.
bool onViewMap(const ArmyView& v, int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < v.mapWidth && y < v.mapHeight; }

std::string checkCounters(const ArmyView& v)
{
    // Width and height must each be 1 to gridSize, and the terrain must cover exactly width times
    // height cells.
    if (v.mapWidth < 1 || v.mapHeight < 1 || v.mapWidth > gridSize || v.mapHeight > gridSize)
        return "has a map of " + std::to_string(v.mapWidth) + " x " + std::to_string(v.mapHeight) + " cells";
    if (!v.terrain || v.terrain->size() != std::size_t(v.mapWidth) * v.mapHeight)
        return "has terrain for another map size";
    // The army and the current player must not exceed lastPlayer, which is read as 0 when it is
    // -1. A selected unit is allowed only on the army's own turn.
    if (v.army < 0 || v.army >= playerCount || v.army > std::max(v.lastPlayer, 0) ||
        v.currentPlayer > std::max(v.lastPlayer, 0))
        return "names a player beyond the battle's last";
    if (v.selectedUnit >= 0 && v.currentPlayer != v.army)
        return "selects a unit outside the army's turn";
    return {};
}

std::string checkOwnUnit(const ArmyView& v, const OwnUnit& o)
{
    const Unit& u = o.unit;
    const std::string which = "has its unit in slot " + std::to_string(o.slot);
    // Only placed units need a cell on the map.
    if (u.placed && !onViewMap(v, u.x, u.y))
        return which + " off the map";
    // Fuel or movement beyond playableFigure in either sign is refused.
    if (std::fabs(u.fuel) > playableFigure || std::fabs(u.moveUsed) > playableFigure)
        return which + " holding fuel or movement beyond anything play makes";
    return {};
}

std::string checkContact(const ArmyView& v, const Contact& c)
{
    const std::string which = "shows contact " + std::to_string(c.id);
    // A contact must belong to another player within playerCount.
    if (c.player < 0 || c.player >= playerCount || c.player == v.army)
        return which + " as player " + std::to_string(c.player) + ", not an enemy";
    if (!onViewMap(v, c.x, c.y))
        return which + " off the map";
    // A destroyed contact must have a known hull, an unknown turret and no motion. A living
    // contact must be seen, with hull and turret both known exactly when it is identified.
    // Example: an identified contact with an unknown turret fails.
    if (c.destroyed ? c.hullType == unknownType || c.turretType != unknownType || c.moving
                    : !c.seen || (c.hullType == unknownType) != !c.identified ||
                          (c.turretType == unknownType) != !c.identified)
        return which + " with parts it cannot show";
    return {};
}

// One unit a cell: the battle never stands two on one, nor would the window
// know which to draw.
std::string checkCells(const ArmyView& v)
{
    // Collects the cells of placed own units and of all contacts; after sorting, any duplicate
    // pair sits next to its twin.
    std::vector<std::pair<int32_t, int32_t>> taken;
    for (const OwnUnit& o : v.ownUnits)
        if (o.unit.placed)
            taken.emplace_back(o.unit.x, o.unit.y);
    for (const Contact& c : v.contacts)
        taken.emplace_back(c.x, c.y);
    std::sort(taken.begin(), taken.end());
    const auto twice = std::adjacent_find(taken.begin(), taken.end());
    if (twice != taken.end())
        return "stands two units on cell " + std::to_string(twice->first) + ", " + std::to_string(twice->second);
    return {};
}

std::string checkSmoke(const ArmyView& v)
{
    for (std::size_t i = 0; i < v.smoke.size(); ++i) {
        const SmokeCell& s = v.smoke[i];
        if (!onViewMap(v, s.x, s.y))
            return "lays smoke off the map";
        // Strictly rising (x, y) order also rules out two entries for one cell.
        if (i > 0 && std::tie(v.smoke[i - 1].x, v.smoke[i - 1].y) >= std::tie(s.x, s.y))
            return "lists smoke out of order";
    }
    return {};
}

bool sampleName(const std::string& s)
{
    // Accepts only non-empty names made of letters, digits, dot, underscore and hyphen, so no
    // slash or space can appear.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

} // namespace

// Runs the checks in a fixed order and returns the first fault; an empty string means every check
// passed.
std::string checkView(const ArmyView& v)
{
    if (std::string fault = checkCounters(v); !fault.empty())
        return fault;
    for (const OwnUnit& o : v.ownUnits)
        if (std::string fault = checkOwnUnit(v, o); !fault.empty())
            return fault;
    // A selected slot must be one the army holds.
    if (v.selectedUnit >= 0 &&
        std::none_of(v.ownUnits.begin(), v.ownUnits.end(), [&](const OwnUnit& o) { return o.slot == v.selectedUnit; }))
        return "selects a unit the army does not have";
    for (const Contact& c : v.contacts)
        if (std::string fault = checkContact(v, c); !fault.empty())
            return fault;
    if (std::string fault = checkCells(v); !fault.empty())
        return fault;
    if (std::string fault = checkSmoke(v); !fault.empty())
        return fault;
    for (const SoundHeard& s : v.sounds)
        if (!sampleName(s.sample))
            return "plays a sound by a name that is not a sample's";
    return {};
}

} // namespace vxm::sealed
