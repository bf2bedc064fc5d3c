/*
 * Clears the screen to black, draws the HUD's messages over it in white, unlit and additively
 * blended, then flips the buffer so the finished frame shows.
 */
#include "battle/netplay/netScreen.h"

#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

#include "battle/presentation/hud.h"

namespace vxm::netplay {

void renderWaitingScreen()
{
    allegro_gl_begin();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor3f(1.0f, 1.0f, 1.0f);
    drawMessages();
    glFlush();
    allegro_gl_end();
    allegro_gl_flip();
}

} // namespace vxm::netplay
