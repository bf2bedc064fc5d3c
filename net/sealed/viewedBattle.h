// The battle a program of a sealed game holds: made from its army's views
// alone, so that it holds no unit its player cannot see.
//
// The window draws, selects and gives orders from it as from any battle: the
// army's own units stand in their own slots, whole; each enemy unit in sight
// stands in a slot of its player's that the viewed battle hands out itself
// (the lowest free one, kept while the unit stays in sight), so that the
// slots say nothing the view did not. An enemy not yet identified carries
// the first hull and turret of the catalogue, which the window draws only as
// the turning marker of a contact. The path shown while Alt is held is worked
// out here, on what the player knows: a hidden unit does not block it, and
// the server's battle, which holds every unit, decides where the unit stops.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "net/sealed/armyView.h"

namespace vxm::sealed {

class ViewedBattle {
public:
    ViewedBattle();
    // Builds the views into `into` (the window's own battle), which must
    // outlive this: the window then draws, picks and plans paths on it as
    // on any battle. Its outlets (the sound door) stay as they are.
    explicit ViewedBattle(Battle& into);

    // Makes the battle what `view` shows, and nothing else. The view must be
    // a checked one (decodeViewFrame checks every view it makes).
    void apply(const ArmyView& view);

    Battle& battle() { return *battle_; }
    const Battle& battle() const { return *battle_; }
    ViewedBattle(const ViewedBattle&) = delete;
    ViewedBattle& operator=(const ViewedBattle&) = delete;

    // The slot that shows the contact with this id, or -1.
    int slotOf(uint32_t contactId) const;

private:
    struct Held {
        int32_t player;
        int32_t slot;
    };
    void emptyCells();
    void applyMap(const ArmyView& view);
    void applyCounters(const ArmyView& view);
    void applyUnits(const ArmyView& view);
    void placeContacts(const ArmyView& view);
    void applyCells(const ArmyView& view);
    void applyEffects(const ArmyView& view);

    std::unique_ptr<Battle> own_; // none when it builds into another's
    Battle* battle_;
    Terrain terrain_;                     // as last applied
    std::map<uint32_t, Held> held_;       // contact id -> its slot
    std::vector<std::pair<int, int>> marked_; // cells given a unit or smoke by the last view
    std::vector<int> filled_;                 // unit-table entries the last view filled
};

} // namespace vxm::sealed
