#include "scene.h"

#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "assets.h"
#include "battle/state/battleState.h"
#include "battle/core/logicTick.h"
#include "battle/view/view.h"
#include "battle/presentation/windowOptions.h"

namespace vxm {

DrawnWindow drawn;

namespace {
constexpr int32_t windowRadius = 16;
constexpr int32_t bigWindowRadius = 24;
constexpr float skyHalfSize = 4.0f;

// The eye position truncated toward zero; a camera driven to absurd values
// must still give a sane (empty) window.
int32_t eyeCell(int32_t half, float eye)
{
    float cell = std::trunc(static_cast<float>(half) + eye);
    if (!std::isfinite(cell))
        return -100000;
    return static_cast<int32_t>(std::clamp(cell, -100000.0f, 100000.0f));
}
} // namespace

DrawnWindow drawnWindowFor(int32_t mapW, int32_t mapH, float eyeX, float eyeZ, bool big)
{
    return drawnWindowFor(mapW, mapH, eyeX, eyeZ, big ? bigWindowRadius : windowRadius);
}

DrawnWindow drawnWindowFor(int32_t mapW, int32_t mapH, float eyeX, float eyeZ, int32_t r)
{
    const int32_t cx = eyeCell(mapW / 2, eyeX);
    const int32_t cy = eyeCell(mapH / 2, eyeZ);
    DrawnWindow w;
    w.x0 = std::max(cx - r, 0);
    w.y0 = std::max(cy - r, 0);
    w.x1 = std::min(cx + r, mapW - 1);
    w.y1 = std::min(cy + r, mapH - 1);
    return w;
}

void computeDrawnWindow()
{
    const Options& o = windowOptions();
    const CameraPose& camera = windowView().camera;
    drawn = o.farView > 0 ? drawnWindowFor(battle().mapWidth, battle().mapHeight, camera.x, camera.z, o.farView)
                          : drawnWindowFor(battle().mapWidth, battle().mapHeight, camera.x, camera.z, o.bigView);
    // Never beyond the grid, whatever size a map claimed.
    drawn.x1 = std::min(drawn.x1, gridSize - 1);
    drawn.y1 = std::min(drawn.y1, gridSize - 1);
}

void initScene()
{
    allegro_gl_begin();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glViewport(0, 0, windowOptions().screenWidth, windowOptions().screenHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat ambient[] = {0.25f, 0.25f, 0.25f, 1.0f};
    const GLfloat diffuse[] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat position[] = {0.0f, 15.0f, 0.0f, 1.0f};
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT1, GL_POSITION, position);
    glEnable(GL_LIGHT1);
    glEnable(GL_LIGHTING);
    glDisable(GL_DITHER);
    allegro_gl_end();
}

void loadCameraProjection()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A fixed 4:3 view whatever the window size.
    glFrustum(-0.5, 0.5, -0.375, 0.375, 1.0, 100.0);
    glRotatef(windowView().camera.pitch, 1.0f, 0.0f, 0.0f);
    glRotatef(windowView().camera.yaw, 0.0f, 1.0f, 0.0f);
    glTranslatef(-windowView().camera.x, -windowView().camera.height, -windowView().camera.z);
    glMatrixMode(GL_MODELVIEW);
}

bool boxOutsideFrustum(const float (&clip)[16], const float (&low)[3], const float (&high)[3])
{
    // A point is in view when -w <= x, y, z <= w in clip coordinates; each
    // of the six half-spaces is a plane in the world, one row of the matrix
    // plus or minus the last.
    auto row = [&clip](int r, int k) { return clip[k * 4 + r]; };
    for (int plane = 0; plane < 6; ++plane) {
        const int r = plane / 2;
        const float sign = plane % 2 ? -1.0f : 1.0f;
        float n[4];
        for (int k = 0; k < 4; ++k)
            n[k] = row(3, k) + sign * row(r, k);
        // The corner of the box furthest along the plane's normal.
        float far = n[3];
        for (int k = 0; k < 3; ++k)
            far += n[k] * (n[k] >= 0 ? high[k] : low[k]);
        if (far < 0)
            return true;
    }
    return false;
}

bool boxOutsideView(const float (&low)[3], const float (&high)[3])
{
    GLfloat clip[16];
    glGetFloatv(GL_PROJECTION_MATRIX, clip);
    return boxOutsideFrustum(clip, low, high);
}

void drawSky(bool behind)
{
    struct Corner {
        float s, t, x, y, z;
    };
    // Up, down, front (-Z), right (-X), back (+Z), left (+X); each face is
    // counter-clockwise seen from inside, so culling keeps it.
    static const Corner faces[6][4] = {
        {{1, 1, -1, 1, -1}, {1, 0, 1, 1, -1}, {0, 0, 1, 1, 1}, {0, 1, -1, 1, 1}},
        {{0, 0, -1, -1, 1}, {0, 1, 1, -1, 1}, {1, 1, 1, -1, -1}, {1, 0, -1, -1, -1}},
        {{0, 1, -1, -1, -1}, {1, 1, 1, -1, -1}, {1, 0, 1, 1, -1}, {0, 0, -1, 1, -1}},
        {{0, 1, -1, -1, 1}, {1, 1, -1, -1, -1}, {1, 0, -1, 1, -1}, {0, 0, -1, 1, 1}},
        {{0, 1, 1, -1, 1}, {1, 1, -1, -1, 1}, {1, 0, -1, 1, 1}, {0, 0, 1, 1, 1}},
        {{0, 1, 1, -1, -1}, {1, 1, 1, -1, 1}, {1, 0, 1, 1, 1}, {0, 0, 1, 1, -1}},
    };
    allegro_gl_begin();
    if (behind) {
        // At the far end of the depth range and never written: only pixels
        // nothing has been drawn on yet take the sky.
        glEnable(GL_DEPTH_TEST);
        glDepthRange(1.0, 1.0);
        glDepthMask(GL_FALSE);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glColor3f(1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Centred on the eye, so the sky never comes nearer.
    glTranslatef(windowView().camera.x, windowView().camera.height, windowView().camera.z);
    for (int f = 0; f < 6; ++f) {
        glBindTexture(GL_TEXTURE_2D, skyTextures[f]);
        glBegin(GL_QUADS);
        for (const Corner& c : faces[f]) {
            glTexCoord2f(c.s, c.t);
            glVertex3f(c.x * skyHalfSize, c.y * skyHalfSize, c.z * skyHalfSize);
        }
        glEnd();
    }
    glLoadIdentity();
    glDepthRange(0.0, 1.0);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    allegro_gl_end();
}

} // namespace vxm
