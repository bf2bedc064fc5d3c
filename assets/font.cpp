// The battle's glyph sheet: a 16 x 16 grid of white glyphs on black.
//
// The upper half (rows 0-7) holds glyph set 0 from the space character on, a
// bold monospaced face that stays legible at 12 x 12 virtual pixels; the
// lower half holds glyph set 1, a bold serif face for a second style. The
// battle draws each glyph cell as a 12 x 12 quad and advances 9, so glyphs
// are kept within the middle three quarters of their cell.
#include <algorithm>
#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "generator.h"
#include "image.h"

namespace fs = std::filesystem;

namespace vxm::assets {

namespace {

constexpr int cell = 16;           // sheet pixels per glyph cell
constexpr int sheet = cell * 16;   // 256 x 256
constexpr int advance = cell * 9 / 12;

struct GlyphSet {
    const char* fontFile;
    int pixelSize;
    int firstCell; // glyph index of the space character
};

bool renderSet(FT_Library lib, const GlyphSet& set, Image& img, std::string& error)
{
    FT_Face face;
    if (FT_New_Face(lib, set.fontFile, 0, &face) != 0) {
        error = std::string("cannot load the font ") + set.fontFile;
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(set.pixelSize));
    const int baseline = cell * 12 / 16; // leaves room for descenders
    for (int c = 32; c < 127; ++c) {
        if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
            continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        const int index = set.firstCell + c - 32;
        const int cx = (index % 16) * cell, cy = (index / 16) * cell;
        // Centre the glyph in the advance the battle gives it.
        const int width = int(bm.width);
        const int left = std::clamp((advance - width) / 2, 0, std::max(0, cell - width));
        const int top = baseline - g->bitmap_top;
        for (int y = 0; y < int(bm.rows); ++y)
            for (int x = 0; x < width; ++x) {
                int px = left + x, py = top + y;
                if (px < 0 || py < 0 || px >= cell || py >= cell)
                    continue;
                float cover = bm.buffer[y * bm.pitch + x] / 255.0f;
                float v = std::pow(cover, 0.8f); // a touch heavier when scaled down
                img.at(cx + px, cy + py) = {v, v, v};
            }
    }
    FT_Done_Face(face);
    return true;
}

} // namespace

bool writeFont(const fs::path& bmpDir, std::string& error)
{
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) {
        error = "cannot start FreeType";
        return false;
    }
    Image img(sheet, sheet);
    const GlyphSet sets[] = {
        {VXM_FONT_SET0, 15, 0},
        {VXM_FONT_SET1, 14, 128},
    };
    bool ok = true;
    for (const GlyphSet& s : sets)
        ok = ok && renderSet(lib, s, img, error);
    FT_Done_FreeType(lib);
    return ok && writeFileAtomically((bmpDir / "Font.bmp").string(), encodeBmp(img), error);
}

} // namespace vxm::assets
