// The generated textures, glyph sheet, sounds, maps, armies and path colour:
// each loads through the reader the game uses and has the size, format and
// qualities the battle relies on; and the generator writes the same bytes on
// every run.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <queue>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "assetTestSupport.h"
#include "battle/data/armyFile.h"
#include "battle/data/binaryIo.h"
#include "battle/data/mapFile.h"
#include "battle/data/catalogue.h"
#include "battle/data/points.h"

using namespace vxm;
using namespace vxm::assettest;
namespace fs = std::filesystem;

namespace {

// Loads a BMP at 24-bit depth with colour conversion off, so pixels keep the file's own values;
// bmp stays null when loading fails, and the destructor frees it only when set. rgb splits
// getpixel's value with the 24-bit accessors, so it assumes a 24-bit bitmap.
struct Bitmap {
    BITMAP* bmp = nullptr;
    explicit Bitmap(const std::string& path)
    {
        set_color_depth(24);
        set_color_conversion(COLORCONV_NONE);
        bmp = load_bitmap(path.c_str(), nullptr);
    }
    ~Bitmap()
    {
        if (bmp)
            destroy_bitmap(bmp);
    }
    std::array<int, 3> rgb(int x, int y) const
    {
        int c = getpixel(bmp, x, y);
        return {getr24(c), getg24(c), getb24(c)};
    }
};

// v & (v - 1) clears the lowest set bit, so the result is zero only when one bit is set: 64 & 63
// is 0, but 96 & 95 is 64. Zero and negatives are refused first.
bool powerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Sum of the absolute channel differences, from 0 to 765: (10,20,30) against (13,18,30) gives 3 +
// 2 + 0 = 5.
int difference(std::array<int, 3> a, std::array<int, 3> b)
{
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// Textures whose opposite edges must match; the seam test walks this whole list, and the first
// test checks that each is present.
const char* const repeatingTextures[] = {
    "Grass.bmp", "Road.bmp", "Water.bmp", "Dirt.bmp", "BridgeSide.bmp", "Bridge.bmp", "Brick.bmp", "BrickTop.bmp",
    "Smoke.bmp", "CamoBlue.bmp", "CamoRed.bmp", "CamoGreen.bmp", "CamoYellow.bmp", "CamoOrange.bmp",
    "CamoPurple.bmp", "CamoWhite.bmp", "CamoCyan.bmp", "CamoDead.bmp",
    // repeated across the faces of the models
    "Metal.bmp", "Rubber.bmp", "Tracks.bmp", "Sandbag.bmp", "Concrete.bmp", "Window.bmp", "Hazard.bmp", "Glass.bmp",
};
// The order matters: skyFiles[f] is drawn with faces[f] in SkyFacesMeetWithoutSeams.
const char* const skyFiles[] = {"skyUP.bmp", "skyDN.bmp", "skyFT.bmp", "skyRT.bmp", "skyBK.bmp", "skyLF.bmp"};

} // namespace

TEST(AssetFiles, EveryBitmapIsA24BitPowerOfTwoBmpThatAllegroLoads)
{
    std::set<std::string> present;
    // A set, so the loop below visits each file once, in name order.
    for (const auto& entry : fs::directory_iterator(basePath("bmp")))
        present.insert(entry.path().filename().string());
    for (const char* name : repeatingTextures)
        EXPECT_TRUE(present.count(name)) << name;
    for (const char* name : skyFiles)
        EXPECT_TRUE(present.count(name)) << name;
    EXPECT_TRUE(present.count("Font.bmp"));

    // Every file in the directory is checked, not only the listed ones.
    for (const std::string& name : present) {
        SCOPED_TRACE(name);
        Bytes raw;
        std::string error;
        ASSERT_TRUE(readWholeFile(basePath("bmp/" + name), raw, error)) << error;
        // 54 bytes cover the BMP file header and info header, where offset 28 holds the bits per
        // pixel and offset 30 the compression; the reads below need them.
        ASSERT_GE(raw.size(), 54u);
        EXPECT_EQ(raw[0], 'B');
        EXPECT_EQ(raw[1], 'M');
        EXPECT_EQ(raw[28], 24) << "bits per pixel";
        EXPECT_EQ(getInt32(&raw[30]), 0) << "compression";
        Bitmap b(basePath("bmp/" + name));
        ASSERT_NE(b.bmp, nullptr);
        EXPECT_EQ(bitmap_color_depth(b.bmp), 24);
        EXPECT_TRUE(powerOfTwo(b.bmp->w) && powerOfTwo(b.bmp->h)) << b.bmp->w << " x " << b.bmp->h;
        EXPECT_LE(std::max(b.bmp->w, b.bmp->h), 512);
    }
}

TEST(AssetFiles, RepeatingTexturesTileWithoutSeams)
{
    // Across the wrap the colours change no more than between neighbouring
    // rows and columns inside the picture.
    for (const char* name : repeatingTextures) {
        SCOPED_TRACE(name);
        Bitmap b(basePath(std::string("bmp/") + name));
        ASSERT_NE(b.bmp, nullptr);
        const int w = b.bmp->w, h = b.bmp->h;
        // seam adds one wrap step per row and per column. inside adds each row's mean horizontal
        // step and each column's mean vertical step, so both sums hold w + h terms and compare
        // directly. For 64 x 64 each holds 128.
        double inside = 0, seam = 0;
        for (int y = 0; y < h; ++y) {
            seam += difference(b.rgb(w - 1, y), b.rgb(0, y));
            for (int x = 0; x + 1 < w; ++x)
                inside += difference(b.rgb(x, y), b.rgb(x + 1, y)) / double(w - 1);
        }
        for (int x = 0; x < w; ++x) {
            seam += difference(b.rgb(x, h - 1), b.rgb(x, 0));
            for (int y = 0; y + 1 < h; ++y)
                inside += difference(b.rgb(x, y), b.rgb(x, y + 1)) / double(h - 1);
        }
        // The wrap may be 1.6 times rougher than the inside plus 3 per edge pair: 384 extra for 64
        // x 64.
        EXPECT_LE(seam, inside * 1.6 + 3.0 * (w + h));
    }
}

TEST(AssetFiles, EightCamouflagesAreFarApartAndTheWreckIsDark)
{
    const char* camo[] = {"CamoBlue.bmp",   "CamoRed.bmp",    "CamoGreen.bmp", "CamoYellow.bmp",
                          "CamoOrange.bmp", "CamoPurple.bmp", "CamoWhite.bmp", "CamoCyan.bmp"};
    // Truncates each channel's mean to an int; the loop assumes the file loads.
    auto meanColour = [](const char* name) {
        Bitmap b(basePath(std::string("bmp/") + name));
        std::array<double, 3> sum{};
        for (int y = 0; y < b.bmp->h; ++y)
            for (int x = 0; x < b.bmp->w; ++x) {
                auto c = b.rgb(x, y);
                for (int k = 0; k < 3; ++k)
                    sum[k] += c[k];
            }
        std::array<int, 3> mean;
        for (int k = 0; k < 3; ++k)
            mean[k] = int(sum[k] / (b.bmp->w * b.bmp->h));
        return mean;
    };
    std::vector<std::array<int, 3>> means;
    for (const char* name : camo)
        means.push_back(meanColour(name));
    // Each of the 28 pairs among the eight must differ by at least 90 in summed channels.
    for (std::size_t i = 0; i < means.size(); ++i)
        for (std::size_t j = i + 1; j < means.size(); ++j)
            EXPECT_GE(difference(means[i], means[j]), 90) << camo[i] << " and " << camo[j] << " look alike";
    auto dead = meanColour("CamoDead.bmp");
    // The wreck's channels must average below 80.
    EXPECT_LT(dead[0] + dead[1] + dead[2], 3 * 80);
}

TEST(AssetFiles, SkyFacesMeetWithoutSeams)
{
    // Each face as the battle draws it: corners as (s, t) and position.
    struct Corner {
        float s, t, x, y, z;
    };
    // Each face's four corners give texture coordinates (s, t), each 0 or 1, and a corner of a
    // cube 8 units wide centred on the origin.
    const Corner faces[6][4] = {
        {{1, 1, -4, 4, -4}, {1, 0, 4, 4, -4}, {0, 0, 4, 4, 4}, {0, 1, -4, 4, 4}},
        {{0, 0, -4, -4, 4}, {0, 1, 4, -4, 4}, {1, 1, 4, -4, -4}, {1, 0, -4, -4, -4}},
        {{0, 1, -4, -4, -4}, {1, 1, 4, -4, -4}, {1, 0, 4, 4, -4}, {0, 0, -4, 4, -4}},
        {{0, 1, -4, -4, 4}, {1, 1, -4, -4, -4}, {1, 0, -4, 4, -4}, {0, 0, -4, 4, 4}},
        {{0, 1, 4, -4, 4}, {1, 1, -4, -4, 4}, {1, 0, -4, 4, 4}, {0, 0, 4, 4, 4}},
        {{0, 1, 4, -4, -4}, {1, 1, 4, -4, 4}, {1, 0, 4, 4, 4}, {0, 0, 4, 4, -4}},
    };
    struct EdgeTexel {
        int face;
        std::array<float, 3> p;
        std::array<int, 3> rgb;
    };
    std::vector<EdgeTexel> edge;
    for (int f = 0; f < 6; ++f) {
        Bitmap b(basePath(std::string("bmp/") + skyFiles[f]));
        ASSERT_NE(b.bmp, nullptr);
        const int n = b.bmp->w;
        ASSERT_EQ(b.bmp->h, n);
        // Bilinear interpolation over the face's corners, indexed by s then t: at(0.5, 0.5) gives
        // the face's centre and at(0, 0) its corner with s = t = 0.
        auto at = [&](float s, float t) {
            std::array<float, 3> q[2][2];
            for (const Corner& c : faces[f])
                q[int(c.s)][int(c.t)] = {c.x, c.y, c.z};
            std::array<float, 3> p;
            for (int k = 0; k < 3; ++k)
                p[k] = (q[0][0][k] * (1 - s) + q[1][0][k] * s) * (1 - t) + (q[0][1][k] * (1 - s) + q[1][1][k] * s) * t;
            return p;
        };
        // Each texel on the four borders is placed at its centre, half a texel in from the edge;
        // corner texels go in twice.
        for (int i = 0; i < n; ++i)
            for (auto [x, y] : {std::pair{i, 0}, std::pair{i, n - 1}, std::pair{0, i}, std::pair{n - 1, i}})
                edge.push_back({f, at((x + 0.5f) / n, (y + 0.5f) / n), b.rgb(x, y)});
    }
    double total = 0;
    int pairs = 0, worst = 0;
    // Matches each border texel to the nearest border texel on another face. Centres lie 4 / n
    // from the edge within their faces, so texels across a shared edge are at least about 1.41 * 4
    // / n apart: 0.088 for n = 64. The 0.1 bound therefore also needs n above about 56.
    for (const EdgeTexel& e : edge) {
        const EdgeTexel* best = nullptr;
        float bestD = 1e9f;
        for (const EdgeTexel& o : edge) {
            if (o.face == e.face)
                continue;
            float d = std::hypot(o.p[0] - e.p[0], o.p[1] - e.p[1], o.p[2] - e.p[2]);
            if (d < bestD) {
                bestD = d;
                best = &o;
            }
        }
        ASSERT_LT(bestD, 0.1f);
        int diff = difference(e.rgb, best->rgb);
        total += diff;
        worst = std::max(worst, diff);
        ++pairs;
    }
    // The mean step over every matched pair must stay below 12, and no single step may reach 120.
    EXPECT_LT(total / pairs, 12.0) << "mean colour step across the edges of the box";
    EXPECT_LT(worst, 120);
}

TEST(AssetFiles, GlyphSheetHoldsBothSetsLightOnBlack)
{
    Bitmap b(basePath("bmp/Font.bmp"));
    ASSERT_NE(b.bmp, nullptr);
    ASSERT_EQ(b.bmp->w, b.bmp->h);
    // The sheet is a 16 x 16 grid; glyph g sits in column g % 16 and row g / 16.
    const int cell = b.bmp->w / 16;
    // Counts the cell's pixels brighter than 128 and expects each pixel to be grey, with three
    // equal channels.
    auto lit = [&](int glyph) {
        int n = 0;
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                auto c = b.rgb((glyph % 16) * cell + x, (glyph / 16) * cell + y);
                EXPECT_TRUE(c[0] == c[1] && c[1] == c[2]) << "glyphs are grey so the text colour shows";
                n += c[0] > 128;
            }
        return n;
    };
    // Two sets of 128 glyphs starting at the space: glyph = set + code - 32, so 'A' in set 128 is
    // glyph 161, column 1, row 10.
    for (int set : {0, 128}) {
        EXPECT_EQ(lit(set + ' ' - 32), 0) << "space";
        for (char c : std::string("AMWgjy09!?:%"))
            EXPECT_GT(lit(set + c - 32), cell / 2) << "glyph for " << c << " in set " << set;
    }
    // By the mapping above, 96 and 127 stand for codes 128 and 159 in the first set, and 224 and
    // 255 for the same codes in the second; all must be blank.
    for (int unused : {96, 127, 224, 255})
        EXPECT_EQ(lit(unused), 0);
}

