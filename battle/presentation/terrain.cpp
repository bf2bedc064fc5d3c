#include "terrain.h"

#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

#include <algorithm>

#include "assets.h"
#include "battle/core/battleState.h"
#include "battle/core/messageLine.h"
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

// Binds only when the texture changes: consecutive cells mostly share one.
GLuint boundTexture = 0;
void bind(GLuint texture)
{
    if (texture != boundTexture) {
        glBindTexture(GL_TEXTURE_2D, texture);
        boundTexture = texture;
    }
}

void quad(float nx, float ny, float nz, const Corner (&c)[4])
{
    glBegin(GL_QUADS);
    glNormal3f(nx, ny, nz);
    for (const Corner& k : c) {
        glTexCoord2f(k.s, k.t);
        glVertex3f(k.x, k.y, k.z);
    }
    glEnd();
}

// The last column and row a neighbour may be looked up in.
int lastX() { return std::min(mapWidth, gridSize) - 1; }
int lastY() { return std::min(mapHeight, gridSize) - 1; }

int32_t terrainAt(int x, int y) { return grid[x][y].terrain; }

// A neighbour whose smoke has run out but is not cleared yet counts as clear.
bool smoky(int x, int y) { return grid[x][y].smoke && grid[x][y].smokeUntil >= roundNumber; }

void drawUnderlay()
{
    const float hw = static_cast<float>(mapWidth / 2), hh = static_cast<float>(mapHeight / 2);
    const float w = static_cast<float>(mapWidth), h = static_cast<float>(mapHeight);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glColor3f(0.0f, 0.15f, 0.0f);
    glBegin(GL_QUADS);
    glVertex3f(-hw, 0.0f, -hh);
    glVertex3f(-hw, 0.0f, h - hh);
    glVertex3f(w - hw, 0.0f, h - hh);
    glVertex3f(w - hw, 0.0f, -hh);
    for (int x = 0; x < std::min(mapWidth, gridSize); ++x) {
        for (int y = 0; y < std::min(mapHeight, gridSize); ++y) {
            const MapCell& cell = grid[x][y];
            if (cell.unitSlot < 0 || cell.unitSlot >= slotsPerPlayer || cell.unitPlayer < 0 ||
                cell.unitPlayer >= playerCount)
                continue;
            if (!shownVisible(unitAt(cell.unitPlayer, cell.unitSlot)))
                continue;
            const PlayerLook& look = playerLooks[cell.unitPlayer];
            glColor3f(look.red, look.green, look.blue);
            const float x0 = cellWorldX(x, mapWidth), z0 = cellWorldZ(y, mapHeight);
            glVertex3f(x0, 0.0f, z0);
            glVertex3f(x0, 0.0f, z0 + 1.0f);
            glVertex3f(x0 + 1.0f, 0.0f, z0 + 1.0f);
            glVertex3f(x0 + 1.0f, 0.0f, z0);
        }
    }
    glEnd();
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
}

void drawGroundCell(GLuint texture, float x0, float z0, float x1, float z1)
{
    bind(texture);
    quad(0, 1, 0, {{0, 0, x0, 0, z1}, {1, 0, x1, 0, z1}, {1, 1, x1, 0, z0}, {0, 1, x0, 0, z0}});
}

void drawWaterCell(float x0, float z0, float x1, float z1, int x, int y)
{
    const float w = waterLevel;
    bind(waterTexture);
    quad(0, 1, 0, {{0, 0, x0, w, z1}, {1, 0, x1, w, z1}, {1, 1, x1, w, z0}, {0, 1, x0, w, z0}});
    auto bankTexture = [](int nx, int ny) -> int {
        int32_t t = terrainAt(nx, ny);
        if (t == Water)
            return -1;
        return t == Bridge ? static_cast<int>(bridgeSideTexture) : static_cast<int>(dirtTexture);
    };
    int t;
    if (x > 0 && (t = bankTexture(x - 1, y)) >= 0) {
        bind(static_cast<GLuint>(t));
        quad(1, 0, 0, {{0, 0, x0, w, z1}, {1, 0, x0, w, z0}, {1, 1, x0, 0, z0}, {0, 1, x0, 0, z1}});
    }
    if (x < lastX() && (t = bankTexture(x + 1, y)) >= 0) {
        bind(static_cast<GLuint>(t));
        quad(-1, 0, 0, {{0, 0, x1, w, z0}, {1, 0, x1, w, z1}, {1, 1, x1, 0, z1}, {0, 1, x1, 0, z0}});
    }
    if (y > 0 && (t = bankTexture(x, y - 1)) >= 0) {
        bind(static_cast<GLuint>(t));
        quad(0, 0, 1, {{0, 0, x0, w, z0}, {1, 0, x1, w, z0}, {1, 1, x1, 0, z0}, {0, 1, x0, 0, z0}});
    }
    if (y < lastY() && (t = bankTexture(x, y + 1)) >= 0) {
        bind(static_cast<GLuint>(t));
        quad(0, 0, -1, {{0, 0, x1, w, z1}, {1, 0, x0, w, z1}, {1, 1, x0, 0, z1}, {0, 1, x1, 0, z1}});
    }
}

