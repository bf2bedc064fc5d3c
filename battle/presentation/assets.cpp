/*
 * Loads the battle's bitmaps, sounds and models from the data directory and turns bitmaps into
 * OpenGL textures held in globals and catalogue entries. Each bitmap or sound file is first
 * checked from its bytes by plausibleBitmap or plausibleWave and refused with a logged reason
 * before the library loader sees it. A bitmap goes from loadBitmapAsset through rgbRows to
 * uploadTexture. An 8-bit one is read with lastPalette, which each load overwrites, so a bitmap
 * must become a texture before the next one is loaded. Textures loaded by name, and sounds that
 * load, are cached under lowercased names.
 */
#include "assets.h"

#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "battle/state/battleState.h"
#include "battle/data/binaryIo.h"
#include "battle/core/dataFiles.h"
#include "battle/core/log.h"
#include "battle/presentation/windowOptions.h"
#include "battle/data/catalogue.h"
#include "model.h"
#include "sound.h"

namespace vxm {

// Texture names filled by loadTextures; they stay 0 until it runs.
unsigned grassTexture = 0;
unsigned roadTexture = 0;
unsigned waterTexture = 0;
unsigned dirtTexture = 0;
unsigned bridgeSideTexture = 0;
unsigned bridgeTexture = 0;
unsigned brickTexture = 0;
unsigned brickTopTexture = 0;
unsigned smokeTexture = 0;
// Indexed in the order of the camo file list in loadTextures.
unsigned camoTextures[9] = {};
unsigned fontTexture = 0;
// Indexed in the order of the face suffixes in loadTextures.
unsigned skyTextures[6] = {};

Model* contactModel = nullptr;
SAMPLE* trackSound = nullptr;
SAMPLE* hoverSound = nullptr;
PathColour pathColour;

namespace {

std::string lowerCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::map<std::string, SAMPLE*>& samplesByName()
{
    // Allocated and never freed, so the map stays usable while the program exits; the samples it
    // holds are not destroyed here.
    static auto* samples = new std::map<std::string, SAMPLE*>;
    return *samples;
}

std::map<std::string, unsigned>& texturesByName()
{
    static auto* textures = new std::map<std::string, unsigned>;
    return *textures;
}

// The bitmap's pixels as rows of red, green, blue bytes, top row first,
// whatever depth the file was stored in.
std::vector<uint8_t> rgbRows(BITMAP* bitmap, const RGB* palette)
{
    const int depth = bitmap_color_depth(bitmap);
    std::vector<uint8_t> rgb(static_cast<std::size_t>(bitmap->w) * static_cast<std::size_t>(bitmap->h) * 3);
    std::size_t at = 0;
    if (depth == 24 && is_memory_bitmap(bitmap)) {
        // Read from the rows themselves: a call through the bitmap's table
        // for each pixel made this a sixth of the start-up's work, the six
        // large sky faces above all.
        for (int y = 0; y < bitmap->h; ++y) {
            const unsigned char* row = bitmap->line[y];
            for (int x = 0; x < bitmap->w; ++x, row += 3) {
                // The three stored bytes are joined low byte first into one value, so the
                // library's 24-bit accessors split it as they would a getpixel result.
                const int c = row[0] | (row[1] << 8) | (row[2] << 16);
                rgb[at++] = static_cast<uint8_t>(getr24(c));
                rgb[at++] = static_cast<uint8_t>(getg24(c));
                rgb[at++] = static_cast<uint8_t>(getb24(c));
            }
        }
        return rgb;
    }
    for (int y = 0; y < bitmap->h; ++y) {
        for (int x = 0; x < bitmap->w; ++x) {
            int c = getpixel(bitmap, x, y);
            if (depth == 8) {
                // Palette entries hold six bits per component.
                const RGB& p = palette[c & 0xFF];
                // Scales 0 to 63 onto 0 to 255: 63 gives 255, and 32 gives 32 * 255 / 63 = 129.
                rgb[at++] = static_cast<uint8_t>(p.r * 255 / 63);
                rgb[at++] = static_cast<uint8_t>(p.g * 255 / 63);
                rgb[at++] = static_cast<uint8_t>(p.b * 255 / 63);
            } else {
                rgb[at++] = static_cast<uint8_t>(getr_depth(depth, c));
                rgb[at++] = static_cast<uint8_t>(getg_depth(depth, c));
                rgb[at++] = static_cast<uint8_t>(getb_depth(depth, c));
            }
        }
    }
    return rgb;
}

// The palette of the last 8-bit bitmap loaded, for its conversion.
PALETTE lastPalette;

// Creates a texture from tightly packed RGB rows and sets its filter and its wrap on both axes;
// returns 0 when the driver hands out no name, and callers treat 0 as failure.
unsigned uploadTexture(int width, int height, const uint8_t* rgb, bool filtered, GLint wrap)
{
    GLuint name = 0;
    allegro_gl_begin();
    glGenTextures(1, &name);
    if (name != 0) {
        glBindTexture(GL_TEXTURE_2D, name);
        // These rows carry no padding: a 10-pixel row is 30 bytes, which the default four-byte
        // alignment would read as 32.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        const GLint filter = filtered ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    }
    allegro_gl_end();
    return name;
}

// True for a non-null bitmap whose sides are each between 1 and the driver's largest texture size,
// taken as 1024 when the query yields nothing usable.
bool usableSize(BITMAP* bitmap)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (largest <= 0)
        largest = 1024;
    return bitmap && bitmap->w > 0 && bitmap->h > 0 && bitmap->w <= largest && bitmap->h <= largest;
}

// Returns 0 for an unusable bitmap without reading it; for an 8-bit bitmap lastPalette must still
// hold that bitmap's palette.
unsigned makeTextureWrapped(BITMAP* bitmap, bool filtered, GLint wrap)
{
    if (!usableSize(bitmap))
        return 0;
    std::vector<uint8_t> rgb = rgbRows(bitmap, lastPalette);
    return uploadTexture(bitmap->w, bitmap->h, rgb.data(), filtered, wrap);
}

// Stands in for a bitmap that is missing or unusable: mid grey, so the
// geometry stays visible and lit.
unsigned plainTexture()
{
    // Made once and shared by every miss; if the upload fails it stays 0, and the next call tries
    // again.
    static unsigned plain = 0;
    if (plain == 0) {
        const uint8_t grey[2 * 2 * 3] = {150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150};
        plain = uploadTexture(2, 2, grey, false, GL_REPEAT);
    }
    return plain;
}

// The texture of a bitmap file, or the plain one, noting the miss in the log.
unsigned textureOrPlain(std::string_view file, bool sky)
{
    BITMAP* bitmap = loadBitmapAsset(file);
    unsigned name = 0;
    if (bitmap) {
        const bool bilinear = windowOptions().bilinearFiltering;
        name = sky ? makeSkyTexture(bitmap, bilinear) : makeTexture(bitmap, bilinear);
        // The bitmap is freed as soon as its texture exists; only the texture name is kept.
        destroy_bitmap(bitmap);
    }
    if (name == 0) {
        logWrite("Bitmap " + std::string(file) + " could not be loaded; drawn plain\n");
        name = plainTexture();
    }
    return name;
}

SAMPLE* loadNamedSound(const char* file)
{
    if (!file)
        return nullptr;
    SAMPLE* sample = loadSoundAsset(file);
    // Each missing name, lowercased, is logged here only once however often it is asked for;
    // loadSoundAsset still logs its own refusals on every call.
    static std::map<std::string, bool> reported;
    if (!sample && !std::exchange(reported[lowerCase(file)], true))
        logWrite("Sound " + std::string(file) + " could not be loaded; it stays silent\n");
    return sample;
}

constexpr int32_t largestImageSide = 4096;
// 32 MiB: a sound file larger than this is refused.
constexpr std::size_t largestSampleFile = 32u << 20;
// The 14-byte file header plus a 40-byte info header, enough for every field plausibleBitmap
// reads.
constexpr std::size_t bitmapHeadSize = 54;

uint32_t u32(const uint8_t* p) { return static_cast<uint32_t>(getInt32(p)); }
// Little-endian 16-bit read.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Reads at most `limit` bytes of a file; false when it cannot be opened.
bool readHead(const char* path, std::size_t limit, Bytes& out, std::uint64_t& fileSize)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    // Sized by the file, not the limit: a limit far above every real sound
    // must not cost a large cleared buffer for each one at start-up.
    std::fseek(f, 0, SEEK_END);
    long end = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    fileSize = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    // With a 54-byte limit, a 100-byte file gives a 54-byte buffer and a 20-byte file a 20-byte
    // one; the buffer then shrinks to what fread returned.
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit, fileSize)));
    out.resize(std::fread(out.data(), 1, out.size(), f));
    std::fclose(f);
    return true;
}

} // namespace

