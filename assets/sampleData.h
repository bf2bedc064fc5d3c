// The maps and armies a fresh install plays with: four maps of different
// character and four armies of equal points that between them field every
// hull and turret the army editor offers.
#pragma once

#include <string>
#include <vector>

#include "battle/data/armyFile.h"
#include "battle/data/mapFile.h"

namespace vxm::assets {

struct SampleMap {
    std::string fileName; // in basevxm/maps
    MapData map;
};

struct SampleArmy {
    std::string fileName; // in the run directory
    ArmyFile army;
};

std::vector<SampleMap> sampleMaps();
std::vector<SampleArmy> sampleArmies();

// The training battle: a small map and two small armies, the first with one
// unit of each kind a newcomer learns (a tank, a hover unit, a lobbed gun, a
// supply unit), the second a few units for the computer. Army file names
// are relative to basevxm, as the battle's -training looks them up.
struct TrainingData {
    SampleMap map;
    std::vector<SampleArmy> armies;
};
TrainingData trainingData();

// The centre of player p's placement zone on a map of the given size, as the
// battle computes it (fraction of the size, truncated to a cell).
struct Cell {
    int x, y;
};
Cell startCell(int player, int width, int height);

} // namespace vxm::assets
