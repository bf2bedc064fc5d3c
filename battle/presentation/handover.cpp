/*
 * Builds and draws the screen shown between hot-seat turns. handoverLines gives the army name,
 * round and prompt for a clamped player index, drawHandoverScreen draws them on a cleared text
 * screen with the first line in that player's colour, and renderHandoverScreen adds the flip.
 */
#include "handover.h"

#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

#include <algorithm>

#include "battle/state/battleState.h"

namespace vxm {

std::vector<HudLine> handoverLines(int player, int round)
{
    // Clamped so that armyNames is never indexed outside 0 to playerCount - 1.
    const int p = std::clamp(player, 0, playerCount - 1);
    return {
        {Align::Centre, 320, 290, battle().armyNames[p].str()},
        {Align::Centre, 320, 250, "Round " + std::to_string(round)},
        {Align::Centre, 320, 190, "Press Enter when ready"},
    };
}

void drawHandoverScreen()
{
    beginTextScreen();
    const int player = std::clamp(battle().currentPlayer, 0, playerCount - 1);
    const PlayerLook& look = playerLooks[player];
    bool first = true;
    for (const HudLine& line : handoverLines(player, battle().roundNumber)) {
        if (first)
            glColor3f(look.red, look.green, look.blue);
        else
            glColor3f(1.0f, 1.0f, 1.0f);
        first = false;
        drawHudLine(line);
    }
    glColor3f(1.0f, 1.0f, 1.0f);
    drawMessages();
    endTextScreen();
}

void renderHandoverScreen()
{
    drawHandoverScreen();
    allegro_gl_flip();
}

} // namespace vxm
