// Every model the catalogue names reads back through the model layout and is
// a sound, closed, outward-facing mesh of the right size and height.
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "assetTestSupport.h"
#include "battle/core/dataFiles.h"
#include "battle/data/catalogue.h"

using namespace vxm;
using namespace vxm::assettest;

namespace {

using P3 = std::array<float, 3>;
// Small vector helpers for the normal and volume checks; crossP is the right-handed cross product.
P3 sub(P3 a, P3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
P3 crossP(P3 a, P3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float dotP(P3 a, P3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The face normal exactly as the battle's loader forms it.
P3 faceNormal(const ModelFile& m, const ModelFile::Face& f)
{
    const auto& p = m.positions;
    // With c - a first, the normal points to the side from which a, c, b run counter-clockwise,
    // the reverse of the stored a, b, c.
    return crossP(sub(p[f.c], p[f.a]), sub(p[f.b], p[f.a]));
}

enum class Kind { Hull, Turret, Shell, Marker };

struct Expect {
    std::string file;
    Kind kind;
    Vec3f mount{}; // hulls: where the turret sits
};

std::string resolve(const std::string& file)
{
    // Looks the name up under basevxm/models ignoring case; checkModel treats an empty result as a
    // missing file.
    return findFileIgnoringCase(runDir() + "/basevxm", "models/" + file).str();
}

int findRoot(std::vector<int>& parent, int i)
{
    // Path halving: each step links i to its grandparent, keeping later lookups short.
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

// Closed and outward: each edge (between welded positions) is crossed once in
// each direction, and each connected piece encloses a positive volume when
// its faces are taken in the loader's normal orientation.
void checkClosedAndOutward(const ModelFile& m, const std::string& file)
{
    // Positions are keyed by rounding each coordinate to 1e-5 cells, so vertices repeated at one
    // spot share an id; emplace keeps the first id given to a key.
    std::map<std::array<long, 3>, int> weld;
    std::vector<int> id(m.positions.size());
    for (std::size_t i = 0; i < m.positions.size(); ++i) {
        std::array<long, 3> key;
        for (int k = 0; k < 3; ++k)
            key[k] = std::lround(m.positions[i][k] * 1e5f);
        id[i] = weld.emplace(key, int(weld.size())).first->second;
    }
    std::map<std::pair<int, int>, int> edges;
    std::vector<int> parent(weld.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (const auto& f : m.faces) {
        // The loader's normal (c - a) x (b - a) belongs to the order a, c, b.
        const int loop[3] = {id[f.a], id[f.c], id[f.b]};
        for (int k = 0; k < 3; ++k) {
            // Directed edge counts, plus a union of the two ends so each face-connected piece ends
            // up under one root.
            ++edges[{loop[k], loop[(k + 1) % 3]}];
            parent[findRoot(parent, loop[k])] = findRoot(parent, loop[(k + 1) % 3]);
        }
    }
    int open = 0;
    for (const auto& [e, n] : edges) {
        auto back = edges.find({e.second, e.first});
        // An edge is closed only when its reverse appears exactly as often, so a missing, doubled
        // or wrongly turned face leaves it open.
        if (back == edges.end() || back->second != n)
            ++open;
    }
    EXPECT_EQ(open, 0) << file << ": edges not closed by a face turned the other way";
    std::map<int, double> volume;
    for (const auto& f : m.faces)
        volume[findRoot(parent, id[f.a])] += dotP(m.positions[f.a], crossP(m.positions[f.c], m.positions[f.b])) / 6.0;
    for (const auto& [piece, v] : volume)
        EXPECT_GT(v, 0.0) << file << ": a piece faces inwards";
}

void checkModel(const Expect& e)
{
    SCOPED_TRACE(e.file);
    std::string path = resolve(e.file);
    ASSERT_FALSE(path.empty()) << "no model file " << e.file;
    ModelFile m;
    std::string error;
    ASSERT_TRUE(readModelFile(path, m, error)) << error;
    ASSERT_GT(m.faces.size(), 0u);

    std::vector<int> uses(m.positions.size(), 0);
    for (const auto& f : m.faces) {
        for (int32_t v : {f.a, f.b, f.c}) {
            ASSERT_GE(v, 0);
            ASSERT_LT(v, int32_t(m.positions.size()));
            ++uses[v];
        }
        ASSERT_GE(f.texture, -1);
        ASSERT_LT(f.texture, int32_t(m.textures.size()));
        EXPECT_TRUE(f.alpha >= 0 && f.alpha <= 255);
        EXPECT_TRUE(f.colour >= 0 && f.colour <= 0xFFFF);
        P3 n = faceNormal(m, f);
        // The normal's length is twice the triangle's area, so a collapsed triangle fails here.
        EXPECT_GT(std::sqrt(dotP(n, n)), 1e-7f) << "zero-area face";
    }
    for (std::size_t i = 0; i < uses.size(); ++i)
        EXPECT_GT(uses[i], 0) << "vertex " << i << " belongs to no face";
    checkClosedAndOutward(m, e.file);

    bool camo = false;
    for (const std::string& t : m.textures) {
        std::string lower = t;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // camo.bmp is exempt from the file lookup under bmp/; every other texture must exist
        // there, case ignored, and every model but a shell must name camo.bmp.
        if (lower == "camo.bmp") {
            camo = true;
        } else {
            EXPECT_FALSE(findFileIgnoringCase(runDir() + "/basevxm", "bmp/" + t).empty()) << "texture " << t;
        }
    }
    if (e.kind != Kind::Shell) {
        EXPECT_TRUE(camo) << "nothing carries the owner's colours";
    }

    // Axis-aligned bounds in model cells, used by the size checks for each kind.
    P3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const P3& p : m.positions)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    switch (e.kind) {
    case Kind::Hull: {
        // A hull's lowest point is at y = 0; it is at most one cell high and within half a cell of
        // the centre in x and z.
        EXPECT_NEAR(lo[1], 0.0f, 1e-4f) << "a hull stands on the ground";
        EXPECT_LE(hi[1], 1.0f);
        for (int k : {0, 2}) {
            EXPECT_GE(lo[k], -0.5f);
            EXPECT_LE(hi[k], 0.5f);
        }
        // The deck: an upward face at the mount height under the turret pivot.
        bool deck = false;
        for (const auto& f : m.faces) {
            P3 n = faceNormal(m, f);
            float len = std::sqrt(dotP(n, n));
            const P3 &a = m.positions[f.a], &b = m.positions[f.b], &c = m.positions[f.c];
            // Only faces whose normal y is at least 0.999 of its length, within about 2.6 degrees
            // of straight up, and whose three corners all lie at the mount height can be the deck.
            if (n[1] < 0.999f * len || std::fabs(a[1] - e.mount.y) > 1e-4f || std::fabs(b[1] - e.mount.y) > 1e-4f ||
                std::fabs(c[1] - e.mount.y) > 1e-4f)
                continue;
            auto side = [&](const P3& p, const P3& q) {
                // Two-dimensional cross product in the x-z plane; its sign tells which side of the
                // edge from p to q the mount lies on.
                return (q[0] - p[0]) * (e.mount.z - p[2]) - (q[2] - p[2]) * (e.mount.x - p[0]);
            };
            float s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
            // The mount is inside or on the triangle when all three signs agree, in either
            // winding; a zero counts as on the edge.
            if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0))
                deck = true;
        }
        EXPECT_TRUE(deck) << "no deck at height " << e.mount.y << " under the turret";
        break;
    }
    case Kind::Turret:
        EXPECT_NEAR(lo[1], 0.0f, 1e-4f) << "a turret sits on its pivot";
        // A turret starts at its pivot, y = 0, rises at most half a cell and fits the same
        // half-cell square as a hull.
        EXPECT_LE(hi[1], 0.5f);
        for (int k : {0, 2}) {
            EXPECT_GE(lo[k], -0.5f);
            EXPECT_LE(hi[k], 0.5f);
        }
        break;
    case Kind::Shell:
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(lo[k], -0.05f);
            EXPECT_LE(hi[k], 0.05f);
            // Each axis must reach below zero, so a shell lies around the origin rather than
            // beside it, and within 0.05 of it.
            EXPECT_LT(lo[k], 0.0f) << "a shell is centred on its flight point";
        }
        break;
    case Kind::Marker:
        EXPECT_NEAR(lo[1], 0.0f, 1e-4f);
        EXPECT_LE(hi[1], 1.0f);
        for (int k : {0, 2}) {
            EXPECT_GE(lo[k], -0.5f);
            EXPECT_LE(hi[k], 0.5f);
        }
        break;
    }
}

} // namespace

TEST(ModelFiles, EveryCatalogueModelIsSoundAndFitsItsCell)
{
    std::vector<Expect> all;
    // Every hull, turret and shell type in the catalogue is checked, plus the spin.3dm marker.
    for (const HullType& h : hullTypes)
        all.push_back({h.modelFile, Kind::Hull, h.turretMount});
    for (const TurretType& t : turretTypes)
        all.push_back({t.modelFile, Kind::Turret});
    for (const ShellType& s : shellTypes)
        all.push_back({s.modelFile, Kind::Shell});
    all.push_back({"spin.3dm", Kind::Marker});
    for (const Expect& e : all)
        checkModel(e);
}

TEST(ModelFiles, ReaderRefusesDamagedContent)
{
    // A valid one-triangle model, then cut short and padded: the reader used
    // above must notice, or its passing verdicts mean nothing.
    auto write = [](const std::string& path, const std::vector<uint8_t>& content) {
        PACKFILE* f = pack_fopen(path.c_str(), "wp");
        ASSERT_NE(f, nullptr);
        pack_fwrite(content.data(), long(content.size()), f);
        pack_fclose(f);
    };
    std::vector<uint8_t> good;
    auto i32 = [&](int32_t v) {
        for (int k = 0; k < 4; ++k)
            good.push_back(uint8_t(uint32_t(v) >> (8 * k)));
    };
    auto f32 = [&](float v) {
        int32_t i;
        std::memcpy(&i, &v, 4);
        i32(i);
    };
    // Counts of 3 vertices, 1 texture and 1 face take 12 bytes; then come 36 bytes of vertices, 9
    // of texture line and 48 of face, 105 in all; the vertices read back as (0,0,0), (1,0,0) and
    // (0,0,1).
    i32(3), i32(1), i32(1);
    for (float v : {0.f, 0.f, 0.f, 200.f, 0.f, 0.f, 0.f, 200.f, 0.f})
        f32(v);
    for (char c : std::string("camo.bmp\n"))
        good.push_back(uint8_t(c));
    i32(0), i32(1), i32(2);
    for (int k = 0; k < 6; ++k)
        f32(0.f);
    i32(0xFFFF), i32(0), i32(255);

    const std::string path = testing::TempDir() + "vxm-model-reader-" + std::to_string(::getpid()) + ".3dm";
    ModelFile m;
    std::string error;
    write(path, good);
    ASSERT_TRUE(readModelFile(path, m, error)) << error;
    // File vertex 2 is (0, 200, 0), so its forward 200 lands in z as 1.
    EXPECT_EQ(m.positions[2][2], 1.0f); // the file's forward axis is model z
    EXPECT_EQ(m.textures[0], "camo.bmp");
    // A cut at 8 bytes falls inside the counts, at 20 inside vertex 0 (bytes 12 to 23), and at 104
    // one byte short of the face's alpha; the padded copy then exercises the trailing-bytes check.
    for (std::size_t cut : {std::size_t(8), std::size_t(20), good.size() - 1}) {
        write(path, std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
        EXPECT_FALSE(readModelFile(path, m, error)) << cut;
    }
    auto padded = good;
    padded.push_back(0);
    write(path, padded);
    EXPECT_FALSE(readModelFile(path, m, error));
    std::remove(path.c_str());
}
