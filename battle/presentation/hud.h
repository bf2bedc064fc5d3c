// Text and the head-up display: one bitmap font of 16 x 16 glyphs turned into
// display lists, placed on a virtual 640 x 480 screen whatever the window
// size; the mouse cursor, the phase caption, the placement captions, the unit
// panel and the message line.
#pragma once

#include <string>
#include <vector>

namespace vxm {

struct Unit;

inline constexpr float glyphAdvance = 9.0f; // virtual pixels; glyphs are 12 wide

// The glyph a byte draws in glyph set 0 or 1, or -1 for a byte that draws
// nothing (below 32, or above 127 taken as a signed byte).
int glyphFor(char c, int glyphSet);

// Left edge of a text drawn centred on x, or ending at x.
int centredStart(float x, const std::string& text);
int rightStart(float x, const std::string& text);

enum class Align { Left, Centre, Right };
struct HudLine {
    Align align;
    float x, y;
    std::string text;
};
// The F1 panel of a unit: turret and its armour on the left, hull on the
// right, name, fuel, position and structure in the middle.
std::vector<HudLine> unitPanelLines(const Unit& u);

void buildFont();
void deleteFont();

// The 640 x 480 virtual screen, depth test off, over whatever matrices are
// set; the end puts them back and the depth test on. Inside a GL block.
void beginVirtualScreen();
void endVirtualScreen();

void drawText(float x, float y, const std::string& text, int glyphSet, bool opaque);
void drawTextCentred(float x, float y, const std::string& text, int glyphSet, bool opaque);
void drawTextRight(float x, float y, const std::string& text, int glyphSet, bool opaque);
// Lines (at most four) from y downwards, `step` apart, blended, drawn from
// one texture made again only when the lines change.
void drawTextLines(float x, float y, float step, const std::vector<std::string>& lines);

// Drops expired messages, then draws the rest from y 44 upwards, newest first.
void drawMessages();

// The black screens of text (the hand-over, the closing, the connecting
// screen): the window cleared to black and set up for the font, lines drawn
// in between, then flushed. The colour is the caller's until the end.
void beginTextScreen();
void endTextScreen();
void drawHudLine(const HudLine& line);

// The hint line's lines, bottom one first, stand just above the messages
// on screen, so that neither covers the other: y of the bottom line.
float hintBaseline(std::size_t messagesShown);

// The 2D overlay over the finished 3D view; the hint's lines (top one
// first) over the message line when there are any.
void drawHud(bool showUnitPanel, const std::vector<std::string>& hint = {});

} // namespace vxm
