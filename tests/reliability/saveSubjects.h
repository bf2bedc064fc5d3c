// The two contents each save path alternates between while it is killed, so
// that the test can tell the old file from the new one byte for byte. They
// differ in size as well as content: a kill then also shows up as a length.
#pragma once

#include <string>

#include "battle/data/armyFile.h"
#include "battle/state/battleState.h"
#include "battle/core/emailGame.h"
#include "battle/data/mapFile.h"

namespace vxm::test {

inline MapData mapVariant(int which)
{
    MapData map = which == 0 ? MapData(256, 256, Grass) : MapData(64, 48, Water);
    map.at(3, 5) = Road;
    return map;
}

inline ArmyFile armyVariant(int which)
{
    ArmyFile army{which == 0 ? "Alpha" : "Bravo Company", {}};
    for (int i = 0; i < (which == 0 ? 3 : 17); ++i)
        army.types.push_back(ArmyUnitType{"Type " + std::to_string(i), i % 9, i % 7, 1, -1, 20, 0, 1 + i % 4});
    return army;
}

// The battle state of variant `which`; encodeBattle() then gives its stream.
inline void setBattleVariant(int which)
{
    resetBattleState();
    battle().lastPlayer = which == 0 ? 1 : 7;
    battle().mapWidth = battle().mapHeight = which == 0 ? 32 : 256;
    battle().roundNumber = which == 0 ? 2 : 40;
    for (int p = 0; p <= battle().lastPlayer; ++p) {
        battle().armyNames[p] = "Army " + std::to_string(p);
        Unit& u = unitAt(p, 0);
        u.present = u.placed = true;
        u.hullType = 8;
        u.turretType = 6;
        u.shellType[0] = u.shellType[1] = -1;
        u.x = 2 + p;
        u.y = which == 0 ? 3 : 200;
        battle().grid[u.x][u.y].unitSlot = 0;
        battle().grid[u.x][u.y].unitPlayer = p;
    }
}

} // namespace vxm::test
