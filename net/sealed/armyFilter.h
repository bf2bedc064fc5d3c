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
// the server keeps one filter for each army for the whole game.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "net/sealed/armyView.h"

namespace vxm::sealed {

class ArmyFilter {
public:
    explicit ArmyFilter(int army);

    // The army's view of `b` after a tick in which the rules played `sounds`.
    // The battle is read, never changed (the rules' sight reaches it through
    // the thread's binding, which is why it is not const).
    ArmyView view(Battle& b, const std::vector<SoundHeard>& sounds = {});

    int army() const { return army_; }

private:
    void fillPublic(const Battle& b, ArmyView& v) const;
    void fillOwn(const Battle& b, ArmyView& v) const;
    void fillContacts(Battle& b, ArmyView& v);
    void fillShellsAndSounds(Battle& b, const std::vector<SoundHeard>& sounds, ArmyView& v) const;
    void fillSmoke(const Battle& b, ArmyView& v);
    bool sawBurstAt(int x, int y) const;

    int army_;
    uint32_t sequence_ = 0;
    uint32_t nextId_ = 1;
    std::unordered_map<int, uint32_t> ids_; // unit table entry -> id, while in the view
    std::vector<SmokeCell> knownSmoke_;      // by cell, x first
    std::vector<SmokeCell> lastBattleSmoke_; // all the battle's smoke at the previous view
    std::vector<ShownShell> lastShells_;     // what the previous view showed
};

} // namespace vxm::sealed
