// What the window shows before there is a battle to draw: black, with the
// message line ("Connecting...", or why it could not).
#pragma once

namespace vxm::netplay {

void renderWaitingScreen();

} // namespace vxm::netplay