// Checks a BMP's headers against the file's real size, putting the reason for a refusal in why. It
// accepts the 12-byte core header or an info header of 40 bytes or more, sides of 1 to 4096, the
// listed depths, and compression 0 or 3 only.
bool plausibleBitmap(const uint8_t* head, std::size_t headSize, std::uint64_t fileSize, std::string& why)
{
    // 26 bytes cover the core header's fields; the info header's compression field needs 34.
    if (headSize < 26 || head[0] != 'B' || head[1] != 'M') {
        why = "not a BMP image";
        return false;
    }
    const uint32_t dataOffset = u32(head + 10);
    const uint32_t infoSize = u32(head + 14);
    int64_t width, height;
    uint32_t bits, compression = 0;
    if (infoSize == 12) {
        // The old header's sizes are unsigned words, and the loader reads them so.
        width = u16(head + 18);
        height = u16(head + 20);
        bits = u16(head + 24);
    } else if (infoSize >= 40 && headSize >= 34) {
        width = getInt32(head + 18);
        height = getInt32(head + 22);
        bits = u16(head + 28);
        compression = u32(head + 30);
    } else {
        why = "unknown BMP header size " + std::to_string(infoSize);
        return false;
    }
    // A negative height marks rows stored top row first; only its size matters here.
    if (height < 0)
        height = -height;
    if (width < 1 || height < 1 || width > largestImageSide || height > largestImageSide) {
        why = "image size " + std::to_string(width) + " x " + std::to_string(height) + " (at most " +
              std::to_string(largestImageSide) + " a side)";
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        why = std::to_string(bits) + " bits a pixel";
        return false;
    }
    if (compression > 3) {
        why = "compression " + std::to_string(compression);
        return false;
    }
    // The library's run-length decoders follow the file's runs and moves
    // without looking at the image's edges: a crafted file writes outside
    // the bitmap.
    if (compression == 1 || compression == 2) {
        why = "run-length compression, which is not read";
        return false;
    }
    // Rows are padded to four bytes: 10 pixels at 24 bits give (240 + 31) / 32 * 4 = 32 bytes, 30
    // of them pixels.
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    const std::uint64_t needed = static_cast<std::uint64_t>(dataOffset) + rowBytes * height;
    // Pixel data must start after both headers and its rows must fit in the file; with sides of at
    // most 4096 at 32 bits these 64-bit sums cannot overflow.
    if (dataOffset < 14 + static_cast<std::uint64_t>(infoSize) || needed > fileSize) {
        why = "the pixel rows run past the end of the file";
        return false;
    }
    return true;
}

