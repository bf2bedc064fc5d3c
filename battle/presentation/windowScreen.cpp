/*
 * Sends drawing and screenshots to the screen the session reports: hand-over and closing through
 * their own draw functions, and the battle through the frame renderer.
 */
#include "windowScreen.h"

#include "battle/session/play.h"
#include "closing.h"
#include "frame.h"
#include "handover.h"

namespace vxm {

void renderWindowScreen()
{
    switch (session::screenShowing()) {
    case session::Screen::Handover: renderHandoverScreen(); break;
    case session::Screen::Closing: renderClosingScreen(); break;
    case session::Screen::Battle: renderFrame(); break;
    }
}

void saveWindowScreenshot()
{
    switch (session::screenShowing()) {
    case session::Screen::Handover: saveScreenshot(drawHandoverScreen); break;
    case session::Screen::Closing: saveScreenshot(drawClosingScreen); break;
    case session::Screen::Battle: saveScreenshot(); break;
    }
}

} // namespace vxm
