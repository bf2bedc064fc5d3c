// The faster renderer against the literal one: the same battle drawn both
// ways into a real OpenGL window must give the same picture. A pixel may be
// off by one colour level, the rounding of the shading, which follows how the
// rasteriser is handed the same triangles (one quad at a time or a whole
// batch); it may differ by more only where the order in which surfaces reach
// the rasteriser decides a tie of equal depth. Both shares are printed and
// bounded.
//
// Needs an X display (scripts/test runs an Xvfb) and software OpenGL.
// Before AllegroGL: its X11 headers define None, a name GoogleTest uses.
#include <gtest/gtest.h>

#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "battle/state/battleState.h"
#include "battle/data/binaryIo.h"
#include "battle/core/logicTick.h"
#include "battle/view/view.h"
#include "battle/state/messageLine.h"
#include "battle/presentation/windowOptions.h"
#include "battle/presentation/assets.h"
#include "battle/presentation/frame.h"
#include "battle/presentation/hud.h"
#include "battle/presentation/model.h"
#include "battle/presentation/overlays.h"
#include "battle/presentation/terrain.h"
#include "battle/data/catalogue.h"

namespace vxm {
namespace {

constexpr int frameW = 320, frameH = 240;
// A tie of equal depth can only fall on the few pixels where two surfaces
// meet (a wall's foot on the ground, a bank's edge, two units' faces): far
// below one pixel in a thousand. A renderer that drew a surface wrongly, in
// the wrong place, with the wrong texture or not at all changes far more:
// a single unit left out is about that many pixels of this frame.
constexpr double tieShareBound = 0.001;
// Off by one level: invisible, but bounded all the same, so that a shading
// change (a lost normal, another light) cannot hide among them.
constexpr double roundingShareBound = 0.05;

bool haveWindow = false;

// A 16 x 16 texture of two colours in a chequer of 4-pixel squares, so that
// a wrong texture coordinate or a missing texture shows.
unsigned chequer(int r1, int g1, int b1, int r2, int g2, int b2, bool sky = false)
{
    BITMAP* b = create_bitmap_ex(24, 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            putpixel(b, x, y, ((x / 4 + y / 4) % 2) ? makecol24(r1, g1, b1) : makecol24(r2, g2, b2));
    unsigned t = sky ? makeSkyTexture(b, false) : makeTexture(b, false);
    destroy_bitmap(b);
    return t;
}

// A model file's content: boxes in world orientation (x right, y up, z
// forward, one unit a cell), each face naming its texture line (-1 none).
struct ModelBytes {
    std::vector<float> vertices; // world x, y, z
    struct Face {
        int a, b, c, texture;
        float s[3], t[3];
    };
    std::vector<Face> faces;

    // Four corners counter-clockwise seen from outside, as two triangles
    // whose corners are sent c, b, a.
    void quad(const float (&p)[4][3], int texture)
    {
        const int base = static_cast<int>(vertices.size() / 3);
        for (const auto& v : p)
            vertices.insert(vertices.end(), {v[0], v[1], v[2]});
        faces.push_back({base + 2, base + 1, base, texture, {1, 1, 0}, {1, 0, 0}});
        faces.push_back({base + 3, base + 2, base, texture, {0, 1, 0}, {1, 1, 0}});
    }
    void box(float x0, float y0, float z0, float x1, float y1, float z1, const int (&textures)[5])
    {
        quad({{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}, textures[0]); // top
        quad({{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, textures[1]); // front
        quad({{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}}, textures[2]); // back
        quad({{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}, textures[3]); // left
        quad({{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}}, textures[4]); // right
    }
    Bytes content() const
    {
        Bytes out;
        auto i32 = [&out](int32_t v) {
            for (int k = 0; k < 4; ++k)
                out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
        };
        auto f32 = [&i32](float v) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            i32(static_cast<int32_t>(bits));
        };
        i32(static_cast<int32_t>(vertices.size() / 3));
        i32(static_cast<int32_t>(faces.size()));
        i32(2);
        // The file's axes: x right, y forward, z up, 200 to a cell.
        for (std::size_t v = 0; v < vertices.size(); v += 3) {
            f32(vertices[v] * 200);
            f32(vertices[v + 2] * 200);
            f32(vertices[v + 1] * 200);
        }
        for (const char* line : {"CAMO.BMP\n", "plate.bmp\n"})
            out.insert(out.end(), line, line + std::strlen(line));
        for (const Face& f : faces) {
            i32(f.a), i32(f.b), i32(f.c);
            for (float s : f.s)
                f32(s);
            for (float t : f.t)
                f32(t);
            i32(0xFFFF), i32(f.texture), i32(255);
        }
        return out;
    }
};

Model hullModel, turretModel, markerModel;
unsigned plateTexture = 0;

void loadTestModels()
{
    auto resolve = [](const std::string&) { return static_cast<int32_t>(plateTexture); };
    std::string error;
    // Camouflage, plate and untextured faces alternate, as in the real hulls
    // with their wheels, so that grouping by texture is put to work.
    ModelBytes hull;
    hull.box(-0.35f, 0.0f, -0.45f, 0.35f, 0.2f, 0.45f, {0, 1, -1, 1, 0});
    hull.box(-0.42f, 0.0f, -0.4f, -0.35f, 0.1f, 0.4f, {-1, 1, -1, 0, 1});
    hull.box(0.35f, 0.0f, -0.4f, 0.42f, 0.1f, 0.4f, {1, -1, 0, 1, -1});
    ASSERT_TRUE(hullModel.parse(hull.content(), resolve, error)) << error;
    ModelBytes turret;
    turret.box(-0.2f, 0.0f, -0.2f, 0.2f, 0.15f, 0.2f, {0, 0, 1, -1, 0});
    turret.box(-0.03f, 0.05f, 0.2f, 0.03f, 0.1f, 0.6f, {-1, 1, 1, 0, 0}); // the gun
    ASSERT_TRUE(turretModel.parse(turret.content(), resolve, error)) << error;
    ModelBytes marker;
    marker.box(-0.15f, 0.0f, -0.15f, 0.15f, 0.6f, 0.15f, {0, 1, 0, 1, 0});
    ASSERT_TRUE(markerModel.parse(marker.content(), resolve, error)) << error;
}

void loadTestTextures()
{
    grassTexture = chequer(40, 140, 40, 60, 170, 50);
    roadTexture = chequer(120, 120, 120, 150, 140, 130);
    waterTexture = chequer(30, 60, 200, 50, 90, 220);
    dirtTexture = chequer(110, 80, 40, 140, 100, 60);
    bridgeSideTexture = chequer(90, 60, 30, 200, 200, 0);
    bridgeTexture = chequer(160, 120, 70, 190, 150, 90);
    brickTexture = chequer(170, 50, 40, 200, 190, 180);
    brickTopTexture = chequer(100, 100, 100, 220, 220, 220);
    smokeTexture = chequer(200, 200, 200, 120, 120, 120);
    for (int c = 0; c <= wreckCamo; ++c)
        camoTextures[c] = chequer(30 * c, 255 - 25 * c, 80, 200, 40 + 20 * c, 255 - 30 * c);
    for (int f = 0; f < 6; ++f)
        skyTextures[f] = chequer(40 * f, 100, 255 - 40 * f, 255, 255, 40 * f, true);
    plateTexture = chequer(250, 250, 0, 20, 20, 20);
}

// A 40 x 40 map with every terrain: a brook crossed by a bridge, a road, a
// walled yard with a gap, a smoke bank half over the road, units of three
// players as identified tanks, contacts and wrecks, some mid-step.
void buildBattle()
{
    resetBattleState();
    battle().mapWidth = battle().mapHeight = 40;
    battle().lastPlayer = 2;
    battle().currentPlayer = 0;
    battle().roundNumber = 3;
    battle().phase = MovementPhase;
    battle().selectedUnit = -1;
    for (int x = 0; x < battle().mapWidth; ++x)
        for (int y = 0; y < battle().mapHeight; ++y) {
            MapCell& c = battle().grid[x][y];
            c.terrain = 0;
            if (y == 20 || y == 21)
                c.terrain = 2;
            if (x == 18)
                c.terrain = (y == 20 || y == 21) ? 3 : 1;
            if ((x == 24 || x == 30) && y >= 24 && y <= 30 && y != 27)
                c.terrain = 4;
            if ((y == 24 || y == 30) && x >= 24 && x <= 30)
                c.terrain = 4;
            if (x == 10 && y == 10)
                c.terrain = 7; // unknown: the underlay shows
            c.unitSlot = -1;
            c.smoke = (x >= 15 && x <= 19 && y >= 12 && y <= 14) || (x == 24 && y == 26);
            c.smokeUntil = 5;
        }
    for (int k = 0; k < 18; ++k) {
        const int p = k % 3, slot = k / 3 + 1;
        Unit& u = unitAt(p, slot);
        u.hullType = 1;
        u.turretType = 1;
        u.present = u.placed = true;
        u.x = 12 + (k % 6) * 3;
        u.y = 15 + (k / 6) * 4 + (k % 2);
        u.heading = k % 4;
        u.turretAngle = static_cast<float>(k * 40);
        u.stepProgress = k % 5 == 0 ? 0.5f : 0.0f;
        u.visible = k % 7 != 3;
        u.identified = k % 4 != 1;
        u.destroyed = k % 6 == 5;
        battle().grid[u.x][u.y].unitSlot = slot;
        battle().grid[u.x][u.y].unitPlayer = p;
    }
}

struct Pose {
    const char* what;
    float x, z, height, yaw, pitch;
};

// How far the terrain is drawn: -farview, -bigview.
void drawnAs(int32_t farView, bool bigView)
{
    Options o = windowOptions();
    o.farView = farView;
    o.bigView = bigView;
    setWindowOptions(o);
}

std::vector<uint8_t> drawWith(bool literal)
{
    setLiteralDraw(literal);
    // The cursor's flicker draws its colours at random: the same draws for
    // both pictures.
    restartFlicker();
    composeFrame();
    std::vector<uint8_t> pixels(static_cast<std::size_t>(frameW) * frameH * 3);
    allegro_gl_begin();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, frameW, frameH, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    allegro_gl_end();
    setLiteralDraw(false);
    return pixels;
}

// Shares of pixels off by one level in some colour and by more, and of
// pixels that show anything but black.
struct Comparison {
    double offByOne;
    double differing;
    double drawn;
};

Comparison compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    std::size_t byOne = 0, byMore = 0, lit = 0;
    for (std::size_t p = 0; p < a.size(); p += 3) {
        int most = 0;
        for (int k = 0; k < 3; ++k)
            most = std::max(most, std::abs(int(a[p + k]) - int(b[p + k])));
        byOne += most == 1;
        byMore += most > 1;
        if (a[p] || a[p + 1] || a[p + 2])
            ++lit;
    }
    const double n = static_cast<double>(a.size() / 3);
    return {static_cast<double>(byOne) / n, static_cast<double>(byMore) / n, static_cast<double>(lit) / n};
}

// Both pictures and the differing pixels (grey off by one, white more) side by side, bottom row
// first as GL reads them, for a look at what went wrong.
void writeComparison(const std::string& file, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return;
    std::fprintf(f, "P6 %d %d 255\n", 3 * frameW, frameH);
    for (int y = frameH - 1; y >= 0; --y) {
        const std::size_t row = static_cast<std::size_t>(y) * frameW * 3;
        std::fwrite(&a[row], 1, frameW * 3, f);
        std::fwrite(&b[row], 1, frameW * 3, f);
        for (int x = 0; x < frameW; ++x) {
            const std::size_t p = row + static_cast<std::size_t>(x) * 3;
            int most = 0;
            for (int k = 0; k < 3; ++k)
                most = std::max(most, std::abs(int(a[p + k]) - int(b[p + k])));
            const uint8_t v = most == 0 ? 0 : most == 1 ? 96 : 255;
            const uint8_t px[3] = {v, v, v};
            std::fwrite(px, 1, 3, f);
        }
    }
    std::fclose(f);
}

class DrawPaths : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!haveWindow)
            return;
        loadTestTextures();
        loadTestModels();
        for (int h = 0; h < hullTypeCount; ++h)
            hullTypes[h].model = &hullModel;
        for (int t = 0; t < turretTypeCount; ++t)
            turretTypes[t].model = &turretModel;
        contactModel = &markerModel;
    }
    void SetUp() override
    {
        if (!haveWindow)
            GTEST_SKIP() << "no X display for an OpenGL window";
        buildBattle();
        windowView().showShadows = false;
        drawnAs(0, false);
        windowView().frameCounter = 7;
        timerTicks = 13;
    }
    int failures = 0;
    void look(const Pose& p)
    {
        windowView().camera.x = p.x;
        windowView().camera.z = p.z;
        windowView().camera.height = p.height;
        windowView().camera.yaw = p.yaw;
        windowView().camera.pitch = p.pitch;
    }
    void expectSamePicture(const char* what)
    {
        const std::vector<uint8_t> literal = drawWith(true);
        const std::vector<uint8_t> fast = drawWith(false);
        const Comparison c = compare(literal, fast);
        std::printf("[ drawn    ] %-38s %.4f%% of pixels differ, %.2f%% by one level (%.0f%% drawn)\n", what,
                    100.0 * c.differing, 100.0 * c.offByOne, 100.0 * c.drawn);
        EXPECT_LE(c.differing, tieShareBound) << what;
        EXPECT_LE(c.offByOne, roundingShareBound) << what;
        if (c.differing > tieShareBound || c.offByOne > roundingShareBound) {
            std::string file = std::string("drawPaths-") + testing::UnitTest::GetInstance()->current_test_info()->name() +
                               "-" + std::to_string(++failures) + ".ppm";
            writeComparison(file, literal, fast);
            ADD_FAILURE() << "literal, faster and differing pixels written to " << file;
        }
        EXPECT_GT(c.drawn, 0.5) << what << ": the scene hardly shows, so the comparison proves little";
    }
};

TEST_F(DrawPaths, SameFramesFromEveryView)
{
    const Pose poses[] = {
        {"over the battle, looking down", 0.0f, 6.0f, 10.0f, 0.0f, 45.0f},
        {"low, across walls and water", -2.0f, 12.0f, 2.0f, 20.0f, 8.0f},
        {"from the yard towards the brook", 8.0f, -1.0f, 3.0f, 300.0f, 20.0f},
        {"at the map edge, out into the sky", -19.0f, 0.0f, 6.0f, 270.0f, 5.0f},
        {"straight down on the smoke", -3.0f, -6.0f, 12.0f, 90.0f, 89.0f},
        // The underlay shows on a cell of unknown terrain amid the window,
        // and where a view ray dips into the brook and leaves the window
        // below the ground through the water's open end.
        {"down on a cell of unknown terrain", -9.5f, -6.0f, 7.0f, 0.0f, 60.0f},
        {"low along the brook, out of the window", -4.0f, 1.0f, 1.2f, 90.0f, 6.0f},
    };
    for (const Pose& p : poses) {
        look(p);
        expectSamePicture(p.what);
    }
}

TEST_F(DrawPaths, SameFramesWithShadowsAndWiderWindows)
{
    look({"", 0.0f, 8.0f, 6.0f, 10.0f, 30.0f});
    windowView().showShadows = true;
    expectSamePicture("shadows on");
    windowView().showShadows = false;
    drawnAs(0, true);
    expectSamePicture("big view");
    drawnAs(30, false);
    expectSamePicture("far view 30");
}

TEST_F(DrawPaths, KeptTerrainAndUnitsFollowWhatChanges)
{
    look({"", 0.0f, 8.0f, 8.0f, 0.0f, 40.0f});
    drawWith(false); // the window's terrain and the units' faces are now kept
    // A wall knocked into the road, the brook bridged once more, and the
    // smoke's last round over.
    battle().grid[18][16].terrain = 4;
    battle().grid[15][20].terrain = 3;
    battle().grid[15][21].terrain = 3;
    battle().roundNumber = 6;
    expectSamePicture("cells changed under a kept window");
    // A tank turns, another is destroyed, a turret swings, the next tick.
    unitAt(0, 1).heading = (unitAt(0, 1).heading + 1) % 4;
    unitAt(1, 1).destroyed = true;
    unitAt(2, 2).turretAngle += 90.0f;
    windowView().frameCounter += 1;
    drawWith(false);
    unitAt(0, 2).stepProgress = 0.3f;
    expectSamePicture("units changed under kept faces");
    // Both paths leave out the spent smoke, and neither writes to the battle:
    // the rules clear it as turns pass, wherever the camera looks.
    EXPECT_TRUE(battle().grid[16][13].smoke) << "drawing changed the battle";
    // The camera moves on: a window of other cells.
    look({"", 9.0f, 15.0f, 8.0f, 0.0f, 40.0f});
    expectSamePicture("window moved");
}

// Texels come out of the bitmap's rows as its own colours, whatever depth it
// was stored in: red, green and blue each in their place, rows top first.
TEST(Textures, HoldTheBitmapsColours)
{
    if (!haveWindow)
        GTEST_SKIP() << "no X display for an OpenGL window";
    const uint8_t colours[2][3][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {{1, 2, 3}, {250, 128, 7}, {9, 200, 99}}};
    for (int depth : {24, 32}) {
        SCOPED_TRACE(depth);
        BITMAP* b = create_bitmap_ex(depth, 3, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                putpixel(b, x, y, makecol_depth(depth, colours[y][x][0], colours[y][x][1], colours[y][x][2]));
        const unsigned t = makeTexture(b, false);
        destroy_bitmap(b);
        ASSERT_NE(t, 0u);
        uint8_t texels[2][3][3] = {};
        allegro_gl_begin();
        glBindTexture(GL_TEXTURE_2D, t);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
        allegro_gl_end();
        EXPECT_EQ(std::memcmp(texels, colours, sizeof colours), 0);
    }
}

} // namespace
} // namespace vxm

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    using namespace vxm;
    if (std::getenv("DISPLAY") && install_allegro(SYSTEM_AUTODETECT, &errno, nullptr) == 0 && system_driver &&
        system_driver->id != SYSTEM_NONE) {
        install_allegro_gl();
        allegro_gl_clear_settings();
        allegro_gl_set(AGL_Z_DEPTH, 16);
        allegro_gl_set(AGL_DOUBLEBUFFER, 1);
        allegro_gl_set(AGL_COLOR_DEPTH, desktop_color_depth() > 0 ? desktop_color_depth() : 32);
        allegro_gl_set(AGL_SUGGEST, AGL_Z_DEPTH | AGL_DOUBLEBUFFER | AGL_COLOR_DEPTH);
        set_color_depth(desktop_color_depth() > 0 ? desktop_color_depth() : 32);
        Options o = windowOptions();
        o.screenWidth = frameW;
        o.screenHeight = frameH;
        setWindowOptions(o);
        if (set_gfx_mode(GFX_OPENGL_WINDOWED, frameW, frameH, 0, 0) == 0) {
            allegro_gl_unset_allegro_mode();
            setFixedGlState();
            buildFont();
            haveWindow = true;
        }
    }
    return RUN_ALL_TESTS();
}
