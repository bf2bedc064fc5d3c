#include "terrain.h"

#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "assets.h"
#include "battle/state/battleState.h"
#include "battle/state/messageLine.h"
#include "battle/core/logicTick.h"
#include "battle/view/view.h"
#include "battle/presentation/windowOptions.h"
#include "scene.h"
#include "frame.h"

namespace vxm {

namespace {

enum Terrain : int32_t { Grass = 0, Road = 1, Water = 2, Bridge = 3, Wall = 4 };

constexpr float waterLevel = -0.25f;
constexpr float wallTop = 1.0f;
constexpr float smokeTop = 1.5f;

struct Corner {
    float s, t, x, y, z;
};

// The cell passes below describe each quad once; a sink decides whether it
// goes to the driver at once (the literal path, a bind and a begin/end pair
// for every quad) or into the batches of the cached window.
struct QuadSink {
    virtual ~QuadSink() = default;
    virtual void bind(GLuint texture) = 0;
    virtual void quad(float nx, float ny, float nz, const Corner (&c)[4]) = 0;
};

struct ImmediateSink final : QuadSink {
    void bind(GLuint texture) override { glBindTexture(GL_TEXTURE_2D, texture); }
    void quad(float nx, float ny, float nz, const Corner (&c)[4]) override
    {
        glBegin(GL_QUADS);
        glNormal3f(nx, ny, nz);
        for (const Corner& k : c) {
            glTexCoord2f(k.s, k.t);
            glVertex3f(k.x, k.y, k.z);
        }
        glEnd();
    }
};

// Laid out as GL_T2F_N3F_V3F, so one interleaved array feeds a whole batch.
struct ArrayVertex {
    float s, t, nx, ny, nz, x, y, z;
};
static_assert(sizeof(ArrayVertex) == 8 * sizeof(float));

struct Batch {
    GLuint texture;
    std::vector<ArrayVertex> vertices; // four per quad
};

// Quads gathered per texture, in the order the textures first turn up.
struct BatchSink final : QuadSink {
    std::vector<Batch> batches;
    std::size_t current = 0;