TEST(AssetFiles, EverySoundIsA16BitSampleThatAllegroLoadsWithoutClipping)
{
    const char* sounds[] = {"TSS.wav", "HSS.wav", "ATS.wav", "HTS.wav", "MGS.wav", "EXP.wav", "RIC.wav"};
    for (const char* name : sounds) {
        SCOPED_TRACE(name);
        SAMPLE* s = load_sample(basePath(std::string("sounds/") + name).c_str());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->bits, 16);
        EXPECT_EQ(s->stereo, 0);
        EXPECT_EQ(s->freq, 22050);
        const double seconds = double(s->len) / s->freq;
        EXPECT_GE(seconds, 0.1);
        EXPECT_LE(seconds, 2.5) << "short and punchy";
        const auto* data = static_cast<const uint16_t*>(s->data); // Allegro keeps 16-bit samples unsigned
        int peak = 0;
        double early = 0;
        for (unsigned long i = 0; i < s->len; ++i) {
            // Distance from the unsigned midpoint, so v runs from 0 to 32768.
            int v = std::abs(int(data[i]) - 32768);
            peak = std::max(peak, v);
            // early sums the first quarter of the sample, and its mean must exceed 500.
            if (i < s->len / 4)
                early += v;
        }
        EXPECT_LT(peak, 32000) << "clipped";
        EXPECT_GT(peak, 16000) << "too quiet";
        EXPECT_GT(early / (s->len / 4), 500.0) << "starts late or silent";
        destroy_sample(s);
    }
}