// Checks that a RIFF WAVE holds a PCM format chunk of 8 or 16 bits in one or two channels before
// exactly one data chunk, with every chunk inside the file; the reason for a refusal goes to why.
bool plausibleWave(const uint8_t* data, std::size_t size, std::string& why)
{
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        why = "not a RIFF WAVE file";
        return false;
    }
    bool format = false, samples = false;
    std::size_t pos = 12;
    // Every chunk is looked at, walked as the library walks them: it goes on
    // after the samples (a second data chunk makes it allocate what that
    // chunk claims), it steps over a chunk without the pad byte of an odd
    // length, and it takes four bytes at the end for a chunk name.
    while (pos + 8 <= size) {
        const std::string name(reinterpret_cast<const char*>(data + pos), 4);
        const uint32_t length = u32(data + pos + 4);
        const uint8_t* chunk = data + pos + 8;
        // Written as a subtraction so a length near 2^32 cannot wrap the sum; the loop's test
        // keeps the subtraction from going below zero.
        if (length > size - pos - 8) {
            why = "chunk " + name + " runs past the end of the file";
            return false;
        }
        // An odd-length chunk passes only when at most its pad byte follows it, so the loader's
        // missing skip cannot misplace a later chunk.
        if ((length & 1) != 0 && size - pos - 8 - length > 1) {
            why = "chunk " + name + " has an odd length, which the loader misreads";
            return false;
        }
        if (name == "fmt ") {
            // Format fields: the tag at offset 0 must be 1 for PCM, channels sit at 2 and bits per
            // sample at 14.
            if (length < 16 || u16(chunk) != 1 || u16(chunk + 2) < 1 || u16(chunk + 2) > 2 ||
                (u16(chunk + 14) != 8 && u16(chunk + 14) != 16)) {
                why = "not 8 or 16-bit PCM in one or two channels";
                return false;
            }
            format = true;
        } else if (name == "data") {
            if (!format) {
                why = "no format chunk before the sample data";
                return false;
            }
            if (samples) {
                why = "a second data chunk";
                return false;
            }
            samples = true;
        }
        pos += 8 + length;
    }
    // Four to seven bytes left over would be read by the loader as a chunk name; up to three are
    // let through.
    if (size - pos >= 4) {
        why = "a chunk header cut short at the end of the file";
        return false;
    }
    if (!format || !samples) {
        why = format ? "no sample data" : "no format chunk before the sample data";
        return false;
    }
    return true;
}

