#include "hud.h"

#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "assets.h"
#include "battle/state/battleState.h"
#include "battle/core/logicTick.h"
#include "battle/view/view.h"
#include "battle/state/messageLine.h"
#include "battle/presentation/windowOptions.h"
#include "battle/core/turnFlow.h"
#include "battle/data/catalogue.h"
#include "frame.h"

namespace vxm {

namespace {

GLuint fontBase = 0;
constexpr int glyphCount = 256;
constexpr float glyphSize = 12.0f;
constexpr float cursorHalfWidth = 0.0375f;
constexpr float cursorHalfHeight = 0.05f;
constexpr float messageBaseline = 44.0f;
constexpr float messageStep = 10.0f;

std::string format(const char* pattern, double a, double b)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}

std::string armourLine(const char* face, const FaceArmour& armour)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s - AC:%0.1f SDC:%0.2f", face, static_cast<double>(armour.ac),
                  static_cast<double>(armour.sdc));
    return buffer;
}

// A name read from a file may lack its terminator.
std::string unitName(const Unit& u) { return std::string(u.name, strnlen(u.name, sizeof u.name)); }

} // namespace

int glyphFor(char c, int glyphSet)
{
    const int code = static_cast<signed char>(c);
    if (code < 32)
        return -1;
    return glyphSet >= 1 ? code + 96 : code - 32;
}

int centredStart(float x, const std::string& text)
{
    return static_cast<int>(x - static_cast<float>(text.size()) * (glyphAdvance / 2.0f));
}

int rightStart(float x, const std::string& text)
{
    return static_cast<int>(x - static_cast<float>(text.size()) * glyphAdvance);
}

std::vector<HudLine> unitPanelLines(const Unit& u)
{
    std::vector<HudLine> lines;
    // Faces are stored front, right, back, left, top and listed front, back,
    // left, right, top.
    static const struct {
        const char* name;
        int face;
    } order[5] = {{"FA", FaceFront}, {"BA", FaceBack}, {"LA", FaceLeft}, {"RA", FaceRight}, {"TA", FaceTop}};

    if (validTurret(u.turretType)) {
        const TurretType& turret = turretTypes[u.turretType];
        lines.push_back({Align::Left, 4, 466, turret.name});
        for (int k = 0; k < 5; ++k)
            lines.push_back({Align::Left, 4, 456.0f - 10.0f * k, armourLine(order[k].name, u.turretArmour[order[k].face])});
        if (turret.weaponIndex >= 0 && turret.weaponIndex < weaponTypeCount) {
            lines.push_back({Align::Left, 4, 396, weaponTypes[turret.weaponIndex].name});
            const int slot = std::clamp(u.shellSlot, 0, 1);
            const int shell = u.shellType[slot];
            char buffer[128];
            std::snprintf(buffer, sizeof buffer, "shell: %s ammo: %d", validShell(shell) ? shellTypes[shell].name : "none",
                          u.ammo[slot]);
            lines.push_back({Align::Left, 4, 386, buffer});
        }
        if (u.turretType == refuelTurret) {
            char buffer[96];
            std::snprintf(buffer, sizeof buffer, "Ammo Stocks: %d   Fuel Stocks: %d", u.ammo[0], u.ammo[1]);
            lines.push_back({Align::Left, 4, 386, buffer});
        }
    }
    if (validHull(u.hullType)) {
        lines.push_back({Align::Right, 636, 466, hullTypes[u.hullType].name});
        for (int k = 0; k < 5; ++k)
            lines.push_back({Align::Right, 636, 456.0f - 10.0f * k, armourLine(order[k].name, u.hullArmour[order[k].face])});
    }
    lines.push_back({Align::Centre, 320, 466, unitName(u)});
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "Fuel Left %0.2fL", static_cast<double>(u.fuel - u.moveUsed));
    lines.push_back({Align::Centre, 320, 456, buffer});
    std::snprintf(buffer, sizeof buffer, "Position %d:%d", u.x, u.y);
    lines.push_back({Align::Centre, 320, 436, buffer});
    lines.push_back({Align::Centre, 320, 426, format("Hull SDC: %0.2f", static_cast<double>(u.hullSdc), 0)});
    lines.push_back({Align::Centre, 320, 416, format("Turret SDC: %0.2f", static_cast<double>(u.turretSdc), 0)});
    return lines;
}

