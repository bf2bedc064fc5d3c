/*
 * Equality for army views and their parts. Every field of a view counts, floats are compared by
 * their bits, and terrain matches either as the same shared copy or by equal codes.
 */
#include "net/sealed/armyView.h"

#include <bit>
#include <cstring>

namespace vxm::sealed {

namespace {

// Unlike ==, this treats a NaN as equal to the same NaN bits, and 0.0f and -0.0f as different.
bool sameFloat(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// All six faces' sdc and ac figures must match bit for bit.
bool sameFaces(const FaceArmour (&a)[6], const FaceArmour (&b)[6])
{
    for (int i = 0; i < 6; ++i)
        if (!sameFloat(a[i].sdc, b[i].sdc) || !sameFloat(a[i].ac, b[i].ac))
            return false;
    return true;
}

// Messages match on text and expiry alone, in the same order.
bool sameMessages(const std::vector<Message>& a, const std::vector<Message>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].text != b[i].text || a[i].expiry != b[i].expiry)
            return false;
    return true;
}

} // namespace

bool sameUnit(const Unit& a, const Unit& b)
{
    // Ammo and shell arrays compare element by element. The name compares as a C string bounded by
    // its array, so bytes after its first NUL do not count.
    return a.hullType == b.hullType && a.turretType == b.turretType && a.x == b.x && a.y == b.y &&
           a.heading == b.heading && sameFloat(a.turretAngle, b.turretAngle) && sameFaces(a.hullArmour, b.hullArmour) &&
           sameFloat(a.hullSdc, b.hullSdc) && sameFaces(a.turretArmour, b.turretArmour) &&
           sameFloat(a.turretSdc, b.turretSdc) && a.destroyed == b.destroyed &&
           sameFloat(a.stepProgress, b.stepProgress) && sameFloat(a.moveUsed, b.moveUsed) && a.moving == b.moving &&
           a.placed == b.placed && a.present == b.present && a.visible == b.visible && a.identified == b.identified &&
           sameFloat(a.fuel, b.fuel) && a.ammo[0] == b.ammo[0] && a.ammo[1] == b.ammo[1] &&
           a.ammoMax[0] == b.ammoMax[0] && a.ammoMax[1] == b.ammoMax[1] && a.shellType[0] == b.shellType[0] &&
           a.shellType[1] == b.shellType[1] && a.shellSlot == b.shellSlot &&
           std::strncmp(a.name, b.name, sizeof a.name) == 0 && a.hasActed == b.hasActed;
}

// Two nulls are equal, while one null and one set are not; distinct pointers are equal when their
// codes are.
bool sameTerrain(const Terrain& a, const Terrain& b) { return a == b || (a && b && *a == *b); }

bool operator==(const OwnUnit& a, const OwnUnit& b) { return a.slot == b.slot && sameUnit(a.unit, b.unit); }

bool operator==(const ArmyView& a, const ArmyView& b)
{
    // The sequence counts too, so equal contents in different views still differ. Own units
    // compare through sameUnit and messages through sameMessages.
    return a.sequence == b.sequence && a.army == b.army && a.mapWidth == b.mapWidth && a.mapHeight == b.mapHeight &&
           sameTerrain(a.terrain, b.terrain) && a.armyNames == b.armyNames && a.lastPlayer == b.lastPlayer &&
           a.currentPlayer == b.currentPlayer && a.roundNumber == b.roundNumber && a.phase == b.phase &&
           a.computerPlayers == b.computerPlayers && a.defeatsAnnounced == b.defeatsAnnounced &&
           a.turnsPassed == b.turnsPassed && a.selectedUnit == b.selectedUnit && a.moveTargetX == b.moveTargetX &&
           a.moveTargetY == b.moveTargetY && a.hotkeys == b.hotkeys && a.tally == b.tally &&
           a.ownUnits == b.ownUnits && a.contacts == b.contacts && a.smoke == b.smoke && a.shells == b.shells &&
           a.sounds == b.sounds && sameMessages(a.messages, b.messages) && a.messageTicks == b.messageTicks;
}

} // namespace vxm::sealed
