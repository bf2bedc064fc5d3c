// What the program tests give the real VXM: a working folder of its own and
// a small battle to continue.
#pragma once

#include <filesystem>
#include <string>

#include "battle/data/armyFile.h"
#include "battle/state/battleState.h"
#include "battle/data/mapFile.h"
#include "support/tempDir.h"

namespace vxm::test {

// A working folder with the generated textures, models and sounds of the run
// directory, a 64 x 64 grass map "Field.vxt" and the armies "North.vxa" and
// "South.vxa" of one tank each.
struct Battlefield {
    TempDir dir;
    Battlefield()
    {
        std::filesystem::create_directories(dir.file("basevxm/maps"));
        for (const char* shared : {"bmp", "models", "sounds", "color.clr"})
            std::filesystem::create_symlink(std::string(VXM_RUN_DIR) + "/basevxm/" + shared,
                                            dir.file(std::string("basevxm/") + shared));
        dir.write("basevxm/maps/Field.vxt", encodeMap(MapData(64, 64)));
        ArmyFile army{"North", {ArmyUnitType{"Tank", 1, 0, 1, 2, 20, 10, 3}}};
        dir.write("North.vxa", encodeArmy(army));
        army.name = "South";
        dir.write("South.vxa", encodeArmy(army));
    }
};

// The battle state of a fresh game between North and South on a map of
// this size, player 0 to move, ready for a test to fill and save.
inline void startNorthAgainstSouth(int32_t mapSize)
{
    resetBattleState();
    battle().lastPlayer = 1;
    battle().mapWidth = battle().mapHeight = mapSize;
    battle().armyNames[0] = "North";
    battle().armyNames[1] = "South";
}

} // namespace vxm::test