namespace {

// A glyph's quad in the 16 x 16 sheet, `left` along the line.
void glyphQuad(int g, float left)
{
    const float cell = 1.0f / 16.0f;
    const float s0 = static_cast<float>(g % 16) * cell, t0 = static_cast<float>(g / 16) * cell;
    glTexCoord2f(s0, t0 + cell);
    glVertex2f(left, 0.0f);
    glTexCoord2f(s0 + cell, t0 + cell);
    glVertex2f(left + glyphSize, 0.0f);
    glTexCoord2f(s0 + cell, t0);
    glVertex2f(left + glyphSize, glyphSize);
    glTexCoord2f(s0, t0);
    glVertex2f(left, glyphSize);
}

// A whole line as one quad list: the glyph lists each move the matrix,
// and every move costs a software rasteriser a draw of its own. The glyph
// positions are whole numbers, exact either way, so they land on the same
// pixels.
void glyphQuads(const std::string& text, int glyphSet)
{
    glBegin(GL_QUADS);
    float left = 0.0f;
    for (char c : text) {
        int g = glyphFor(c, glyphSet);
        if (g >= 0 && g < glyphCount) {
            glyphQuad(g, left);
            left += glyphAdvance;
        }
    }
    glEnd();
}

void deleteStrip();

} // namespace

void buildFont()
{
    allegro_gl_begin();
    fontBase = glGenLists(glyphCount);
    if (fontBase != 0) {
        const float cell = 1.0f / 16.0f;
        for (int g = 0; g < glyphCount; ++g) {
            const float s0 = static_cast<float>(g % 16) * cell, t0 = static_cast<float>(g / 16) * cell;
            glNewList(fontBase + static_cast<GLuint>(g), GL_COMPILE);
            glBegin(GL_QUADS);
            glTexCoord2f(s0, t0 + cell);
            glVertex2f(0.0f, 0.0f);
            glTexCoord2f(s0 + cell, t0 + cell);
            glVertex2f(glyphSize, 0.0f);
            glTexCoord2f(s0 + cell, t0);
            glVertex2f(glyphSize, glyphSize);
            glTexCoord2f(s0, t0);
            glVertex2f(0.0f, glyphSize);
            glEnd();
            glTranslatef(glyphAdvance, 0.0f, 0.0f);
            glEndList();
        }
    }
    allegro_gl_end();
}

void deleteFont()
{
    if (fontBase != 0) {
        allegro_gl_begin();
        glDeleteLists(fontBase, glyphCount);
        allegro_gl_end();
        fontBase = 0;
    }
    deleteStrip();
}

void beginVirtualScreen()
{
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 640.0, 0.0, 480.0, -100.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void endVirtualScreen()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
}

void drawText(float x, float y, const std::string& text, int glyphSet, bool opaque)
{
    if (fontBase == 0)
        return;
    allegro_gl_begin();
    if (opaque)
        glDisable(GL_BLEND);
    else
        glEnable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    beginVirtualScreen();
    glTranslatef(x, y, 0.0f);
    // Bytes that name no glyph are skipped here rather than left to name
    // whatever list happens to sit below the font.
    if (windowOptions().literalDraw) {
        for (char c : text) {
            int g = glyphFor(c, glyphSet);
            if (g >= 0 && g < glyphCount)
                glCallList(fontBase + static_cast<GLuint>(g));
        }
    } else {
        glyphQuads(text, glyphSet);
    }
    endVirtualScreen();
    glDisable(GL_BLEND);
    allegro_gl_end();
}

