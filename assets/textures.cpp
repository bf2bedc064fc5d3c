// Terrain, wall, smoke, camouflage, sky and model textures.
#include <cmath>
#include <functional>

#include "generator.h"
#include "image.h"

namespace fs = std::filesystem;

namespace vxm::assets {

namespace {

using Shader = std::function<Rgb(float u, float v)>; // u, v in [0, 1), v = 0 top

Image paint(int size, const Shader& shader)
{
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            img.at(x, y) = shader((x + 0.5f) / size, (y + 0.5f) / size);
    return img;
}

bool save(const fs::path& path, const Image& img, std::string& error)
{
    return writeFileAtomically(path.string(), encodeBmp(img), error);
}

Rgb grass(float u, float v)
{
    float broad = tileFbm(u, v, 4, 3, 11);
    float fine = tileFbm(u, v, 32, 2, 12);
    float blades = tileNoise(u, v, 64, 13);
    Rgb dark = rgb255(52, 88, 30), light = rgb255(104, 140, 52), dry = rgb255(128, 132, 62);
    Rgb c = mix(dark, light, broad * 0.7f + fine * 0.5f - 0.1f);
    c = mix(c, dry, smoothstep(0.62f, 0.8f, tileFbm(u, v, 8, 2, 14)) * 0.5f);
    return scale(c, 0.85f + 0.3f * blades);
}

Rgb road(float u, float v)
{
    // Packed gravel: pebbles of slightly different greys in darker grit.
    uint32_t id = 0;
    float d = tileCells(u, v, 24, 21, &id);
    float pebble = 0.55f + 0.45f * hash2(int(id), 7, 22);
    float edge = smoothstep(0.25f, 0.5f, d);
    float grit = tileFbm(u, v, 64, 2, 23);
    float wear = tileFbm(u, v, 4, 3, 24);
    Rgb stone = scale(rgb255(150, 144, 132), 0.8f + 0.3f * pebble);
    Rgb gap = rgb255(82, 78, 72);
    Rgb c = mix(stone, gap, edge * 0.7f);
    c = scale(c, 0.82f + 0.3f * grit);
    return mix(c, rgb255(118, 104, 84), wear * 0.35f);
}

Rgb water(float u, float v)
{
    constexpr float twoPi = 6.2831853f;
    float w = 0.5f + 0.25f * std::sin(twoPi * (u * 3 + v * 2) + 4.0f * tileFbm(u, v, 4, 2, 31))
            + 0.25f * std::sin(twoPi * (u * -2 + v * 5) + 3.0f * tileFbm(u, v, 8, 2, 32));
    float sparkle = smoothstep(0.82f, 0.95f, w * 0.6f + tileNoise(u, v, 32, 33) * 0.4f);
    Rgb deep = rgb255(22, 58, 96), shallow = rgb255(54, 104, 142);
    Rgb c = mix(deep, shallow, w * 0.8f + tileFbm(u, v, 16, 2, 34) * 0.3f);
    return mix(c, rgb255(200, 225, 240), sparkle * 0.6f);
}

Rgb dirt(float u, float v)
{
    float n = tileFbm(u, v, 8, 4, 41);
    float strata = 0.5f + 0.5f * std::sin((v * 10.0f + 1.5f * tileFbm(u, v, 4, 2, 42)) * 6.2831853f);
    float stones = smoothstep(0.18f, 0.1f, tileCells(u, v, 12, 43));
    Rgb c = mix(rgb255(74, 52, 32), rgb255(122, 92, 60), n * 0.8f + strata * 0.25f);
    return mix(c, rgb255(140, 130, 118), stones * 0.7f);
}

// Courses of dressed stones or bricks: rows of `rows`, `perRow` per row,
// every other row shifted by half a block.
Rgb masonry(float u, float v, int rows, int perRow, float mortarWidth, Rgb a, Rgb b, Rgb mortar, uint32_t seed)
{
    int row = int(v * rows);
    float fy = v * rows - row;
    float shifted = u * perRow + (row % 2 ? 0.5f : 0.0f);
    int col = int(std::floor(shifted));
    float fx = shifted - col;
    int wrappedCol = ((col % perRow) + perRow) % perRow;
    float tone = hash2(wrappedCol, row, seed);
    float edge = std::min({fx, 1 - fx, (fy) * perRow / float(rows) * 2.0f, (1 - fy) * perRow / float(rows) * 2.0f});
    float grain = tileFbm(u, v, 32, 2, seed + 1);
    Rgb block = scale(mix(a, b, tone), 0.85f + 0.3f * grain);
    float inMortar = 1.0f - smoothstep(mortarWidth * 0.5f, mortarWidth, edge);
    float bevel = smoothstep(mortarWidth, mortarWidth * 2.5f, edge);
    block = scale(block, 0.8f + 0.2f * bevel);
    return mix(block, scale(mortar, 0.9f + 0.2f * grain), inMortar);
}

Rgb brick(float u, float v)
{
    return masonry(u, v, 8, 4, 0.05f, rgb255(150, 62, 42), rgb255(178, 96, 64), rgb255(170, 162, 148), 51);
}

Rgb brickTop(float u, float v)
{
    // Capstones: large flat slabs with weathering.
    Rgb c = masonry(u, v, 2, 2, 0.03f, rgb255(128, 120, 110), rgb255(160, 152, 138), rgb255(90, 86, 80), 61);
    float moss = smoothstep(0.6f, 0.75f, tileFbm(u, v, 8, 3, 62));
    return mix(c, rgb255(84, 104, 52), moss * 0.6f);
}

Rgb bridge(float u, float v)
{
    // Heavy timber planks across the deck, iron-bound kerbs at the sides.
    int plank = int(v * 8);
    float fy = v * 8 - plank;
    float grain = tileNoise(u, v, 64, 71) * 0.5f + tileFbm(u, v, 16, 3, 72) * 0.5f;
    float tone = hash2(plank, 0, 73);
    Rgb wood = scale(mix(rgb255(112, 80, 50), rgb255(150, 112, 72), tone), 0.8f + 0.35f * grain);
    float gap = 1.0f - smoothstep(0.03f, 0.08f, std::min(fy, 1 - fy));
    wood = mix(wood, rgb255(40, 30, 22), gap * 0.85f);
    float nail = 0;
    for (float nx : {0.2f, 0.8f}) {
        float d = std::hypot((u - nx) * 8, fy - 0.5f);
        nail = std::max(nail, 1.0f - smoothstep(0.06f, 0.1f, d));
    }
    return mix(wood, rgb255(60, 60, 64), nail);
}

Rgb bridgeSide(float u, float v)
{
    // Stone abutment under the bridge, darker along its edges: damp at the
    // water line (the top of the picture) and shadow under the deck.
    Rgb c = masonry(u, v, 4, 3, 0.04f, rgb255(118, 112, 100), rgb255(150, 144, 128), rgb255(70, 68, 62), 81);
    float edge = 0.5f + 0.5f * std::cos(6.2831853f * v);
    return scale(c, 1.0f - 0.35f * edge * edge);
}

Rgb smoke(float u, float v)
{
    float n = tileFbm(u, v, 4, 5, 91);
    float billow = std::abs(tileFbm(u, v, 8, 3, 92) * 2 - 1);
    float t = std::clamp(n * 1.2f - billow * 0.3f, 0.0f, 1.0f);
    return mix(rgb255(96, 96, 100), rgb255(214, 214, 212), t);
}

// Camouflage: three tones of the player colour in blotches, with a fourth
// dark tone in thin disruptive stripes, so that the owner reads at a glance
// while the pattern still looks painted on.
struct CamoScheme {
    const char* file;
    Rgb base, light, dark, accent;
};

Rgb camo(const CamoScheme& s, float u, float v, uint32_t seed)
{
    float warp = tileFbm(u, v, 4, 2, seed + 5) * 0.25f;
    float a = tileFbm(u + warp, v, 3, 3, seed);
    float b = tileFbm(u, v + warp, 4, 3, seed + 1);
    Rgb c = s.base;
    c = mix(c, s.light, smoothstep(0.52f, 0.56f, a));
    c = mix(c, s.dark, smoothstep(0.56f, 0.6f, b));
    float stripe = std::abs(tileFbm(u, v, 6, 2, seed + 2) - 0.5f);
    c = mix(c, s.accent, 1.0f - smoothstep(0.02f, 0.035f, stripe));
    return scale(c, 0.92f + 0.12f * tileNoise(u, v, 64, seed + 3));
}

const CamoScheme camoSchemes[] = {
    {"CamoBlue.bmp", rgb255(46, 78, 170), rgb255(110, 150, 230), rgb255(24, 38, 98), rgb255(14, 18, 40)},
    {"CamoRed.bmp", rgb255(160, 30, 28), rgb255(210, 70, 60), rgb255(90, 16, 16), rgb255(40, 12, 10)},
    {"CamoGreen.bmp", rgb255(50, 118, 44), rgb255(112, 170, 76), rgb255(26, 68, 26), rgb255(16, 30, 12)},
    {"CamoYellow.bmp", rgb255(214, 190, 40), rgb255(246, 232, 120), rgb255(150, 126, 22), rgb255(64, 52, 16)},
    {"CamoOrange.bmp", rgb255(236, 136, 20), rgb255(255, 190, 90), rgb255(170, 86, 10), rgb255(60, 30, 10)},
    {"CamoPurple.bmp", rgb255(118, 58, 184), rgb255(170, 120, 236), rgb255(70, 30, 116), rgb255(30, 14, 50)},
    {"CamoWhite.bmp", rgb255(224, 226, 228), rgb255(250, 250, 250), rgb255(170, 174, 180), rgb255(90, 94, 100)},
    {"CamoCyan.bmp", rgb255(30, 176, 190), rgb255(110, 226, 234), rgb255(16, 110, 124), rgb255(10, 46, 54)},
};

Rgb camoDead(float u, float v)
{
    // Burnt out: soot over scorched paint, with rust blooming through.
    float soot = tileFbm(u, v, 4, 4, 101);
    float rust = smoothstep(0.55f, 0.7f, tileFbm(u, v, 8, 3, 102));
    float ember = smoothstep(0.8f, 0.9f, tileFbm(u, v, 16, 2, 103));
    Rgb c = mix(rgb255(22, 20, 20), rgb255(72, 66, 62), soot);
    c = mix(c, rgb255(112, 56, 28), rust * 0.8f);
    return mix(c, rgb255(150, 70, 30), ember * 0.4f);
}

// Textures named inside the model files.
Rgb tracks(float u, float v)
{
    // Track links run along u (the models map a track's length to u); each
    // link has a raised grouser bar and a guide horn down the middle.
    float link = u * 16 - std::floor(u * 16);
    float bar = smoothstep(0.35f, 0.45f, link) * (1 - smoothstep(0.6f, 0.7f, link));
    float pin = 1 - smoothstep(0.04f, 0.09f, std::min(link, 1 - link));
    float guide = 1 - smoothstep(0.04f, 0.07f, std::abs(v - 0.5f));
    float n = tileNoise(u, v, 32, 111);
    Rgb c = scale(rgb255(70, 66, 60), 0.8f + 0.3f * n);
    c = mix(c, rgb255(118, 112, 102), bar * 0.8f);
    c = mix(c, rgb255(30, 28, 26), std::max(pin, guide * 0.7f));
    return c;
}

Rgb wheel(float u, float v)
{
    // Mapped across the wheel face: rubber rim, steel disc, hub with bolts.
    float r = std::hypot(u - 0.5f, v - 0.5f) * 2;
    float ang = std::atan2(v - 0.5f, u - 0.5f);
    Rgb c = rgb255(34, 34, 36);
    c = mix(c, rgb255(96, 100, 92), 1 - smoothstep(0.66f, 0.7f, r));
    c = mix(c, rgb255(60, 64, 58), 1 - smoothstep(0.3f, 0.33f, r));
    float bolts = (1 - smoothstep(0.05f, 0.08f, std::abs(r - 0.45f))) * smoothstep(0.7f, 0.9f, std::cos(ang * 6));
    c = mix(c, rgb255(150, 150, 140), bolts);
    float tread = smoothstep(0.85f, 0.9f, r) * smoothstep(0.3f, 0.6f, std::cos(ang * 24));
    return mix(c, rgb255(18, 18, 18), tread);
}

Rgb metal(float u, float v)
{
    float n = tileFbm(u, v, 8, 3, 121);
    float brushed = tileNoise(u, v, 64, 122);
    return scale(mix(rgb255(58, 62, 60), rgb255(96, 100, 98), n), 0.85f + 0.25f * brushed);
}

Rgb rubber(float u, float v)
{
    float folds = 0.5f + 0.5f * std::sin(u * 6.2831853f * 16);
    float n = tileFbm(u, v, 16, 2, 131);
    return scale(rgb255(40, 40, 42), 0.75f + 0.2f * folds + 0.2f * n);
}

Rgb sandbag(float u, float v)
{
    // Rows of bags, each a rounded pillow of hessian.
    int row = int(v * 6);
    float fy = v * 6 - row;
    float x = u * 4 + (row % 2 ? 0.5f : 0.0f);
    float fx = x - std::floor(x);
    float pillow = std::sin(fx * 3.14159f) * std::sin(fy * 3.14159f);
    float weave = 0.5f + 0.25f * std::sin(u * 6.2831853f * 96) + 0.25f * std::sin(v * 6.2831853f * 96);
    Rgb c = mix(rgb255(104, 90, 62), rgb255(186, 168, 124), std::sqrt(std::max(pillow, 0.0f)));
    return scale(c, 0.9f + 0.1f * weave + 0.1f * (tileNoise(u, v, 16, 141) - 0.5f));
}

Rgb concrete(float u, float v)
{
    float n = tileFbm(u, v, 8, 4, 151);
    float stain = smoothstep(0.5f, 0.9f, tileFbm(u, v, 4, 2, 152));
    float joint = 1 - smoothstep(0.005f, 0.012f, std::min(std::abs(v - 0.5f), std::min(v, 1 - v)));
    Rgb c = mix(rgb255(150, 148, 138), rgb255(188, 186, 176), n);
    c = mix(c, rgb255(110, 106, 96), stain * 0.5f);
    return mix(c, rgb255(90, 88, 84), joint);
}

Rgb window(float u, float v)
{
    // Two rows of windows on a concrete band.
    Rgb c = concrete(u, v);
    float fx = u * 4 - std::floor(u * 4), fy = v * 2 - std::floor(v * 2);
    bool pane = fx > 0.2f && fx < 0.8f && fy > 0.25f && fy < 0.7f;
    if (pane) {
        float glint = smoothstep(0.2f, 0.0f, std::abs(fx - fy + 0.1f));
        c = mix(rgb255(30, 44, 60), rgb255(150, 180, 200), 0.15f + 0.5f * glint);
    }
    return c;
}

Rgb glass(float u, float v)
{
    // Diagonal reflections that repeat, since windows are mapped several to a cell.
    float glint = std::pow(0.5f + 0.5f * std::sin(6.2831853f * (u - v)), 8.0f);
    return mix(rgb255(26, 38, 50), rgb255(170, 200, 220), 0.1f + 0.6f * glint);
}

Rgb shellGlow(float u, float v)
{
    // Hot and pale towards the middle of the ball, flame-coloured towards its
    // poles, with flickering tongues; wrapped around the shell, so u repeats.
    float r = std::fabs(v - 0.5f) * 2;
    float n = tileFbm(u, v, 8, 3, 161);
    Rgb c = mix(rgb255(255, 250, 200), rgb255(255, 150, 30), smoothstep(0.1f, 0.8f, r * 0.7f + n * 0.5f));
    return mix(c, rgb255(200, 60, 10), smoothstep(0.7f, 1.0f, n));
}

Rgb hazard(float u, float v)
{
    // Fuel tanker stripes.
    float s = u * 4 + v * 4;
    bool yellow = int(std::floor(s)) % 2 == 0;
    Rgb c = yellow ? rgb255(222, 180, 30) : rgb255(30, 30, 30);
    return scale(c, 0.85f + 0.2f * tileNoise(u, v, 32, 171));
}

// --- Sky --------------------------------------------------------------------

struct Vec {
    float x, y, z;
};

Vec normalised(Vec v)
{
    float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

// The corners of each face as the battle draws the box: texture (s, t) and
// position, in the order up, down, front, right, back, left. A pixel's view
// direction is found by interpolating these corners, so the image on either
// side of every edge of the box shows the same direction.
struct SkyCorner {
    float s, t;
    Vec p;
};
struct SkyFace {
    const char* file;
    SkyCorner c[4];
};
const SkyFace skyFaces[6] = {
    {"skyUP.bmp", {{1, 1, {-4, 4, -4}}, {1, 0, {4, 4, -4}}, {0, 0, {4, 4, 4}}, {0, 1, {-4, 4, 4}}}},
    {"skyDN.bmp", {{0, 0, {-4, -4, 4}}, {0, 1, {4, -4, 4}}, {1, 1, {4, -4, -4}}, {1, 0, {-4, -4, -4}}}},
    {"skyFT.bmp", {{0, 1, {-4, -4, -4}}, {1, 1, {4, -4, -4}}, {1, 0, {4, 4, -4}}, {0, 0, {-4, 4, -4}}}},
    {"skyRT.bmp", {{0, 1, {-4, -4, 4}}, {1, 1, {-4, -4, -4}}, {1, 0, {-4, 4, -4}}, {0, 0, {-4, 4, 4}}}},
    {"skyBK.bmp", {{0, 1, {4, -4, 4}}, {1, 1, {-4, -4, 4}}, {1, 0, {-4, 4, 4}}, {0, 0, {4, 4, 4}}}},
    {"skyLF.bmp", {{0, 1, {4, -4, -4}}, {1, 1, {4, -4, 4}}, {1, 0, {4, 4, 4}}, {0, 0, {4, 4, -4}}}},
};

Vec skyDirection(const SkyFace& face, float s, float t)
{
    // Bilinear in the corner with (s, t) = (0,0), (1,0), (0,1), (1,1).
    Vec q[2][2];
    for (const SkyCorner& c : face.c)
        q[int(c.s)][int(c.t)] = c.p;
    auto lerp = [](Vec a, Vec b, float k) { return Vec{a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k, a.z + (b.z - a.z) * k}; };
    return normalised(lerp(lerp(q[0][0], q[1][0], s), lerp(q[0][1], q[1][1], s), t));
}

Rgb skyColour(Vec d)
{
    const Vec sun = normalised({0.5f, 0.45f, -0.75f});
    float e = d.y; // sine of the elevation
    Rgb zenith = rgb255(58, 102, 178), horizon = rgb255(178, 202, 222), haze = rgb255(196, 204, 206);
    Rgb c = mix(horizon, zenith, smoothstep(0.0f, 0.6f, e));
    c = mix(haze, c, smoothstep(-0.02f, 0.08f, e));
    if (e > 0.0f) {
        // Clouds on a flat layer above the field, thinning to the horizon.
        float k = 1.0f / (e + 0.15f);
        float cx = d.x * k, cz = d.z * k;
        float n = fbm3(cx * 1.3f, 3.7f, cz * 1.3f, 5, 201);
        float cover = smoothstep(0.48f, 0.72f, n);
        float shade = fbm3(cx * 1.3f + 0.15f, 3.7f, cz * 1.3f + 0.15f, 4, 201);
        Rgb cloud = mix(rgb255(244, 244, 240), rgb255(150, 156, 170), smoothstep(0.5f, 0.8f, shade) * 0.8f);
        c = mix(c, cloud, cover * smoothstep(0.0f, 0.25f, e) * 0.95f);
    } else {
        // Distant ground below the horizon, fading into haze.
        float n = fbm3(d.x * 6, d.y * 6, d.z * 6, 4, 202);
        Rgb ground = mix(rgb255(62, 78, 46), rgb255(96, 104, 70), n);
        c = mix(c, ground, smoothstep(-0.02f, -0.3f, e));
    }
    float sunDot = d.x * sun.x + d.y * sun.y + d.z * sun.z;
    c = mix(c, rgb255(255, 246, 220), std::pow(std::max(sunDot, 0.0f), 64.0f) * 0.6f);
    c = mix(c, rgb255(255, 255, 245), smoothstep(0.9985f, 0.9992f, sunDot));
    return c;
}

} // namespace

bool writeTextures(const fs::path& bmpDir, std::string& error)
{
    struct Entry {
        const char* file;
        int size;
        Rgb (*shader)(float, float);
    };
    const Entry plain[] = {
        {"Grass.bmp", 128, grass},     {"Road.bmp", 128, road},         {"Water.bmp", 128, water},
        {"Dirt.bmp", 128, dirt},       {"BridgeSide.bmp", 128, bridgeSide}, {"Bridge.bmp", 128, bridge},
        {"Brick.bmp", 128, brick},     {"BrickTop.bmp", 128, brickTop}, {"Smoke.bmp", 128, smoke},
        {"CamoDead.bmp", 128, camoDead}, {"Tracks.bmp", 64, tracks},    {"Wheel.bmp", 64, wheel},
        {"Metal.bmp", 64, metal},      {"Rubber.bmp", 64, rubber},      {"Sandbag.bmp", 128, sandbag},
        {"Concrete.bmp", 128, concrete}, {"Window.bmp", 128, window},   {"Glass.bmp", 32, glass},
        {"ShellGlow.bmp", 64, shellGlow}, {"Hazard.bmp", 64, hazard},
    };
    for (const Entry& e : plain)
        if (!save(bmpDir / e.file, paint(e.size, e.shader), error))
            return false;
    uint32_t seed = 300;
    for (const CamoScheme& s : camoSchemes) {
        seed += 10;
        if (!save(bmpDir / s.file, paint(128, [&](float u, float v) { return camo(s, u, v, seed); }), error))
            return false;
    }
    for (const SkyFace& face : skyFaces) {
        Image img = paint(512, [&](float s, float t) { return skyColour(skyDirection(face, s, t)); });
        if (!save(bmpDir / face.file, img, error))
            return false;
    }
    return true;
}

} // namespace vxm::assets
