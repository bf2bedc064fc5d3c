// Loading the map and the armies of a new battle into the battle state.
//
// Both files come from other players: each is read and checked whole before
// anything is copied into the battle, so a refused file leaves no half-loaded
// army or map behind.
#pragma once

#include <array>
#include <string>

#include "battle/data/armyFile.h"
#include "battle/state/battleState.h"

namespace vxm {

// Looks "maps/" + the file-name part of `name` up in the game directory, then
// in basevxm, and copies its terrain into the grid. Logs "Map Loaded\n", or
// "Map not found\n" / a line naming the fault; false means start-up must end.
bool loadMap(const std::string& name);

// Turns files[0..lastPlayer] into units: Head Quarters in slot 0, the
// file's types in order from slot 1, supply units forced onto the refuel
// turret. Logs as it goes; false (after a line naming file and reason) when an
// army file is refused, and then no army at all has been fielded.
bool loadArmies(const std::array<Text, playerCount>& files);

// One army file's units for player p, checked but not yet fielded; for the
// loader and its tests.
bool buildArmy(int player, const std::string& path, std::string& error);

} // namespace vxm