namespace {

// Lines of text kept as one texture, composed from the font's glyph sheet
// only when they change: a software rasteriser pays for every little glyph
// quad far more than for the pixels it fills, and the hint line stays the
// same for many frames.
constexpr int sheetSize = 256;                 // Font.bmp
constexpr int cellTexels = sheetSize / 16;      // a glyph's cell
constexpr int advanceTexels = cellTexels * 3 / 4; // glyphAdvance 9 of a 12-wide glyph
constexpr int stripWidth = 1024, stripLines = 4, stripHeight = stripLines * cellTexels;

// A rectangle of a line's band that holds lit texels, in texels of the
// strip: columns [left, right), rows [top, bottom) counted from the band's top.
struct TexelSpan {
    int line, left, right, top, bottom;
};

struct TextStrip {
    GLuint texture = 0;
    std::vector<std::string> lines;
    std::vector<uint8_t> sheet; // the glyph sheet's texels, read back once
    std::vector<TexelSpan> spans; // where the lines light anything
};
TextStrip strip;

void addGlyph(std::vector<uint8_t>& rgb, int g, int left, int top)
{
    const int sx = (g % 16) * cellTexels, sy = (g / 16) * cellTexels;
    for (int y = 0; y < cellTexels; ++y)
        for (int x = 0; x < cellTexels && left + x < stripWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t& to = rgb[(std::size_t(top + y) * stripWidth + std::size_t(left + x)) * 3 + std::size_t(c)];
                const uint8_t from = strip.sheet[(std::size_t(sy + y) * sheetSize + std::size_t(sx + x)) * 3 + std::size_t(c)];
                to = static_cast<uint8_t>(std::min(255, to + from)); // glyphs overlap, added as on screen
            }
}

bool litColumn(const std::vector<uint8_t>& rgb, int line, int column)
{
    for (int y = line * cellTexels; y < (line + 1) * cellTexels; ++y) {
        const uint8_t* texel = &rgb[(std::size_t(y) * stripWidth + std::size_t(column)) * 3];
        if (texel[0] | texel[1] | texel[2])
            return true;
    }
    return false;
}

// One line's lit texels as few rectangles as cover them: runs of lit columns
// (apart at the blanks between words), each cut to the rows it lights. What
// is left out is dark and added nothing; a texel of margin keeps the filter's
// reach at the edges as it was.
void findSpans(const std::vector<uint8_t>& rgb, int line, std::vector<TexelSpan>& spans)
{
    constexpr int gapTexels = 6, margin = 1;
    int column = 0;
    while (column < stripWidth) {
        while (column < stripWidth && !litColumn(rgb, line, column))
            ++column;
        if (column == stripWidth)
            return;
        TexelSpan span{line, column, column, cellTexels, 0};
        for (int dark = 0; column < stripWidth && dark < gapTexels; ++column) {
            dark = litColumn(rgb, line, column) ? 0 : dark + 1;
            if (dark == 0)
                span.right = column + 1;
        }
        for (int y = 0; y < cellTexels; ++y)
            for (int x = span.left; x < span.right; ++x)
                if (const uint8_t* t = &rgb[(std::size_t(line * cellTexels + y) * stripWidth + std::size_t(x)) * 3];
                    t[0] | t[1] | t[2]) {
                    span.top = std::min(span.top, y);
                    span.bottom = std::max(span.bottom, y + 1);
                }
        span.left = std::max(0, span.left - margin);
        span.right = std::min(stripWidth, span.right + margin);
        span.top = std::max(0, span.top - margin);
        span.bottom = std::min(cellTexels, span.bottom + margin);
        spans.push_back(span);
    }
}

// Composes and uploads the lines when they differ from the last; false when
// there is no texture to draw with.
bool prepareStrip(const std::vector<std::string>& lines)
{
    if (strip.texture != 0 && strip.lines == lines)
        return true;
    if (strip.sheet.empty()) {
        strip.sheet.resize(std::size_t(sheetSize) * sheetSize * 3);
        glBindTexture(GL_TEXTURE_2D, fontTexture);
        GLint width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        if (width != sheetSize)
            return false;
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, strip.sheet.data());
    }
    std::vector<uint8_t> rgb(std::size_t(stripWidth) * stripHeight * 3, 0);
    for (std::size_t k = 0; k < lines.size() && k < stripLines; ++k) {
        int left = 0;
        for (char c : lines[k]) {
            const int g = glyphFor(c, 0);
            if (g >= 0 && g < glyphCount) {
                addGlyph(rgb, g, left, int(k) * cellTexels);
                left += advanceTexels;
            }
        }
    }
    if (strip.texture == 0)
        glGenTextures(1, &strip.texture);
    glBindTexture(GL_TEXTURE_2D, strip.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, stripWidth, stripHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    strip.spans.clear();
    for (int k = 0; k < static_cast<int>(lines.size()) && k < stripLines; ++k)
        findSpans(rgb, k, strip.spans);
    const GLint filter = windowOptions().bilinearFiltering ? GL_LINEAR : GL_NEAREST; // as the font's own
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    strip.lines = lines;
    return strip.texture != 0;
}

void deleteStrip()
{
    if (strip.texture != 0) {
        allegro_gl_begin();
        glDeleteTextures(1, &strip.texture);
        allegro_gl_end();
    }
    strip = TextStrip{};
}

} // namespace

void drawTextLines(float x, float y, float step, const std::vector<std::string>& lines)
{
    if (lines.empty())
        return;
    allegro_gl_begin();
    if (prepareStrip(lines)) {
        glEnable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, strip.texture);
        beginVirtualScreen();
        // Only the rectangles that light anything: a software rasteriser pays
        // for every pixel a quad covers, dark or not.
        constexpr float scale = glyphSize / cellTexels; // screen units a texel
        glBegin(GL_QUADS);
        for (const TexelSpan& span : strip.spans) {
            const float bandTop = y - step * static_cast<float>(span.line) + glyphSize;
            const float x0 = x + scale * static_cast<float>(span.left), x1 = x + scale * static_cast<float>(span.right);
            const float y0 = bandTop - scale * static_cast<float>(span.bottom);
            const float y1 = bandTop - scale * static_cast<float>(span.top);
            const float s0 = static_cast<float>(span.left) / stripWidth, s1 = static_cast<float>(span.right) / stripWidth;
            const int bandRow = span.line * cellTexels;
            const float t0 = static_cast<float>(bandRow + span.bottom) / stripHeight;
            const float t1 = static_cast<float>(bandRow + span.top) / stripHeight;
            glTexCoord2f(s0, t0);
            glVertex2f(x0, y0);
            glTexCoord2f(s1, t0);
            glVertex2f(x1, y0);
            glTexCoord2f(s1, t1);
            glVertex2f(x1, y1);
            glTexCoord2f(s0, t1);
            glVertex2f(x0, y1);
        }
        glEnd();
        endVirtualScreen();
        glDisable(GL_BLEND);
    }
    allegro_gl_end();
}