    void clear()
    {
        for (Batch& b : batches)
            b.vertices.clear();
        current = 0;
    }
    void bind(GLuint texture) override
    {
        if (current < batches.size() && batches[current].texture == texture)
            return;
        for (current = 0; current < batches.size(); ++current)
            if (batches[current].texture == texture)
                return;
        batches.push_back({texture, {}});
    }
    void quad(float nx, float ny, float nz, const Corner (&c)[4]) override
    {
        if (current >= batches.size())
            bind(0);
        for (const Corner& k : c)
            batches[current].vertices.push_back({k.s, k.t, nx, ny, nz, k.x, k.y, k.z});
    }
    void draw() const
    {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        for (const Batch& b : batches) {
            if (b.vertices.empty())
                continue;
            glBindTexture(GL_TEXTURE_2D, b.texture);
            glInterleavedArrays(GL_T2F_N3F_V3F, 0, b.vertices.data());
            glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(b.vertices.size()));
        }
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
};

// The last column and row a neighbour may be looked up in.
int lastX() { return std::min(battle().mapWidth, gridSize) - 1; }
int lastY() { return std::min(battle().mapHeight, gridSize) - 1; }

int32_t terrainAt(int x, int y) { return battle().grid[x][y].terrain; }

// A neighbour whose smoke has run out but is not cleared yet counts as clear.
bool smoky(int x, int y) { return battle().grid[x][y].smoke && battle().grid[x][y].smokeUntil >= battle().roundNumber; }

// Depth the underlay leaves when it is drawn after the cells: beyond
// anything nearer than the far plane, yet short of the cleared depth, so that
// the sky drawn behind everything still knows the map covers the pixel.
constexpr double underlayDepth = 1.0 - 1.0 / 65536.0;

void groundQuad(int xa, int ya, int xb, int yb)
{
    const float x0 = cellWorldX(xa, battle().mapWidth), z0 = cellWorldZ(ya, battle().mapHeight);
    const float x1 = cellWorldX(xb, battle().mapWidth), z1 = cellWorldZ(yb, battle().mapHeight);
    glVertex3f(x0, 0.0f, z0);
    glVertex3f(x0, 0.0f, z1);
    glVertex3f(x1, 0.0f, z1);
    glVertex3f(x1, 0.0f, z0);
}

bool knownTerrain(int32_t t) { return t >= Grass && t <= Wall; }

// The cells of the drawn window that leave nothing of the underlay to see,
// as [x0, x1) by [y0, y1); empty when every cell may.
//
// A view ray meets the underlay where it comes down to the ground. Over the
// window's cells it is stopped there by ground, a wall or a bank, or goes on
// down into a run of water cells that may end at the window's edge with no
// bank, and passes out below the ground: the underlay shows at the point
// where it went down, at most (water depth x distance / eye height) cells in
// from that edge. A ring that wide, and cells of unknown terrain, keep it.
DrawnWindow coveredCells()
{
    DrawnWindow none{0, 0, 0, 0};
    if (drawn.x0 > drawn.x1 || drawn.y0 > drawn.y1 || !(windowView().camera.height > 0.01f))
        return none;
    const float hw = static_cast<float>(battle().mapWidth / 2), hh = static_cast<float>(battle().mapHeight / 2);
    float reach = 0.0f;
    for (int x : {drawn.x0, drawn.x1 + 1})
        for (int y : {drawn.y0, drawn.y1 + 1})
            reach = std::max(reach, std::hypot(static_cast<float>(x) - hw - windowView().camera.x,
                                               static_cast<float>(y) - hh - windowView().camera.z));
    const float ring = std::ceil(-waterLevel * reach / windowView().camera.height) + 1.0f;
    if (!std::isfinite(ring) || ring * 2.0f >= static_cast<float>(std::min(drawn.x1 - drawn.x0, drawn.y1 - drawn.y0)))
        return none;
    const int r = static_cast<int>(ring);
    return {drawn.x0 + r, drawn.x1 + 1 - r, drawn.y0 + r, drawn.y1 + 1 - r};
}

// First and without depth, as the design draws it; or, on the faster path,
// after the cells at the depth above, so that it fills only the pixels the
// cells leave instead of the whole screen beneath them, and round the cells
// that cover it rather than under them. The cells are opaque and cover the
// underlay either way.
void drawUnderlay(bool afterCells)
{
    const int w = battle().mapWidth, h = battle().mapHeight;
    glDisable(GL_TEXTURE_2D);
    if (afterCells) {
        glEnable(GL_DEPTH_TEST);
        glDepthRange(underlayDepth, underlayDepth);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDisable(GL_LIGHTING);
    glColor3f(0.0f, 0.15f, 0.0f);
    glBegin(GL_QUADS);
    const DrawnWindow inner = afterCells ? coveredCells() : DrawnWindow{0, 0, 0, 0};
    if (inner.x0 >= inner.x1 || inner.y0 >= inner.y1) {
        groundQuad(0, 0, w, h);
    } else {
        // Four strips round the covered cells; the side strips reach a row
        // into the others, so that no pixel falls between two of them.
        groundQuad(0, 0, w, inner.y0);
        groundQuad(0, inner.y1, w, h);
        groundQuad(0, inner.y0 - 1, inner.x0, inner.y1 + 1);
        groundQuad(inner.x1, inner.y0 - 1, w, inner.y1 + 1);
        for (int x = inner.x0; x < inner.x1; ++x)
            for (int y = inner.y0; y < inner.y1; ++y)
                if (!knownTerrain(terrainAt(x, y)))
                    groundQuad(x, y, x + 1, y + 1);
    }
    for (int x = 0; x < std::min(battle().mapWidth, gridSize); ++x) {
        for (int y = 0; y < std::min(battle().mapHeight, gridSize); ++y) {
            const MapCell& cell = battle().grid[x][y];
            if (cell.unitSlot < 0 || cell.unitSlot >= slotsPerPlayer || cell.unitPlayer < 0 ||
                cell.unitPlayer >= playerCount)
                continue;
            if (!shownVisible(unitAt(cell.unitPlayer, cell.unitSlot)))
                continue;
            const PlayerLook& look = playerLooks[cell.unitPlayer];
            glColor3f(look.red, look.green, look.blue);
            groundQuad(x, y, x + 1, y + 1);
        }
    }
    glEnd();
    glDepthRange(0.0, 1.0);
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
}

void drawGroundCell(QuadSink& out, GLuint texture, float x0, float z0, float x1, float z1)
{
    out.bind(texture);
    out.quad(0, 1, 0, {{0, 0, x0, 0, z1}, {1, 0, x1, 0, z1}, {1, 1, x1, 0, z0}, {0, 1, x0, 0, z0}});
}

void drawWaterCell(QuadSink& out, float x0, float z0, float x1, float z1, int x, int y)
{
    const float w = waterLevel;
    out.bind(waterTexture);
    out.quad(0, 1, 0, {{0, 0, x0, w, z1}, {1, 0, x1, w, z1}, {1, 1, x1, w, z0}, {0, 1, x0, w, z0}});
    auto bankTexture = [](int nx, int ny) -> int {
        int32_t t = terrainAt(nx, ny);
        if (t == Water)
            return -1;
        return t == Bridge ? static_cast<int>(bridgeSideTexture) : static_cast<int>(dirtTexture);
    };
    int t;
    if (x > 0 && (t = bankTexture(x - 1, y)) >= 0) {
        out.bind(static_cast<GLuint>(t));
        out.quad(1, 0, 0, {{0, 0, x0, w, z1}, {1, 0, x0, w, z0}, {1, 1, x0, 0, z0}, {0, 1, x0, 0, z1}});
    }
    if (x < lastX() && (t = bankTexture(x + 1, y)) >= 0) {
        out.bind(static_cast<GLuint>(t));
        out.quad(-1, 0, 0, {{0, 0, x1, w, z0}, {1, 0, x1, w, z1}, {1, 1, x1, 0, z1}, {0, 1, x1, 0, z0}});
    }
    if (y > 0 && (t = bankTexture(x, y - 1)) >= 0) {
        out.bind(static_cast<GLuint>(t));
        out.quad(0, 0, 1, {{0, 0, x0, w, z0}, {1, 0, x1, w, z0}, {1, 1, x1, 0, z0}, {0, 1, x0, 0, z0}});
    }
    if (y < lastY() && (t = bankTexture(x, y + 1)) >= 0) {
        out.bind(static_cast<GLuint>(t));
        out.quad(0, 0, -1, {{0, 0, x1, w, z1}, {1, 0, x0, w, z1}, {1, 1, x0, 0, z1}, {0, 1, x1, 0, z1}});
    }
}

void drawWallCell(QuadSink& out, float x0, float z0, float x1, float z1, int x, int y)
{
    const float h = wallTop;
    out.bind(brickTopTexture);
    out.quad(0, 1, 0, {{0, 0, x0, h, z1}, {1, 0, x1, h, z1}, {1, 1, x1, h, z0}, {0, 1, x0, h, z0}});
    out.bind(brickTexture);
    if (x >= 1 && terrainAt(x - 1, y) != Wall)
        out.quad(-1, 0, 0, {{0, 0, x0, 0, z0}, {1, 0, x0, 0, z1}, {1, 1, x0, h, z1}, {0, 1, x0, h, z0}});
    if (y > 0 && terrainAt(x, y - 1) != Wall)
        out.quad(0, 0, -1, {{0, 0, x1, 0, z0}, {1, 0, x0, 0, z0}, {1, 1, x0, h, z0}, {0, 1, x1, h, z0}});
    if (x < lastX() && terrainAt(x + 1, y) != Wall)
        out.quad(1, 0, 0, {{0, 0, x1, 0, z1}, {1, 0, x1, 0, z0}, {1, 1, x1, h, z0}, {0, 1, x1, h, z1}});
    if (y < lastY() && terrainAt(x, y + 1) != Wall)
        out.quad(0, 0, 1, {{0, 0, x0, 0, z1}, {1, 0, x1, 0, z1}, {1, 1, x1, h, z1}, {0, 1, x0, h, z1}});
}

} // namespace

namespace {

void visitWindowCells(QuadSink& out)
{
    for (int x = drawn.x0; x <= drawn.x1; ++x) {
        for (int y = drawn.y0; y <= drawn.y1; ++y) {
            const float x0 = cellWorldX(x, battle().mapWidth), z0 = cellWorldZ(y, battle().mapHeight);
            const float x1 = x0 + 1.0f, z1 = z0 + 1.0f;
            switch (terrainAt(x, y)) {
            case Grass: drawGroundCell(out, grassTexture, x0, z0, x1, z1); break;
            case Road: drawGroundCell(out, roadTexture, x0, z0, x1, z1); break;
            case Bridge: drawGroundCell(out, bridgeTexture, x0, z0, x1, z1); break;
            case Water: drawWaterCell(out, x0, z0, x1, z1, x, y); break;
            case Wall: drawWallCell(out, x0, z0, x1, z1, x, y); break;
            default: break; // unknown codes leave the underlay showing
            }
        }
    }
}

// The detailed cells change only when the window moves or a cell of it (or
// of the ring of neighbours its banks and wall sides look at) changes, so
// their batches are kept from frame to frame. What they were built from is
// kept beside them and compared each frame: a few thousand integers, far
// cheaper than sending the quads again one by one.
struct WindowCache {
    std::vector<int32_t> builtFrom;
    std::vector<int32_t> scratch;
    BatchSink batches;
    GLuint list = 0; // the batches compiled, so that they are not sent each frame
    bool valid = false;
};
WindowCache windowCache;

void describeWindow(std::vector<int32_t>& out)
{
    out.clear();
    out.insert(out.end(), {battle().mapWidth, battle().mapHeight, drawn.x0, drawn.x1, drawn.y0, drawn.y1});
    for (GLuint t : {grassTexture, roadTexture, bridgeTexture, waterTexture, dirtTexture, bridgeSideTexture,
                     brickTopTexture, brickTexture})
        out.push_back(static_cast<int32_t>(t));
    if (drawn.x0 > drawn.x1 || drawn.y0 > drawn.y1)
        return;
    const int xa = std::max(drawn.x0 - 1, 0), xb = std::min(drawn.x1 + 1, lastX());
    const int ya = std::max(drawn.y0 - 1, 0), yb = std::min(drawn.y1 + 1, lastY());
    for (int x = xa; x <= xb; ++x)
        for (int y = ya; y <= yb; ++y)
            out.push_back(battle().grid[x][y].terrain);
}

void drawCachedWindow()
{
    WindowCache& c = windowCache;
    describeWindow(c.scratch);
    if (!c.valid || c.scratch != c.builtFrom) {
        c.batches.clear();
        visitWindowCells(c.batches);
        std::swap(c.builtFrom, c.scratch);
        c.valid = true;
        if (c.list == 0)
            c.list = glGenLists(1);
        if (c.list != 0) {
            glNewList(c.list, GL_COMPILE);
            c.batches.draw();
            glEndList();
        }
    }
    if (c.list != 0)
        glCallList(c.list);
    else
        c.batches.draw();
}

} // namespace

void drawTerrain()
{
    allegro_gl_begin();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (windowOptions().literalDraw) {
        drawUnderlay(false);
        ImmediateSink out;
        visitWindowCells(out);
    } else {
        // The units are drawn before the terrain: pushed back by a step of
        // depth, the ground still loses the ties where a unit stands on it,
        // as it did when the units came after it.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(0.0f, 2.0f);
        drawCachedWindow();
        glDisable(GL_POLYGON_OFFSET_FILL);
        drawUnderlay(true);
    }
    allegro_gl_end();
}

namespace {

// One box of smoke over a cell, the sides towards clear neighbours only, as
// normals and corners handed to the caller.
template <typename Corner_, typename Normal_>
void smokeBox(int x, int y, float a, float b, Normal_ normal, Corner_ corner)
{
    const float top = smokeTop;
    const float x0 = cellWorldX(x, battle().mapWidth), z0 = cellWorldZ(y, battle().mapHeight);
    const float x1 = x0 + 1.0f, z1 = z0 + 1.0f;
    if (x > 0 && !smoky(x - 1, y)) {
        normal(-1, 0, 0);
        corner(a, a, x0, top, z0); corner(a, b, x0, 0, z0); corner(b, b, x0, 0, z1); corner(b, a, x0, top, z1);
    }
    if (x < lastX() && !smoky(x + 1, y)) {
        normal(1, 0, 0);
        corner(b, a, x1, top, z1); corner(b, b, x1, 0, z1); corner(a, b, x1, 0, z0); corner(a, a, x1, top, z0);
    }
    if (y > 0 && !smoky(x, y - 1)) {
        normal(0, 0, -1);
        corner(a, a, x1, top, z0); corner(a, b, x1, 0, z0); corner(b, b, x0, 0, z0); corner(b, a, x0, top, z0);
    }
    if (y < lastY() && !smoky(x, y + 1)) {
        normal(0, 0, 1);
        corner(b, a, x0, top, z1); corner(b, b, x0, 0, z1); corner(a, b, x1, 0, z1); corner(a, a, x1, top, z1);
    }
    normal(0, 1, 0);
    corner(a, a, x0, top, z0); corner(a, b, x0, top, z1); corner(b, b, x1, top, z1); corner(b, a, x1, top, z0);
}

std::vector<ArrayVertex> smokeVertices;

} // namespace

void drawSmoke()
{
    allegro_gl_begin();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBindTexture(GL_TEXTURE_2D, smokeTexture);
    // The texture slides one whole image every 60 timer ticks.
    int32_t ticks = timerTicks;
    const float a = static_cast<float>(((ticks % 60) + 60) % 60) / 60.0f;
    const float b = a + 1.0f;
    smokeVertices.clear();
    float n[3] = {0, 1, 0};
    for (int x = drawn.x0; x <= drawn.x1; ++x) {
        for (int y = drawn.y0; y <= drawn.y1; ++y) {
            // The rules clear smoke as turns pass; drawing only reads it.
            if (!smoky(x, y) || battle().grid[x][y].terrain == Wall)
                continue;
            if (windowOptions().literalDraw) {
                glBegin(GL_QUADS);
                smokeBox(
                    x, y, a, b, [](float nx, float ny, float nz) { glNormal3f(nx, ny, nz); },
                    [](float s, float t, float cx, float cy, float cz) {
                        glTexCoord2f(s, t);
                        glVertex3f(cx, cy, cz);
                    });
                glEnd();
            } else {
                smokeBox(
                    x, y, a, b, [&n](float nx, float ny, float nz) { n[0] = nx, n[1] = ny, n[2] = nz; },
                    [&n](float s, float t, float cx, float cy, float cz) {
                        smokeVertices.push_back({s, t, n[0], n[1], n[2], cx, cy, cz});
                    });
            }
        }
    }
    if (!smokeVertices.empty()) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glInterleavedArrays(GL_T2F_N3F_V3F, 0, smokeVertices.data());
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(smokeVertices.size()));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    allegro_gl_end();
}

} // namespace vxm
