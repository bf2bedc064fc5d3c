#include "handover.h"

#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

#include <algorithm>

#include "battle/state/battleState.h"

namespace vxm {

std::vector<HudLine> handoverLines(int player, int round)
{
    const int p = std::clamp(player, 0, playerCount - 1);
    return {
        {Align::Centre, 320, 290, armyNames[p].str()},
        {Align::Centre, 320, 250, "Round " + std::to_string(round)},
        {Align::Centre, 320, 190, "Press Enter when ready"},
    };
}

void drawHandoverScreen()
{
    allegro_gl_begin();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);

    const int player = std::clamp(currentPlayer, 0, playerCount - 1);
    const PlayerLook& look = playerLooks[player];
    bool first = true;
    for (const HudLine& line : handoverLines(player, roundNumber)) {
        if (first)
            glColor3f(look.red, look.green, look.blue);
        else
            glColor3f(1.0f, 1.0f, 1.0f);
        first = false;
        drawTextCentred(line.x, line.y, line.text, 0, false);
    }
    glColor3f(1.0f, 1.0f, 1.0f);
    drawMessages();
    glFlush();
    allegro_gl_end();
}

void renderHandoverScreen()
{
    drawHandoverScreen();
    allegro_gl_flip();
}

} // namespace vxm