// Reads only the first 54 bytes to check the headers against the full file size, then loads with
// colour conversion off and restores the earlier setting; an 8-bit file's palette lands in
// lastPalette.
BITMAP* loadBitmapAsset(std::string_view name)
{
    Text path = lookupDataPath(Text("bmp/") + name);
    Bytes head;
    std::uint64_t fileSize = 0;
    if (!readHead(path.c_str(), bitmapHeadSize, head, fileSize))
        return nullptr;
    std::string why;
    if (!plausibleBitmap(head.data(), head.size(), fileSize, why)) {
        logWrite("Bitmap " + path.str() + " refused: " + why + "\n");
        return nullptr;
    }
    // Keep the file's own depth: a 24-bit image must not pass through a
    // 16-bit screen format on its way to the texture.
    int conversion = get_color_conversion();
    set_color_conversion(COLORCONV_NONE);
    BITMAP* bitmap = load_bitmap(path.c_str(), lastPalette);
    set_color_conversion(conversion);
    return bitmap;
}

// Returns the cached sample for the lowercased name, or checks and loads it from the sounds
// directory; only loaded samples enter the cache, so a refused file is read and logged again on
// each call.
SAMPLE* loadSoundAsset(std::string_view name)
{
    std::string key = lowerCase(name);
    auto& samples = samplesByName();
    auto it = samples.find(key);
    if (it != samples.end() && it->second)
        return it->second;
    Text path = lookupDataPath(Text("sounds/") + name);
    Bytes file;
    std::uint64_t fileSize = 0;
    // Reading one byte past the limit tells a file of exactly 32 MiB from a longer one without
    // reading all of it.
    if (!readHead(path.c_str(), largestSampleFile + 1, file, fileSize))
        return nullptr;
    std::string why;
    if (file.size() > largestSampleFile) {
        why = "larger than any sound effect";
    }
    if (!why.empty() || !plausibleWave(file.data(), file.size(), why)) {
        logWrite("Sound " + path.str() + " refused: " + why + "\n");
        return nullptr;
    }
    SAMPLE* sample = load_sample(path.c_str());
    if (sample)
        samples[key] = sample;
    return sample;
}

// Looks in the cache only and never loads; null for a name that has not yet loaded.
SAMPLE* soundNamed(std::string_view name)
{
    auto& samples = samplesByName();
    auto it = samples.find(lowerCase(name));
    return it == samples.end() ? nullptr : it->second;
}

unsigned makeTexture(BITMAP* bitmap, bool filtered) { return makeTextureWrapped(bitmap, filtered, GL_REPEAT); }

unsigned makeSkyTexture(BITMAP* bitmap, bool filtered)
{
    // Plain clamping would blend in the border colour at the edges.
    return makeTextureWrapped(bitmap, filtered, GL_CLAMP_TO_EDGE);
}

// Cached by lowercased name, plain fallback included, so a missing file is tried and logged only
// once per name; the texture name is returned as an int.
int textureFromFile(const std::string& name)
{
    auto& textures = texturesByName();
    std::string key = lowerCase(name);
    auto it = textures.find(key);
    if (it != textures.end())
        return static_cast<int>(it->second);
    unsigned texture = textureOrPlain(name, false);
    textures[key] = texture;
    return static_cast<int>(texture);
}

void loadTextures()
{
    logWrite("Loading Textures...");
    // Pairs a global texture name with the bitmap file that fills it.
    struct Entry {
        unsigned* global;
        const char* file;
    };
    const Entry terrain[] = {
        {&grassTexture, "Grass.bmp"},   {&roadTexture, "Road.bmp"},   {&waterTexture, "Water.bmp"},
        {&dirtTexture, "Dirt.bmp"},     {&bridgeSideTexture, "BridgeSide.bmp"},
        {&bridgeTexture, "Bridge.bmp"}, {&brickTexture, "Brick.bmp"}, {&brickTopTexture, "BrickTop.bmp"},
        {&smokeTexture, "Smoke.bmp"},
    };
    for (const Entry& e : terrain)
        *e.global = textureOrPlain(e.file, false);
    static const char* const camo[9] = {"CamoBlue.bmp",   "CamoRed.bmp",   "CamoGreen.bmp",
                                        "CamoYellow.bmp", "CamoOrange.bmp", "CamoPurple.bmp",
                                        "CamoWhite.bmp",  "CamoCyan.bmp",  "CamoDead.bmp"};
    for (int i = 0; i < 9; ++i)
        camoTextures[i] = textureOrPlain(camo[i], false);
    fontTexture = textureOrPlain("Font.bmp", false);
    static const char* const faces[6] = {"UP", "DN", "FT", "RT", "BK", "LF"};
    for (int i = 0; i < 6; ++i)
        skyTextures[i] = textureOrPlain(std::string("sky") + faces[i] + ".bmp", true);
    logWrite("Complete\n");
}

