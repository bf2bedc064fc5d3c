// The card of every control, shown over the battle while H is toggled on:
// the keys and buttons as the README's table has them, grouped by the phase
// they act in, then those that work at any time.
#pragma once

#include <string>
#include <vector>

namespace vxm {

struct ControlEntry {
    std::string heading; // a group's first entry names the group; empty after
    std::string control;
    std::string effect;
};

const std::vector<ControlEntry>& controlEntries();

// H pressed: the card shown or hidden. Whether it was ever shown in this run.
void toggleControlsCard();
bool controlsCardShown();
bool controlsCardEverShown();

// Over the finished frame, on the 640 x 480 virtual screen.
void drawControlsCard();

} // namespace vxm