TEST(AssetFiles, PathColourIsThreeComponentsInRange)
{
    // A missing file reads as zero lines and fails the count below; each line must be one number
    // from 0 to 1.
    std::ifstream in(basePath("color.clr"));
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        float v = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "%f", &v), 1) << line;
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << line;
        ++lines;
    }
    EXPECT_EQ(lines, 3);
}

TEST(SampleMaps, ReadBackAndGiveEveryStartPointRoomAndAWayToTheOthers)
{
    struct Case {
        const char* file;
        int width, height;
        bool needsBridges;
        int players; // start points that must have room: the training map is for two
    };
    const Case cases[] = {
        {"Skirmish.vxt", 64, 64, false, 8},
        {"RiverCrossing.vxt", 128, 64, true, 8},
        {"Town.vxt", 128, 128, false, 8},
        {"Battlefield.vxt", 256, 256, true, 8},
        {"Training.vxt", 40, 40, true, 2},
    };
    // Start points as fractions of width and height: player 0 on a 64 x 64 map is cell (32, 59),
    // and on the 40 x 40 training map it is (20, 37).
    const double starts[8][2] = {{0.5, 0.925},   {0.5, 0.075},   {0.925, 0.5},   {0.075, 0.5},
                                 {0.075, 0.075}, {0.925, 0.075}, {0.925, 0.925}, {0.075, 0.925}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        MapData map;
        std::string error;
        ASSERT_TRUE(readMapFile(basePath(std::string("maps/") + c.file), ShortMap::Refuse, map, error)) << error;
        EXPECT_EQ(map.width, c.width);
        EXPECT_EQ(map.height, c.height);
        // Tallies each terrain value; a value out of range stops the case before it indexes the
        // array.
        int counts[terrainCount] = {};
        for (int32_t t : map.cells) {
            ASSERT_TRUE(t >= 0 && t < terrainCount) << t;
            ++counts[t];
        }
        EXPECT_GT(counts[Grass], int(map.cells.size()) / 2);
        EXPECT_GT(counts[Road], 0);
        EXPECT_GT(counts[Wall], 0);
        if (c.needsBridges) {
            EXPECT_GT(counts[Water], 0);
            EXPECT_GT(counts[Bridge], 0);
        }
        // Tracked units can drive on grass, road and bridge.
        auto drivable = [&](int x, int y) {
            int32_t t = map.at(x, y);
            return t == Grass || t == Road || t == Bridge;
        };
        // Flood fill over four-neighbour moves on drivable cells from player 0's start. Cells are
        // indexed x * height + y, and all three lookups must agree. The start is marked without a
        // drivable check, and the room check below covers it.
        std::vector<char> reached(map.cells.size(), 0);
        std::queue<std::pair<int, int>> open;
        const int sx = int(map.width * starts[0][0]), sy = int(map.height * starts[0][1]);
        open.push({sx, sy});
        reached[std::size_t(sx) * map.height + sy] = 1;
        while (!open.empty()) {
            auto [x, y] = open.front();
            open.pop();
            for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= map.width || ny >= map.height || !drivable(nx, ny))
                    continue;
                char& r = reached[std::size_t(nx) * map.height + ny];
                if (!r) {
                    r = 1;
                    open.push({nx, ny});
                }
            }
        }
        // Each player's start must be reached, and every cell within 3 of it that lies on the map
        // must be drivable: 49 cells away from the edges.
        for (int p = 0; p < c.players; ++p) {
            const int x = int(map.width * starts[p][0]), y = int(map.height * starts[p][1]);
            EXPECT_TRUE(reached[std::size_t(x) * map.height + y]) << "player " << p << " is cut off";
            int blocked = 0;
            // The room that lies on the map: a small map's start points are
            // within three cells of its edge.
            for (int ix = std::max(0, x - 3); ix <= std::min(map.width - 1, x + 3); ++ix)
                for (int iy = std::max(0, y - 3); iy <= std::min(map.height - 1, y + 3); ++iy)
                    blocked += !drivable(ix, iy);
            EXPECT_EQ(blocked, 0) << "player " << p << " has no room to place units";
        }
    }
}

