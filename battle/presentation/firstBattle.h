// Whether the person at this window is fighting a first battle: none played
// to its closing screen before (a marker in the user's data folder says so),
// or the training battle. A first battle mentions the controls card at its
// start and suggests the next step on its closing screen.
#pragma once

#include <string>

namespace vxm {

// Asked once a run: a battle finished in this run is still the first.
bool firstBattle();

// The closing screen has shown: later runs are no longer first battles.
// Written once a run; a marker that cannot be written only means the
// suggestions come again.
void noteBattleFinished();

// The marker's path; empty without a data folder.
std::string finishedBattleMarker();

} // namespace vxm
