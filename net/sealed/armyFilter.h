// The filter that makes an army's view from the battle, tick after tick.
//
// The server keeps one filter for each army of a sealed game and asks it for
// a view after every tick it plays. Sight is the rules' own: in its own turn
// an army sees what the battle's visible and identified flags say (they are
// its flags then, and stay as they were while a unit drives, as the window
// shows them); in another's turn what its units see now, as the window shows
// a player the turns of others. Shells and sounds that are not the army's
// own reach it only inside the close sight circle of one of its units, as the
// window shows another player's shots.
//
// A filter remembers between views what the army may keep: the ids of the
// enemy units it has had in sight without a break, and the smoke it saw being
// laid. Smoke is known to the army whose shell laid it, and to an army that
// saw the shell burst where the smoke then lay; it is forgotten when it
// clears, which every player can count, since its last round comes with it.
// Smoke that lay on the map before the filter's first view is not known:
// the server keeps one filter for each army for the whole game. The message
// line goes to the army whose turn it is, but only what was posted after its
// turn began (the design leaves the last mover's reports on the line).
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/sealed/armyView.h"

namespace vxm::sealed {

// What sight depends on of one unit on the map. Sight is worked out again
// only when one of these, or the smoke, changed since the view before: a
// unit driving changes them once a cell, not every tick.
struct SightInput {
    int32_t entry, x, y, heading, hullType, turretType;
    float turretAngle;
    bool destroyed;
    bool operator==(const SightInput&) const = default;
};

// What all armies' views of one tick share, read from the battle once: the
// server makes it once a tick and hands it to every army's filter.
struct TickFacts {
    Terrain terrain;
    std::vector<SmokeCell> smoke;   // every smoky cell of the battle, by cell
    std::vector<SoundHeard> sounds; // what the rules played in the tick
    std::vector<SightInput> sight;  // every unit on the map, by entry
    // What lets the next tick's facts skip reading the whole map and table.
    std::array<int32_t, playerCount> slotsInUse{}; // past each army's last unit
    int32_t mapWidth = -1, mapHeight = -1;
    int32_t turnsPassed = -1, roundNumber = -1;
    std::vector<std::pair<int32_t, int32_t>> shellCells; // the cells the shells were over, by cell
};

// A battle's facts of a tick, from `previous` (the same battle's facts of the
// tick before) where the battle cannot have changed them: the terrain never
// changes during a battle, units are never added to it, and smoke is laid
// only where a shell bursts and cleared only as a turn begins. Reading the
// whole map anew would cost more than all the rest of every army's view.
TickFacts readTick(const Battle& b, std::vector<SoundHeard> sounds, const TickFacts* previous = nullptr);

class ArmyFilter {
public:
    explicit ArmyFilter(int army);

    // The army's view of `b` after a tick in which the rules played `sounds`.
    // The battle is read, never changed (the rules' sight reaches it through
    // the thread's binding, which is why it is not const).
    ArmyView view(Battle& b, const std::vector<SoundHeard>& sounds = {});
    // The same from facts read once for every army.
    ArmyView view(Battle& b, const TickFacts& facts);

    int army() const { return army_; }

private:
    void fillPublic(const Battle& b, const TickFacts& facts, ArmyView& v) const;
    void fillOwn(const Battle& b, const TickFacts& facts, ArmyView& v);
    void fillContacts(Battle& b, const TickFacts& facts, ArmyView& v);
    void takeSight(Battle& b, const TickFacts& facts);
    void fillShellsAndSounds(Battle& b, const std::vector<SoundHeard>& sounds, ArmyView& v) const;
    void fillSmoke(const Battle& b, const std::vector<SmokeCell>& battleSmoke, ArmyView& v);
    bool sawBurstAt(int x, int y) const;

    int army_;
    uint32_t sequence_ = 0;
    uint32_t nextId_ = 1;
    std::unordered_map<int, uint32_t> ids_; // unit table entry -> id, while in the view
    std::vector<SmokeCell> knownSmoke_;      // by cell, x first
    std::vector<SmokeCell> lastBattleSmoke_; // all the battle's smoke at the previous view
    std::vector<ShownShell> lastShells_;     // what the previous view showed
    TickFacts facts_;                        // read by the filter itself, when not handed in
    // The army's sight, and what it was worked out from while not its turn.
    std::array<bool, unitTableSize> sees_{}, identifies_{};
    std::vector<SightInput> sightFrom_;
    std::vector<SmokeCell> sightSmoke_;
    bool sightKept_ = false;
    // The message line is the mover's from the tick after its turn began on.
    int32_t turnsSeen_ = -1;
    int32_t messagesAfter_ = 0;
};

} // namespace vxm::sealed
