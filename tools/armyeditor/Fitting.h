// The rules of the army editor that need no window: which turrets a hull
// offers, which shells a turret offers, the rounds a slot may hold, and what
// the editor accepts from an army file.
//
// The forms only fill their lists from these, so the rules can be checked
// against the catalogue without opening a dialog.
#pragma once

#include <string>
#include <vector>

#include "battle/data/armyFile.h"
#include "battle/data/catalogue.h"

namespace vxm::army {

// Every hull but the Head Quarters and every turret but the Refuel Unit: the
// battle program hands those out itself.
inline constexpr int offeredHullCount = headQuartersHull;
inline constexpr int offeredTurretCount = refuelTurret;
inline constexpr int maxAmmo = 30;

// Table indexes of the turrets the hull takes, in list order; none for a hull
// of -1, one outside the catalogue, or one that takes no turret.
std::vector<int> turretsOffered(int hull);

// Table indexes of the shells the turret fires, in list order; none for a
// turret without a weapon or outside the catalogue.
std::vector<int> shellsOffered(int turret);

int clampAmmo(long long rounds);

// What the editor takes from a file beyond its structure: names that fit the
// 64-byte buffers of every reader, and catalogue indexes that exist (-1 is
// allowed everywhere, as the editor itself saves types without parts). Empty
// when all is well, else one sentence naming the file and the field.
std::string checkEditorArmy(const ArmyFile& army, const std::string& fileName);

} // namespace vxm::army