TEST(SampleArmies, AreValidEqualInPointsAndFieldEveryHullAndTurret)
{
    const char* files[] = {"North.vxa", "South.vxa", "East.vxa", "West.vxa"};
    std::set<int> hulls, turrets;
    std::vector<int32_t> totals;
    for (const char* file : files) {
        SCOPED_TRACE(file);
        ArmyFile army;
        std::string error;
        // The sample armies come from runDir, not from basePath like the other assets.
        ASSERT_TRUE(readArmyFile(runDir() + "/" + file, army, error)) << error;
        EXPECT_EQ(checkArmyIndexes(army, file), "");
        EXPECT_LE(totalUnits(army), maxArmyUnits);
        EXPECT_GT(totalUnits(army), 0);
        EXPECT_FALSE(army.name.empty());
        EXPECT_LE(army.name.size(), maxNameLength);
        for (const ArmyUnitType& t : army.types) {
            SCOPED_TRACE(t.name);
            EXPECT_LE(t.name.size(), maxNameLength);
            // The armies may not use the headquarters hull.
            ASSERT_TRUE(validHull(t.hull) && t.hull != headQuartersHull);
            hulls.insert(t.hull);
            // A hull with turretCapacity -1 takes no turret, and its type must say so with -1.
            if (hullTypes[t.hull].turretCapacity == -1) {
                EXPECT_EQ(t.turret, -1);
                continue;
            }
            ASSERT_TRUE(validTurret(t.turret) && t.turret != refuelTurret);
            turrets.insert(t.turret);
            EXPECT_TRUE(turretFitsHull(t.turret, t.hull));
            const bool armed = turretTypes[t.turret].weaponIndex >= 0;
            // Both ammunition counts must lie from 0 to 30, and a shell that is set needs a
            // positive count.
            for (auto [shell, ammo] : {std::pair{t.shell1, t.ammo1}, std::pair{t.shell2, t.ammo2}}) {
                EXPECT_TRUE(ammo >= 0 && ammo <= 30);
                if (shell >= 0) {
                    EXPECT_TRUE(shellFitsTurret(shell, t.turret)) << "shell " << shell;
                    EXPECT_GT(ammo, 0);
                }
            }
            // A turret with a weapon index must set shell1, and one without must leave it
            // negative.
            EXPECT_EQ(armed, t.shell1 >= 0) << "an armed type carries ammunition, an unarmed one none";
        }
        totals.push_back(armyPoints(army).total);
    }
    // Every army must total the same points as the first.
    for (int32_t total : totals)
        EXPECT_EQ(total, totals.front()) << "armies differ in points";
    // Compares the number of distinct hulls with the value of headQuartersHull and the number of
    // distinct turrets with refuelTurret, the two kinds the armies may not use.
    EXPECT_EQ(hulls.size(), std::size_t(headQuartersHull)) << "every hull the editor offers";
    EXPECT_EQ(turrets.size(), std::size_t(refuelTurret)) << "every turret the editor offers";
}

