// The path colour file, and the checks a bitmap or sample from a game
// directory passes before the library loads it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "battle/data/binaryIo.h"
#include "support/tempDir.h"

#include "battle/presentation/assets.h"

namespace vxm {
namespace {

// The tree is made only of directories; no program file is ever created, so installedBaseFor works
// from the path alone. The cases show the two layouts it looks for: share/vexmoor/basevxm beside
// the program's bin folder, and basevxm in the program's own folder.
TEST(AssetsTest, InstalledDataFoundFromWhereTheProgramLies)
{
    namespace fs = std::filesystem;
    test::TempDir root;
    for (const char* dir : {"usr/bin", "usr/share/vexmoor/basevxm/maps", "build/run/basevxm/bmp", "bare/bin",
                            "both/bin/basevxm", "both/share/vexmoor/basevxm"})
        fs::create_directories(root.file(dir));
    struct Case {
        const char* program;
        const char* expected; // relative to the root; empty for none
    };
    const Case cases[] = {
        {"usr/bin/VXM", "usr/share/vexmoor/basevxm"},
        {"build/run/VXM", "build/run/basevxm"},         // a build's run directory
        {"bare/bin/VXM", ""},                           // neither
        {"both/bin/VXM", "both/share/vexmoor/basevxm"}, // the installed tree first
    };
    for (const Case& c : cases) {
        // The expected folder goes through weakly_canonical, so installedBaseFor must hand back a
        // resolved path for the comparison to hold. An empty expected string stands for no base
        // found.
        const std::string expected = *c.expected ? fs::weakly_canonical(root.file(c.expected)).string() : "";
        EXPECT_EQ(installedBaseFor(root.file(c.program)), expected) << c.program;
    }
}

// Red, green and blue come one to a line. A number is clamped into 0..1, so "2" gives 1 and "-1"
// gives 0. Anything that is not a number, including an empty line or "nan", leaves that channel at
// its default. A missing line does the same.
TEST(AssetsTest, PathColourFromThreeLines)
{
    struct Case {
        const char* what;
        std::string text;
        float r, g, b;
    };
    // The defaults come from a PathColour built by its own constructor, so the cases do not depend
    // on their values.
    const PathColour fallback;
    const Case cases[] = {
        {"orange", "1\n0.5\n0\n", 1.0f, 0.5f, 0.0f},
        {"carriage returns, no last line end", "0.25\r\n0.5\r\n0.75", 0.25f, 0.5f, 0.75f},
        {"out of range kept within 0..1", "2\n-1\n0.5\n", 1.0f, 0.0f, 0.5f},
        {"words keep the defaults", "red\n\nnan\n", fallback.red, fallback.green, fallback.blue},
        {"only one line", "0.1", 0.1f, fallback.green, fallback.blue},
        {"empty file", "", fallback.red, fallback.green, fallback.blue},
        // 63 characters of a line are read: a number after them is cut off.
        {"overlong line", std::string(63, ' ') + "0.3\n0.2\n0.1\n", fallback.red, 0.2f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PathColour p = parsePathColour(c.text);
        EXPECT_FLOAT_EQ(p.red, c.r);
        EXPECT_FLOAT_EQ(p.green, c.g);
        EXPECT_FLOAT_EQ(p.blue, c.b);
    }
}

// The 54-byte head of a BMP file: file header and 40-byte info header.
Bytes bitmapHead(int32_t width, int32_t height, int bits, int32_t compression = 0, int32_t infoSize = 40)
{
    // The head is always 54 bytes: 14 bytes of file header plus 4+4+4+2+2+4 = 20 of info header,
    // then 20 zero bytes, for 14 + 20 + 20 = 54. infoSize only changes the declared size, not how
    // many bytes follow it.
    ByteWriter w;
    w.bytes("BM", 2);
    w.int32(0);       // file size: not trusted, not checked
    w.int32(0);
    w.int32(14 + 40); // pixel data offset
    w.int32(infoSize);
    w.int32(width);
    w.int32(height);
    // The plane count, 1.
    w.bytes("\x01\x00", 2);
    uint8_t b[2] = {static_cast<uint8_t>(bits), 0};
    w.bytes(b, 2);
    w.int32(compression);
    w.zeros(20);
    return w.data();
}

// The head of a BMP file with the old 12-byte header, whose sizes are words.
Bytes oldBitmapHead(uint16_t width, uint16_t height, int bits)
{
    ByteWriter w;
    w.bytes("BM", 2);
    w.int32(0);
    w.int32(0);
    w.int32(14 + 12);
    w.int32(12);
    // Width, height, planes and bits are two bytes each, low byte first, written byte by byte.
    // With the 12-byte header this gives 14 + 12 = 26 bytes.
    const uint8_t sizes[8] = {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                              static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8),
                              1, 0, static_cast<uint8_t>(bits), 0};
    w.bytes(sizes, 8);
    return w.data();
}

// plausibleBitmap gets the head and, separately, the size of the whole file, so it judges whether
// the pixel rows fit without the pixels being there. For 3 x 2 at 24 bits, a row of 9 bytes pads
// to 12, and 54 + 2 x 12 = 78 bytes is accepted while 77 is refused. The old header's 8 x 4 at 24
// bits needs 26 + 4 x 24 = 122.
TEST(AssetsTest, BitmapHeadersChecked)
{
    struct Case {
        const char* what;
        Bytes head;
        std::uint64_t fileSize;
        const char* why; // empty: accepted
    };
    const std::vector<Case> cases = {
        {"64 x 64, 24 bits", bitmapHead(64, 64, 24), 54 + 64 * 64 * 3, ""},
        {"rows padded to four bytes", bitmapHead(3, 2, 24), 54 + 2 * 12, ""},
        {"top-down rows", bitmapHead(16, -16, 32), 54 + 16 * 16 * 4, ""},
        {"run-length 8 bits", bitmapHead(64, 64, 8, 1), 60, "run-length compression, which is not read"},
        {"run-length 4 bits", bitmapHead(32, 736, 1, 2), 137, "run-length compression, which is not read"},
        {"a row short", bitmapHead(3, 2, 24), 54 + 2 * 12 - 1, "the pixel rows run past the end of the file"},
        {"huge", bitmapHead(100000, 100000, 24), 1ull << 40, "image size 100000 x 100000 (at most 4096 a side)"},
        {"no width", bitmapHead(0, 16, 24), 1000, "image size 0 x 16 (at most 4096 a side)"},
        {"odd depth", bitmapHead(16, 16, 7), 10000, "7 bits a pixel"},
        {"unknown compression", bitmapHead(16, 16, 24, 9), 10000, "compression 9"},
        {"unknown header", bitmapHead(16, 16, 24, 0, 20), 10000, "unknown BMP header size 20"},
        {"old header", oldBitmapHead(8, 4, 24), 26 + 4 * 24, ""},
        // Found by the fuzzer: the loader reads 0xffff as 65535 rows, not -1.
        {"old header, a height word of 0xffff", oldBitmapHead(65, 0xffff, 1), 1ull << 30,
         "image size 65 x 65535 (at most 4096 a side)"},
        {"not a bitmap", Bytes(54, 'x'), 10000, "not a BMP image"},
        {"cut short", Bytes{'B', 'M', 0, 0}, 4, "not a BMP image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        // Acceptance must match an empty expected reason, and the reason must match exactly, so an
        // accepted bitmap also has to leave why empty.
        EXPECT_EQ(plausibleBitmap(c.head.data(), c.head.size(), c.fileSize, why), std::strlen(c.why) == 0);
        EXPECT_EQ(why, c.why);
    }
}

// A RIFF WAVE file with the given chunks (identifier, declared length, body).
struct Chunk {
    const char* id;
    // The declared length is written as given, apart from the body, so a chunk can claim more or
    // fewer bytes than it carries. A length of 3 with a 4-byte body puts the pad byte after an odd
    // chunk.
    uint32_t length;
    Bytes body;
};
Bytes wave(const std::vector<Chunk>& chunks)
{
    ByteWriter w;
    w.bytes("RIFF", 4);
    // The RIFF size is left 0; the accepted cases carry it too, so plausibleWave does not judge a
    // file by it.
    w.int32(0);
    w.bytes("WAVE", 4);
    for (const Chunk& c : chunks) {
        w.bytes(c.id, 4);
        w.int32(static_cast<int32_t>(c.length));
        w.bytes(c.body.data(), c.body.size());
    }
    return w.data();
}
// A 16-byte format body: format tag (1 is PCM), channels, sample rate 22050, byte rate, block
// align, then bits a sample. For stereo 16 bits, the byte rate is 22050 x 2 x 16 / 8 = 88200 and
// the block align is 4.
Bytes pcm(int channels, int bits, int format = 1)
{
    ByteWriter w;
    w.bytes(std::array<uint8_t, 2>{static_cast<uint8_t>(format), 0}.data(), 2);
    w.bytes(std::array<uint8_t, 2>{static_cast<uint8_t>(channels), 0}.data(), 2);
    w.int32(22050);
    w.int32(22050 * channels * bits / 8);
    w.bytes(std::array<uint8_t, 2>{static_cast<uint8_t>(channels * bits / 8), 0}.data(), 2);
    w.bytes(std::array<uint8_t, 2>{static_cast<uint8_t>(bits), 0}.data(), 2);
    return w.data();
}

// An odd-length chunk is accepted as the last one but refused before others. A second data chunk
// is refused even when it fits.
TEST(AssetsTest, WaveFilesChecked)
{
    struct Case {
        const char* what;
        Bytes file;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"mono 8 bits", wave({{"fmt ", 16, pcm(1, 8)}, {"data", 4, Bytes(4, 128)}}), ""},
        {"stereo 16 bits, odd last chunk padded", wave({{"fmt ", 16, pcm(2, 16)}, {"data", 8, Bytes(8, 0)}, {"LIST", 3, Bytes(4, 0)}}), ""},
        // The loader skips no pad byte: it would read the next chunk one byte early.
        {"an odd chunk before others", wave({{"LIST", 3, Bytes(4, 0)}, {"fmt ", 16, pcm(2, 16)}, {"data", 8, Bytes(8, 0)}}),
         "chunk LIST has an odd length, which the loader misreads"},
        // The loader takes a lone chunk name at the end for a chunk of length -1.
        {"a data name alone at the end", [] {
             // Four bytes of a chunk name follow the last chunk, with no length after them.
             Bytes file = wave({{"fmt ", 16, pcm(1, 8)}, {"data", 4, Bytes(4, 128)}});
             for (char c : std::string("data"))
                 file.push_back(static_cast<uint8_t>(c));
             return file;
         }(), "a chunk header cut short at the end of the file"},
        {"a stray byte or three at the end", [] {
             Bytes file = wave({{"fmt ", 16, pcm(1, 8)}, {"data", 4, Bytes(4, 128)}});
             // Three trailing bytes are accepted, while the four-byte name in the case above is
             // refused.
             file.insert(file.end(), 3, 0);
             return file;
         }(), ""},
        {"data longer than the file", wave({{"fmt ", 16, pcm(1, 8)}, {"data", 4000000, Bytes(4, 0)}}),
         "chunk data runs past the end of the file"},
        {"format chunk cut", wave({{"fmt ", 40, pcm(1, 8)}}), "chunk fmt  runs past the end of the file"},
        {"compressed", wave({{"fmt ", 16, pcm(1, 16, 2)}, {"data", 2, Bytes(2, 0)}}),
         "not 8 or 16-bit PCM in one or two channels"},
        {"six channels", wave({{"fmt ", 16, pcm(6, 16)}, {"data", 2, Bytes(2, 0)}}),
         "not 8 or 16-bit PCM in one or two channels"},
        {"24 bits", wave({{"fmt ", 16, pcm(1, 24)}, {"data", 3, Bytes(4, 0)}}),
         "not 8 or 16-bit PCM in one or two channels"},
        {"data before format", wave({{"data", 4, Bytes(4, 0)}, {"fmt ", 16, pcm(1, 8)}}),
         "no format chunk before the sample data"},
        {"no data", wave({{"fmt ", 16, pcm(1, 8)}}), "no sample data"},
        {"a second data chunk claiming far more",
         wave({{"fmt ", 16, pcm(1, 16)}, {"data", 4, Bytes(4, 0)}, {"data", 0x6dfd347c, Bytes(8, 0)}}),
         "chunk data runs past the end of the file"},
        {"a second data chunk that fits", wave({{"fmt ", 16, pcm(1, 8)}, {"data", 2, Bytes(2, 0)}, {"data", 2, Bytes(2, 0)}}),
         "a second data chunk"},
        {"a chunk after the samples cut", wave({{"fmt ", 16, pcm(1, 8)}, {"data", 2, Bytes(2, 0)}, {"LIST", 40, Bytes(4, 0)}}),
         "chunk LIST runs past the end of the file"},
        {"not a wave", Bytes(44, 0), "not a RIFF WAVE file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        EXPECT_EQ(plausibleWave(c.file.data(), c.file.size(), why), std::strlen(c.why) == 0);
        EXPECT_EQ(why, c.why);
    }
}

} // namespace
} // namespace vxm