void drawTextCentred(float x, float y, const std::string& text, int glyphSet, bool opaque)
{
    drawText(static_cast<float>(centredStart(x, text)), y - 6.0f, text, glyphSet, opaque);
}

void drawTextRight(float x, float y, const std::string& text, int glyphSet, bool opaque)
{
    drawText(static_cast<float>(rightStart(x, text)), y, text, glyphSet, opaque);
}

void beginTextScreen()
{
    allegro_gl_begin();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
}

void endTextScreen()
{
    glColor3f(1.0f, 1.0f, 1.0f);
    glFlush();
    allegro_gl_end();
}

void drawHudLine(const HudLine& line)
{
    if (line.align == Align::Centre)
        drawTextCentred(line.x, line.y, line.text, 0, false);
    else if (line.align == Align::Right)
        drawTextRight(line.x, line.y, line.text, 0, false);
    else
        drawText(line.x, line.y, line.text, 0, false);
}

void drawMessages()
{
    expireMessages();
    float y = messageBaseline;
    for (const Message& m : messages()) {
        drawText(4.0f, y, m.text, 0, false);
        y += messageStep;
        if (y > 480.0f)
            break; // the rest would be off the screen
    }
}

float hintBaseline(std::size_t messagesShown)
{
    // A gap of half a line keeps the hint apart from the newest report.
    return messageBaseline + messageStep * (static_cast<float>(messagesShown) + 0.5f);
}

namespace {

void drawMouseCursor()
{
    const float mx = windowView().pickX, my = windowView().pickY;
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(1.0f, 0.5f, 0.0f, 0.5f);
    glRectf(mx - cursorHalfWidth, my - cursorHalfHeight, mx + cursorHalfWidth, my + cursorHalfHeight);
    glDisable(GL_BLEND);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_LINES);
    glVertex2f(mx - cursorHalfWidth, my);
    glVertex2f(mx + cursorHalfWidth, my);
    glVertex2f(mx, my - cursorHalfHeight);
    glVertex2f(mx, my + cursorHalfHeight);
    glEnd();
    glEnable(GL_TEXTURE_2D);
}

} // namespace

void drawHud(bool showUnitPanel, const std::vector<std::string>& hint)
{
    allegro_gl_begin();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE); // the 2D shapes are not wound for culling
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    drawMouseCursor();
    // Glyphs are added to the picture: their black cells leave it unchanged.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);

    const int player = std::clamp(battle().currentPlayer, 0, playerCount - 1);
    const PlayerLook& look = playerLooks[player];
    glColor3f(look.red, look.green, look.blue);
    drawTextRight(636, 9, phaseCaption(player), 0, true);
    glColor3f(1.0f, 1.0f, 1.0f);

    const Unit* u = selectedRecordOfCurrent();
    if (battle().phase == PlacementPhase && u) {
        drawText(4, 24, unitName(*u), 0, false);
        drawText(4, 14, validTurret(u->turretType) ? turretTypes[u->turretType].name : "", 0, false);
        drawText(4, 4, validHull(u->hullType) ? hullTypes[u->hullType].name : "", 0, false);
    }
    if (showUnitPanel && u) {
        for (const HudLine& line : unitPanelLines(*u)) {
            switch (line.align) {
            case Align::Left: drawText(line.x, line.y, line.text, 0, false); break;
            case Align::Centre: drawTextCentred(line.x, line.y, line.text, 0, false); break;
            case Align::Right: drawTextRight(line.x, line.y, line.text, 0, false); break;
            }
        }
    }
    drawMessages();
    if (!hint.empty()) {
        // Pale gold, apart from the white reports.
        glColor3f(1.0f, 0.85f, 0.45f);
        const float bottom = hintBaseline(messages().size());
        drawTextLines(4.0f, bottom + messageStep * static_cast<float>(hint.size() - 1), messageStep, hint);
        glColor3f(1.0f, 1.0f, 1.0f);
    }
    glEnable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    allegro_gl_end();
}

} // namespace vxm