// The training battle's armies: valid, and the newcomer's fields one unit
// of each kind the hints teach.
TEST(TrainingArmies, AreValidAndTeachEveryKindOfUnit)
{
    bool tank = false, hover = false, lobbed = false, supply = false;
    for (const char* file : {"training/Recruits.vxa", "training/Sparring.vxa"}) {
        SCOPED_TRACE(file);
        ArmyFile army;
        std::string error;
        ASSERT_TRUE(readArmyFile(basePath(file), army, error)) << error;
        EXPECT_EQ(checkArmyIndexes(army, file), "");
        EXPECT_GT(totalUnits(army), 0);
        for (const ArmyUnitType& t : army.types) {
            SCOPED_TRACE(t.name);
            ASSERT_TRUE(validHull(t.hull));
            if (hullTypes[t.hull].turretCapacity == -1) {
                supply = true;
                continue;
            }
            ASSERT_TRUE(turretFitsHull(t.turret, t.hull));
            EXPECT_TRUE(shellFitsTurret(t.shell1, t.turret));
            // Only the Recruits types count toward the kinds taught; Sparring is only checked for
            // validity.
            if (std::string(file).find("Recruits") == std::string::npos)
                continue;
            const int weapon = turretTypes[t.turret].weaponIndex;
            ASSERT_GE(weapon, 0);
            (weaponTypes[weapon].indirect ? lobbed : hullTypes[t.hull].hover ? hover : tank) = true;
        }
    }
    EXPECT_TRUE(tank && hover && lobbed && supply);
}