// Loads each hull and turret model and copies its bounding box corners into the catalogue entry.
void loadCatalogueModels()
{
    for (HullType& h : hullTypes) {
        h.model = loadModel(h.modelFile);
        Vec3 lo = h.model->boundsMin(), hi = h.model->boundsMax();
        h.modelMax = {hi.x(), hi.y(), hi.z()};
        h.modelMin = {lo.x(), lo.y(), lo.z()};
    }
    for (TurretType& t : turretTypes) {
        t.model = loadModel(t.modelFile);
        Vec3 lo = t.model->boundsMin(), hi = t.model->boundsMax();
        t.modelMax = {hi.x(), hi.y(), hi.z()};
        t.modelMin = {lo.x(), lo.y(), lo.z()};
    }
}

void loadEffectAssets()
{
    for (ShellType& s : shellTypes) {
        s.model = loadModel(s.modelFile);
        s.impactSound = loadNamedSound(s.impactSoundFile);
    }
    for (WeaponType& w : weaponTypes)
        w.sound = loadNamedSound(w.soundFile);
    // Runs after every shell and weapon sound has been set.
    connectSoundEffects();
}

// Catalogue and contact model pointers are cleared before releaseModels, so none is left pointing
// at a released model.
void freeEffectAssets()
{
    for (ShellType& s : shellTypes)
        s.model = nullptr;
    for (HullType& h : hullTypes)
        h.model = nullptr;
    for (TurretType& t : turretTypes)
        t.model = nullptr;
    contactModel = nullptr;
    releaseModels();
}

void loadSceneAssets()
{
    contactModel = loadModel("spin.3dm");
    loadTextures();
    trackSound = loadNamedSound("TSS.wav");
    hoverSound = loadNamedSound("HSS.wav");

    PACKFILE* file = openDataFile("color.clr", "r");
    if (!file) {
        logWrite("color.clr could not be read; the path is drawn in yellow\n");
        pathColour = PathColour{};
        return;
    }
    std::string text;
    char chunk[256];
    long got;
    // Reads 256-byte pieces and stops after the piece that brings the text to 4096 bytes or more,
    // so at most 4351 bytes are parsed.
    while (text.size() < 4096 && (got = pack_fread(chunk, sizeof chunk, file)) > 0)
        text.append(chunk, static_cast<std::size_t>(got));
    pack_fclose(file);
    pathColour = parsePathColour(text);
}

// Looks first in share/vexmoor beside the program's parent directory, then next to the program;
// returns the canonical path of the first directory found, or an empty string.
std::string installedBaseFor(const std::string& programPath)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path programDir = fs::path(programPath).parent_path();
    for (const fs::path& candidate : {programDir / ".." / "share" / "vexmoor" / baseDirectory, programDir / baseDirectory})
        if (fs::is_directory(candidate, ec))
            return fs::weakly_canonical(candidate, ec).string();
    return {};
}

void useInstalledData()
{
    std::error_code ec;
    // When the program's own path cannot be read, the installed base directory is left as it was.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        setInstalledBaseDirectory(installedBaseFor(self.string()));
}

// Reads red, green and blue from the first three lines, one number each; a line that does not
// start with a finite number leaves that part at PathColour's default, and values are clamped, so
// 1.5 gives 1.
PathColour parsePathColour(std::string_view text)
{
    PathColour colour;
    float* parts[3] = {&colour.red, &colour.green, &colour.blue};
    std::size_t pos = 0;
    for (float* part : parts) {
        // After a last line with no newline pos is one past the end, which ends the loop.
        if (pos > text.size())
            break;
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        // Each line goes through a 64-byte buffer: 63 characters are taken.
        std::string line(text.substr(pos, std::min<std::size_t>(end - pos, 63)));
        pos = end + 1;
        float value;
        if (std::sscanf(line.c_str(), "%f", &value) == 1 && std::isfinite(value))
            *part = std::clamp(value, 0.0f, 1.0f);
    }
    return colour;
}

} // namespace vxm
