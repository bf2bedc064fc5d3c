/*
 * Draws the window before any battle exists: the message line in white, then shows the finished
 * frame.
 */
#include "vxm/netplay/netScreen.h"

#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

#include "battle/presentation/hud.h"

namespace vxm::netplay {

void renderWaitingScreen()
{
    beginTextScreen();
    glColor3f(1.0f, 1.0f, 1.0f);
    drawMessages();
    endTextScreen();
    // Swaps buffers so the drawn messages become visible.
    allegro_gl_flip();
}

} // namespace vxm::netplay