TEST(Generator, WritesTheSameBytesOnEveryRun)
{
    // Unique per process: other builds may run the same test at the same time.
    const fs::path root = fs::path(testing::TempDir()) / ("vxm-assets-determinism-" + std::to_string(::getpid()));
    fs::remove_all(root);
    auto run = [&](const char* name) {
        fs::path dir = root / name;
        // Quoted, so paths holding spaces reach the generator whole.
        std::string command = std::string("\"") + VXM_ASSETS_PROGRAM + "\" \"" + dir.string() + "\"";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::vector<std::pair<std::string, Bytes>> files;
        // Collects every regular file as its path relative to dir plus its bytes, so both runs
        // compare like for like.
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            if (!e.is_regular_file())
                continue;
            Bytes bytes;
            std::string error;
            EXPECT_TRUE(readWholeFile(e.path().string(), bytes, error)) << error;
            files.push_back({fs::relative(e.path(), dir).string(), bytes});
        }
        // Sorted by relative path, so directory iteration order cannot make equal runs differ.
        std::sort(files.begin(), files.end());
        return files;
    };
    auto first = run("a");
    auto second = run("b");
    ASSERT_EQ(first.size(), second.size());
    // More than 50 files, so a generator that writes almost nothing cannot pass.
    EXPECT_GT(first.size(), 50u);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].first, second[i].first);
        EXPECT_TRUE(first[i].second == second[i].second) << first[i].first << " differs between runs";
    }
    fs::remove_all(root);
}
