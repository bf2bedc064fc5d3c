// Model files: axis conversion, smooth normals, the camouflage placeholder,
// the packed container, and damaged files refused with a sentence.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "battle/state/battleState.h"
#include "battle/data/binaryIo.h"
#include "battle/presentation/model.h"
#include "support/tempDir.h"

namespace vxm {
namespace {

// One vertex as stored: three 32-bit floats, 12 bytes, in file axes.
struct FileVertex {
    float x, y, z;
};
// One face's fields. modelBytes writes colour before texture, so the member order here is not the
// byte order. The defaults are no texture, colour 0 and full alpha 255.
struct FileFace {
    int32_t a, b, c;
    int32_t texture = -1;
    int32_t colour = 0;
    int32_t alpha = 255;
};

// Model file content (unpacked) built field by field.
Bytes modelBytes(const std::vector<FileVertex>& vs, const std::vector<std::string>& names, const std::vector<FileFace>& fs,
                 const char* lineEnd = "\n")
{
    // The layout is the vertex, face and texture-name counts (12 bytes), then 12 bytes per vertex,
    // then each name followed by lineEnd. Then come 48 bytes per face: three corner indexes, six
    // texture-coordinate floats, colour, texture index and alpha.
    ByteWriter w;
    w.int32(static_cast<int32_t>(vs.size()));
    w.int32(static_cast<int32_t>(fs.size()));
    w.int32(static_cast<int32_t>(names.size()));
    for (const FileVertex& v : vs) {
        w.float32(v.x);
        w.float32(v.y);
        w.float32(v.z);
    }
    for (const std::string& n : names) {
        w.bytes(n.data(), n.size());
        w.bytes(lineEnd, std::strlen(lineEnd));
    }
    for (const FileFace& f : fs) {
        w.int32(f.a);
        w.int32(f.b);
        w.int32(f.c);
        // Fixed coordinates fill the 24 bytes after the corners, so colour lands at byte 36 of
        // each face and the texture index at byte 40.
        for (float st : {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f})
            w.float32(st);
        w.int32(f.colour);
        w.int32(f.texture);
        w.int32(f.alpha);
    }
    return w.data();
}

// Texture names handed out in order, remembering what was asked for.
struct FakeTextures {
    std::vector<std::string> asked;
    // Each call returns 100 plus the number of names asked for so far, so the first name gets 101.
    // The lambda captures this, so the FakeTextures must outlive every parse that uses its
    // resolver.
    TextureResolver resolver()
    {
        return [this](const std::string& name) {
            asked.push_back(name);
            return static_cast<int32_t>(100 + asked.size());
        };
    }
};

void expectNear(const Vec3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x(), x, 1e-5f);
    EXPECT_NEAR(v.y(), y, 1e-5f);
    EXPECT_NEAR(v.z(), z, 1e-5f);
}

// With the file's z pointing up, this triangle lies flat on the ground, 1 cell on a side after the
// divide by 200.
const std::vector<FileVertex> flatTriangle = {{0, 0, 0}, {200, 0, 0}, {0, 200, 0}};

TEST(Vec3Test, CrossNormaliseAndAllegroTransform)
{
    // Swapping the operands of cross flips the sign of the result.
    expectNear(Vec3(1, 0, 0).cross(Vec3(0, 1, 0)), 0, 0, 1);
    expectNear(Vec3(0, 1, 0).cross(Vec3(1, 0, 0)), 0, 0, -1);
    Vec3 v(3, 0, 4);
    EXPECT_FLOAT_EQ(v.length(), 5.0f);
    v.normalise();
    expectNear(v, 0.6f, 0, 0.8f);
    Vec3 zero;
    zero.normalise(); // stays zero: no NaNs to light a face with
    expectNear(zero, 0, 0, 0);

    // A quarter turn about the vertical axis (64 of 256), then a shift.
    MATRIX_f m;
    // Rotating (0, 0, 1) gives (-1, 0, 0), and the shift (10, 20, 30) then gives (9, 20, 30).
    get_transformation_matrix_f(&m, 1.0f, 0.0f, 64.0f, 0.0f, 10.0f, 20.0f, 30.0f);
    Vec3 t = Vec3(0, 0, 1).transformed(m);
    expectNear(t, 9, 20, 30); // Allegro turns +z towards -x
}

TEST(ModelTest, ConvertsAxesAndBuildsUpwardNormals)
{
    FakeTextures textures;
    Model m;
    std::string error;
    // Vertex 0 is named by no face, but it still counts toward the bounds.
    ASSERT_TRUE(m.parse(modelBytes({{200, 400, 600}, {0, 0, 0}, {200, 0, 0}, {0, 200, 0}}, {}, {{1, 2, 3}}),
                        textures.resolver(), error))
        << error;
    // File (200, 400, 600) becomes world (200/200, 600/200, 400/200) = (1, 3, 2).
    ASSERT_EQ(m.vertexCount, 4);
    ASSERT_EQ(m.faceCount, 1);
    // File x right, y forward, z up; world y up, z forward; 200 to a cell.
    expectNear(m.vertices[0].position, 1, 3, 2);
    // A triangle on the file's ground plane faces up on every corner.
    for (int i = 1; i <= 3; ++i) {
        expectNear(m.vertices[i].normal, 0, 1, 0);
        EXPECT_EQ(m.vertices[i].useCount, 1);
    }
    // The bounds span all four vertices, including the unused one at (1, 3, 2).
    expectNear(m.boundsMin(), 0, 0, 0);
    expectNear(m.boundsMax(), 1, 3, 2);
    // A face with texture -1 maps to noTexture. With no names in the file, the resolver is never
    // called.
    EXPECT_EQ(m.faces[0].texture, noTexture);
    EXPECT_TRUE(textures.asked.empty());
}

TEST(ModelTest, SharedVerticesAverageTheirFacesAndDegenerateFacesAddNothing)
{
    // Two slopes of a roof meeting at a right angle on vertex 2, plus a face
    // of no area on the ridge.
    std::vector<FileVertex> vs = {{0, 0, 0}, {0, 200, 0}, {200, 0, 200}, {200, 200, 200}, {400, 0, 0}, {400, 200, 0}};
    // Face 2 names vertex 2 twice, so it has no area.
    std::vector<FileFace> fs = {{0, 2, 1}, {2, 4, 3}, {2, 2, 3}};
    Model m;
    std::string error;
    FakeTextures textures;
    ASSERT_TRUE(m.parse(modelBytes(vs, {}, fs), textures.resolver(), error)) << error;
    // The shared corner sees both slopes: straight up; the others one slope.
    expectNear(m.vertices[2].normal, 0, 1, 0);
    // Vertex 0 sees only the first slope, whose normal leans toward -x. Vertex 2 adds it to the
    // other slope's (√0.5, √0.5, 0), giving (0, √2, 0), which normalises to straight up.
    expectNear(m.vertices[0].normal, -std::sqrt(0.5f), std::sqrt(0.5f), 0);
    // Vertex 3 is also in the degenerate face, yet only the second slope shows in its normal.
    expectNear(m.vertices[3].normal, std::sqrt(0.5f), std::sqrt(0.5f), 0);
    // useCount counts every corner reference, repeats included: once in face 0, once in face 1 and
    // twice in face 2 make 4.
    EXPECT_EQ(m.vertices[2].useCount, 4);
    for (const ModelVertex& v : m.vertices)
        EXPECT_NEAR(v.normal.length(), 1.0f, 1e-5f);
}

TEST(ModelTest, FacesTooLargeToMeasureLeaveFiniteNormals)
{
    // A file from a game directory with corners near the float limit: the
    // cross product overflows, and the corners are lit like the ground.
    std::vector<FileVertex> vs = {{0, 0, 0}, {3e38f, 0, 0}, {0, 3e38f, 0}, {-3e38f, -3e38f, 0}};
    Model m;
    std::string error;
    FakeTextures textures;
    // With corners at 3e38 the cross product leaves the float range. The expectation is still (0,
    // 1, 0) on every vertex, including vertex 3, which only the second face names.
    ASSERT_TRUE(m.parse(modelBytes(vs, {}, {{0, 1, 2}, {0, 3, 1}}), textures.resolver(), error)) << error;
    for (const ModelVertex& v : m.vertices)
        expectNear(v.normal, 0, 1, 0);
}

TEST(ModelTest, CamouflagePlaceholderInAnyCaseOtherNamesResolved)
{
    FakeTextures textures;
    // The faces name textures 0, 1, 2 and -1. Indexes 1 and 2 are the two spellings of camo.
    std::vector<FileFace> fs = {{0, 1, 2, 0}, {0, 1, 2, 1}, {0, 1, 2, 2}, {0, 1, 2, -1}};
    // Both line endings must give the same names, so a trailing carriage return never becomes part
    // of a name.
    for (const char* lineEnd : {"\n", "\r\n"}) {
        textures.asked.clear();
        Model m;
        std::string error;
        ASSERT_TRUE(m.parse(modelBytes(flatTriangle, {"Metal.bmp", "CAMO.BMP", "camo.bmp"}, fs, lineEnd),
                            textures.resolver(), error))
            << error;
        // Only the non-camo name reaches the resolver, and as the first name asked for it gets
        // 101.
        ASSERT_EQ(textures.asked, std::vector<std::string>{"Metal.bmp"});
        EXPECT_EQ(m.faces[0].texture, 101);
        EXPECT_EQ(m.faces[1].texture, camoPlaceholder);
        EXPECT_EQ(m.faces[2].texture, camoPlaceholder);
        EXPECT_EQ(m.faces[3].texture, noTexture);
    }
}

TEST(ModelTest, FaceColourExpandsFiveSixFive)
{
    FileFace f{0, 1, 2};
    // Bits 15 to 11 hold red, 10 to 5 green and 4 to 0 blue.
    f.colour = (31 << 11) | (32 << 5) | 0; // full red, half green, no blue
    f.alpha = 51;
    Model m;
    std::string error;
    FakeTextures textures;
    ASSERT_TRUE(m.parse(modelBytes(flatTriangle, {}, {f}), textures.resolver(), error));
    EXPECT_FLOAT_EQ(m.faces[0].red, 1.0f);
    // Green is 32 of 63. 32 * 255 / 63 is about 129.5, and the expectation is 129 / 255.
    EXPECT_NEAR(m.faces[0].green, 129.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m.faces[0].blue, 0.0f);
    // Alpha 51 of 255 gives 0.2.
    EXPECT_FLOAT_EQ(m.faces[0].alpha, 0.2f);
}

TEST(ModelTest, DamagedContentIsRefusedWithTheFieldNamed)
{
    const Bytes good = modelBytes(flatTriangle, {"Metal.bmp"}, {{0, 1, 2, 0}});
    // Copies the good file and overwrites one 32-bit field at the given byte offset.
    auto patched = [&](std::size_t at, int32_t value) {
        Bytes b = good;
        putInt32(&b[at], value);
        return b;
    };
    // 12 + 3 * 12 + 10 = 58. Within a face the corners sit at +0, +4 and +8, and the texture index
    // at +40.
    const std::size_t faceStart = 12 + 36 + 10; // header, three vertices, "Metal.bmp\n"
    auto nan = good;
    // Byte 16 is the first vertex's y, just after the 12-byte header and that vertex's x.
    putFloat(&nan[16], std::nanf(""));
    struct Case {
        const char* what;
        Bytes bytes;
        const char* error;
    };
    // A count too large for the bytes left is reported as running past the end, even at
    // 0x7FFFFFFF, above any limit. The texture count is checked against 64 before names are read.
    // Corners are valid from 0 to vertexCount - 1, and texture indexes from -1 to one less than
    // the number of names.
    const std::vector<Case> cases = {
        {"empty", Bytes{}, "the file ends inside the header"},
        {"header cut", Bytes(good.begin(), good.begin() + 10), "the file ends inside the header"},
        {"negative vertices", patched(0, -3), "negative vertex or face count (-3, 1)"},
        {"negative faces", patched(4, -1), "negative vertex or face count (3, -1)"},
        {"too many textures", patched(8, 65), "texture count 65, at most 64 are allowed"},
        {"negative textures", patched(8, -1), "texture count -1, at most 64 are allowed"},
        {"huge vertex count", patched(0, 0x7FFFFFFF), "vertex count 2147483647 runs past the end of the file"},
        {"huge face count", patched(4, 0x10000000), "face count 268435456 runs past the end of the file"},
        {"names missing", patched(8, 3), "the file ends before texture name 2"},
        {"faces cut", Bytes(good.begin(), good.end() - 1), "face count 1 runs past the end of the file"},
        {"corner too high", patched(faceStart + 8, 3), "face 0 names vertex 3, the model has 3"},
        {"corner negative", patched(faceStart, -1), "face 0 names vertex -1, the model has 3"},
        {"texture too high", patched(faceStart + 40, 1), "face 0 names texture 1, the model has 1"},
        {"texture below -1", patched(faceStart + 40, -2), "face 0 names texture -2, the model has 1"},
        {"vertex not a number", nan, "vertex 0 is not a number"},
    };
    // In the "names missing" case three names are declared, so the face bytes after Metal.bmp are
    // taken as name 1 and the reader runs out at name 2. Every refusal must leave the model empty
    // without calling the resolver.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTextures textures;
        Model m;
        std::string error;
        EXPECT_FALSE(m.parse(c.bytes, textures.resolver(), error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(m.vertexCount, 0);
        EXPECT_TRUE(m.faces.empty());
        EXPECT_TRUE(textures.asked.empty()) << "no texture is made for a refused file";
    }

    ByteWriter names;
    names.int32(0);
    names.int32(0);
    names.int32(2);
    names.bytes("a.bmp\n", 6); // the second line never comes
    Model m;
    std::string error;
    FakeTextures textures;
    // Names are counted from 0, so the missing second name is reported as name 1.
    EXPECT_FALSE(m.parse(names.data(), textures.resolver(), error));
    EXPECT_EQ(error, "the file ends before texture name 1");
}

// A model from a game directory may not make the battle allocate and draw
// without bound: one past the limit is refused before anything is built, the
// limit itself still loads.
TEST(ModelTest, CountsBeyondTheLimitsAreRefused)
{
    // Builds a file of zero bytes, 12 per vertex and 48 per face, with no texture names.
    auto model = [](int32_t nVertices, int32_t nFaces) {
        ByteWriter w;
        w.int32(nVertices);
        w.int32(nFaces);
        w.int32(0);
        Bytes b = w.data();
        b.resize(b.size() + std::size_t(nVertices) * 12 + std::size_t(nFaces) * 48, 0);
        return b; // every face names vertex 0 three times, no texture
    };
    struct Case {
        int32_t vertices, faces;
        const char* error;
    };
    // The messages show that both limits are 65536. The limit itself loads and one past it is
    // refused.
    const Case cases[] = {
        {maxModelVertices, 1, ""},
        {maxModelVertices + 1, 1, "vertex count 65537, at most 65536 are allowed"},
        {3, maxModelFaces, ""},
        {3, maxModelFaces + 1, "face count 65537, at most 65536 are allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vertices) + " vertices, " + std::to_string(c.faces) + " faces");
        Bytes bytes = model(c.vertices, c.faces);
        // A zeroed face would name texture 0 of a model with no textures, which is refused. So
        // each face's texture field at +40 is set to -1.
        for (std::size_t f = 0; f < std::size_t(c.faces); ++f)
            putInt32(&bytes[12 + std::size_t(c.vertices) * 12 + f * 48 + 40], -1);
        Model m;
        std::string error;
        FakeTextures textures;
        // Parsing must succeed exactly when the case has no expected message.
        EXPECT_EQ(m.parse(bytes, textures.resolver(), error), *c.error == 0);
        EXPECT_EQ(error, c.error);
        // A refused file keeps faceCount at 0.
        EXPECT_EQ(m.faceCount, *c.error == 0 ? c.faces : 0);
    }
}

TEST(ModelTest, EmptyModelHasInvertedBounds)
{
    Model m;
    std::string error;
    FakeTextures textures;
    ASSERT_TRUE(m.parse(modelBytes({}, {}, {}), textures.resolver(), error));
    // With no vertices the bounds keep their starting values, min 10000 and max -10000, so min
    // lies above max.
    expectNear(m.boundsMin(), 10000, 10000, 10000);
    expectNear(m.boundsMax(), -10000, -10000, -10000);
}

TEST(ModelTest, LoadsPackedFileFromTheGameDirectoryByItsFileNamePart)
{
    test::TempDir dir(true);
    // The game directory has the model; basevxm has a different one.
    std::filesystem::create_directories("mygame/models");
    std::filesystem::create_directories("basevxm/models");
    auto writePacked = [](const char* path, const Bytes& content) {
        // The "wp" mode makes Allegro write a packed file.
        PACKFILE* f = pack_fopen(path, "wp");
        ASSERT_NE(f, nullptr);
        pack_fwrite(content.data(), static_cast<long>(content.size()), f);
        pack_fclose(f);
    };
    // The game directory's copy has its first vertex at (200, 400, 600), while basevxm's starts at
    // (0, 0, 0). So the first vertex's position shows which file was loaded.
    writePacked("mygame/models/htb.3dm", modelBytes({{200, 400, 600}, {0, 0, 0}, {200, 0, 0}}, {}, {{0, 1, 2}}));
    writePacked("basevxm/models/htb.3dm", modelBytes(flatTriangle, {}, {{0, 1, 2}}));
    Text savedGameDir = battle().gameDir;
    battle().gameDir = "mygame";
    Model m;
    // Only the name after the last separator, forward or back slash, is looked up. The directories
    // in this path play no part.
    m.load("C:\\some\\where/htb.3dm");
    // gameDir is put back before the ASSERTs, which leave the test early on failure and would
    // otherwise leave it changed.
    battle().gameDir = savedGameDir;
    ASSERT_EQ(m.vertexCount, 3);
    expectNear(m.vertices[0].position, 1, 3, 2);
}

TEST(ModelDeathTest, MissingOrDamagedFileEndsTheProgram)
{
    test::TempDir dir(true);
    std::filesystem::create_directories("basevxm/models");
    // A file that cannot be found ends the process with exit code 255.
    EXPECT_EXIT(Model().load("nothere.3dm"), testing::ExitedWithCode(255), "");
    PACKFILE* f = pack_fopen("basevxm/models/bad.3dm", "wp");
    ASSERT_NE(f, nullptr);
    ByteWriter header;
    // A vertex count of -1 is one of the headers parse refuses.
    for (int32_t v : {-1, 0, 0})
        header.int32(v);
    pack_fwrite(header.data().data(), static_cast<long>(header.data().size()), f);
    pack_fclose(f);
    EXPECT_EXIT(Model().load("bad.3dm"), testing::ExitedWithCode(255), "");
}

} // namespace
} // namespace vxm
