/*
 * Holds the controls card's on/off state and draws the card: a translucent dark panel sized to the
 * entries, a title, then each group's heading followed by its control and effect columns.
 * cardHeight and drawControlsCard step through the same entries with the same spacing, so the
 * panel ends where the last line does; a change to one needs the same change in the other.
 */
#include "controlsCard.h"

#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

#include "hud.h"

namespace vxm {

namespace {

bool shown = false;
// Stays true once the card has been shown, even after it is hidden again.
bool everShown = false;

constexpr float cardLeft = 12.0f, cardRight = 628.0f, cardTop = 466.0f;
constexpr float controlX = 28.0f, effectX = 222.0f;
constexpr float lineStep = 13.0f, groupGap = 6.0f;

void darkenBehind(float bottom)
{
    allegro_gl_begin();
    beginVirtualScreen();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.0f, 0.0f, 0.0f, 0.8f);
    // At 0.8 alpha a fifth of the battle shows through; the top reaches 8 above cardTop, where the
    // title line is drawn.
    glRectf(cardLeft, bottom, cardRight, cardTop + 8.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE); // the font's own blending
    glEnable(GL_TEXTURE_2D);
    endVirtualScreen();
    glDisable(GL_DEPTH_TEST); // as the overlay has it
    allegro_gl_end();
}

float cardHeight()
{
    // With the 23 entries and 4 headings this gives 13 + 23 x 13 + 4 x 19 = 388, so the panel's
    // bottom is 466 - 388 = 78.
    float height = lineStep; // the title
    for (const ControlEntry& e : controlEntries())
        height += lineStep + (e.heading.empty() ? 0.0f : lineStep + groupGap);
    return height;
}

} // namespace

const std::vector<ControlEntry>& controlEntries()
{
    // An empty heading continues the group above, and an empty control continues the previous
    // line's effect text.
    static const std::vector<ControlEntry> entries{
        {"Placement phase", "left click", "place the unit named at the bottom left"},
        {"Movement phase", "left click", "select a unit of yours"},
        {"", "Alt pressed", "mark the way to the cell under the pointer"},
        {"", "Ctrl + left click", "drive the selected unit along the marked way"},
        {"", "F9", "end the movement phase"},
        {"Attack phase", "left click", "select a unit of yours"},
        {"", "Alt + left click", "fire; a supply unit: rearm and refuel"},
        {"", "", "a unit of yours beside it"},
        {"", "W", "switch the selected unit's shell"},
        {"", "F9", "end the turn: the next player's"},
        {"At any time", "right button + mouse", "turn the view; with Alt: camera height"},
        {"", "pointer at an edge", "scroll"},
        {"", "0-9, Shift+0-9", "recall / store a unit hotkey"},
        {"", "S", "unit shadows on or off"},
        {"", "V", "sight arcs of the selected unit"},
        {"", "F1", "unit information"},
        {"", "F2", "save the game (hot-seat play)"},
        {"", "F12", "screenshot"},
        {"", "Space (held)", "hurry the computer's turn"},
        {"", "Enter", "hand-over screen: show the battle;"},
        {"", "", "at the end: battle or closing screen"},
        {"", "H", "this card on or off"},
        {"", "Ctrl+Q", "quit"},
    };
    return entries;
}

void toggleControlsCard()
{
    shown = !shown;
    everShown = everShown || shown;
}

bool controlsCardShown() { return shown; }
bool controlsCardEverShown() { return everShown; }

void drawControlsCard()
{
    darkenBehind(cardTop - cardHeight());
    float y = cardTop - lineStep;
    glColor3f(1.0f, 0.9f, 0.5f);
    drawTextCentred(320.0f, cardTop, "Controls    (H: hide this card)", 0, false);
    for (const ControlEntry& e : controlEntries()) {
        if (!e.heading.empty()) {
            // The gap comes before the heading, so each group is set apart from the one above it.
            y -= groupGap;
            glColor3f(1.0f, 0.9f, 0.5f);
            drawText(cardLeft + 6.0f, y, e.heading, 0, false);
            y -= lineStep;
        }
        glColor3f(1.0f, 1.0f, 1.0f);
        drawText(controlX, y, e.control, 0, false);
        drawText(effectX, y, e.effect, 0, false);
        y -= lineStep;
    }
}

} // namespace vxm
