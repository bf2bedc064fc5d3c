// The points price of unit types and whole armies, so that players can agree
// on armies of equal worth. Only shown, never stored.
#pragma once

#include <cstdint>

#include "battle/data/armyFile.h"

namespace vxm {

struct PointsFigures {
    int32_t hull = 0;
    int32_t turret = 0;
    int32_t ammo1 = 0;
    int32_t ammo2 = 0;
    int32_t total = 0;
    bool operator==(const PointsFigures&) const = default;
};

// A part whose index is -1 (or outside the catalogue) adds nothing.
PointsFigures typePoints(const ArmyUnitType& type);

// Sum over the types of unit count x type worth; the Head Quarters that the
// battle adds is not counted.
PointsFigures armyPoints(const ArmyFile& army);

} // namespace vxm
