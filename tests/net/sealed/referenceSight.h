// What an army may be shown of the other armies' units, worked out from the
// battle bound to the thread in the plainest way: the reference sight (every
// scan its own line of sight) with the turn lent to the army for the moment,
// and each unit as the window draws it. The seal tests hold the views to it,
// written apart from the filter they check.
#pragma once

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "battle/simulation/visibility.h"
#include "battle/state/battleState.h"
#include "net/sealed/armyView.h"

namespace vxm::sealed::test {

// The battle's flags as they are while it is `army`'s turn: its own turn's as
// they stand (they stay as they were while a unit drives), another's worked
// out with the turn lent. The battle is left as it was when the scope ends.
class LentTurn {
public:
    explicit LentTurn(int army) : current_(battle().currentPlayer)
    {
        for (int e = 0; e < unitTableSize; ++e)
            flags_[e] = {battle().units[e].visible, battle().units[e].identified};
        if (army != current_) {
            battle().currentPlayer = army;
            updateVisibilityEveryScan();
        }
    }
    ~LentTurn()
    {
        battle().currentPlayer = current_;
        for (int e = 0; e < unitTableSize; ++e)
            std::tie(battle().units[e].visible, battle().units[e].identified) = flags_[e];
    }
    LentTurn(const LentTurn&) = delete;
    LentTurn& operator=(const LentTurn&) = delete;

private:
    int current_;
    std::pair<bool, bool> flags_[unitTableSize];
};

inline void sortByCell(std::vector<Contact>& contacts)
{
    std::sort(contacts.begin(), contacts.end(),
              [](const Contact& a, const Contact& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
}

// The enemy units the army sees now, and every wreck; ids left 0, by cell.
inline std::vector<Contact> referenceContacts(int army)
{
    LentTurn lent(army);
    std::vector<Contact> out;
    for (int slot = 0; slot < slotsPerPlayer; ++slot)
        for (int p = 0; p < playerCount; ++p) {
            const Unit& u = unitAt(p, slot);
            if (p == army || !u.present || !u.placed || !(u.visible || u.destroyed))
                continue;
            Contact c;
            c.player = p;
            c.x = u.x;
            c.y = u.y;
            c.heading = u.heading;
            c.stepProgress = u.stepProgress;
            c.destroyed = u.destroyed;
            c.seen = u.visible;
            c.turretAngle = u.destroyed ? 0.0f : u.turretAngle;
            c.moving = !u.destroyed && u.moving;
            c.identified = !u.destroyed && u.identified;
            c.hullType = u.destroyed || u.identified ? u.hullType : unknownType;
            c.turretType = !u.destroyed && u.identified ? u.turretType : unknownType;
            out.push_back(c);
        }
    sortByCell(out);
    return out;
}

// A view's contacts as referenceContacts gives them.
inline std::vector<Contact> withoutIds(std::vector<Contact> contacts)
{
    for (Contact& c : contacts)
        c.id = 0;
    sortByCell(contacts);
    return contacts;
}

} // namespace vxm::sealed::test