void drawWallCell(float x0, float z0, float x1, float z1, int x, int y)
{
    const float h = wallTop;
    bind(brickTopTexture);
    quad(0, 1, 0, {{0, 0, x0, h, z1}, {1, 0, x1, h, z1}, {1, 1, x1, h, z0}, {0, 1, x0, h, z0}});
    bind(brickTexture);
    if (x >= 1 && terrainAt(x - 1, y) != Wall)
        quad(-1, 0, 0, {{0, 0, x0, 0, z0}, {1, 0, x0, 0, z1}, {1, 1, x0, h, z1}, {0, 1, x0, h, z0}});
    if (y > 0 && terrainAt(x, y - 1) != Wall)
        quad(0, 0, -1, {{0, 0, x1, 0, z0}, {1, 0, x0, 0, z0}, {1, 1, x0, h, z0}, {0, 1, x1, h, z0}});
    if (x < lastX() && terrainAt(x + 1, y) != Wall)
        quad(1, 0, 0, {{0, 0, x1, 0, z1}, {1, 0, x1, 0, z0}, {1, 1, x1, h, z0}, {0, 1, x1, h, z1}});
    if (y < lastY() && terrainAt(x, y + 1) != Wall)
        quad(0, 0, 1, {{0, 0, x0, 0, z1}, {1, 0, x1, 0, z1}, {1, 1, x1, h, z1}, {0, 1, x0, h, z1}});
}

} // namespace

void drawTerrain()
{
    allegro_gl_begin();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    drawUnderlay();
    boundTexture = ~0u;
    for (int x = drawn.x0; x <= drawn.x1; ++x) {
        for (int y = drawn.y0; y <= drawn.y1; ++y) {
            const float x0 = cellWorldX(x, mapWidth), z0 = cellWorldZ(y, mapHeight);
            const float x1 = x0 + 1.0f, z1 = z0 + 1.0f;
            switch (terrainAt(x, y)) {
            case Grass: drawGroundCell(grassTexture, x0, z0, x1, z1); break;
            case Road: drawGroundCell(roadTexture, x0, z0, x1, z1); break;
            case Bridge: drawGroundCell(bridgeTexture, x0, z0, x1, z1); break;
            case Water: drawWaterCell(x0, z0, x1, z1, x, y); break;
            case Wall: drawWallCell(x0, z0, x1, z1, x, y); break;
            default: break; // unknown codes leave the underlay showing
            }
        }
    }
    allegro_gl_end();
}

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
    const float top = smokeTop;
    for (int x = drawn.x0; x <= drawn.x1; ++x) {
        for (int y = drawn.y0; y <= drawn.y1; ++y) {
            MapCell& cell = grid[x][y];
            if (cell.smokeUntil < roundNumber)
                cell.smoke = false;
            if (!cell.smoke || cell.terrain == Wall)
                continue;
            const float x0 = cellWorldX(x, mapWidth), z0 = cellWorldZ(y, mapHeight);
            const float x1 = x0 + 1.0f, z1 = z0 + 1.0f;
            glBegin(GL_QUADS);
            auto corner = [](float s, float t, float cx, float cy, float cz) {
                glTexCoord2f(s, t);
                glVertex3f(cx, cy, cz);
            };
            if (x > 0 && !smoky(x - 1, y)) {
                glNormal3f(-1, 0, 0);
                corner(a, a, x0, top, z0); corner(a, b, x0, 0, z0); corner(b, b, x0, 0, z1); corner(b, a, x0, top, z1);
            }
            if (x < lastX() && !smoky(x + 1, y)) {
                glNormal3f(1, 0, 0);
                corner(b, a, x1, top, z1); corner(b, b, x1, 0, z1); corner(a, b, x1, 0, z0); corner(a, a, x1, top, z0);
            }
            if (y > 0 && !smoky(x, y - 1)) {
                glNormal3f(0, 0, -1);
                corner(a, a, x1, top, z0); corner(a, b, x1, 0, z0); corner(b, b, x0, 0, z0); corner(b, a, x0, top, z0);
            }
            if (y < lastY() && !smoky(x, y + 1)) {
                glNormal3f(0, 0, 1);
                corner(b, a, x0, top, z1); corner(b, b, x0, 0, z1); corner(a, b, x1, 0, z1); corner(a, a, x1, top, z1);
            }
            glNormal3f(0, 1, 0);
            corner(a, a, x0, top, z0); corner(a, b, x0, top, z1); corner(b, b, x1, top, z1); corner(b, a, x1, top, z0);
            glEnd();
        }
    }
    allegro_gl_end();
}

} // namespace vxm
