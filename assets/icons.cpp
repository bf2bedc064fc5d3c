// The programs' icons for desktop menus, at the sizes desktops ask for:
// one picture per program, drawn from shapes at each size (supersampled) so
// that small icons stay sharp rather than being shrunk from a large one.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "battle/data/binaryIo.h"
#include "generator.h"

namespace fs = std::filesystem;

namespace vxm::assets {

namespace {

// A colour with straight, not premultiplied, alpha; over() blends in this form and png() writes
// the four components unchanged.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

// A shape answers whether a point of the unit square (y down) is inside.
using Shape = std::function<bool(float x, float y)>;

// A square of size by size pixels that starts fully transparent; fills composite in call order, so
// each later shape sits on top of what was drawn before it.
class Canvas {
public:
    explicit Canvas(int size) : size_(size), pixels_(std::size_t(size) * size) {}

    // Paints `colour` over the pixels the shape covers, by coverage.
    void fill(const Shape& inside, Rgba colour) { fill(inside, [colour](float, float) { return colour; }); }
    void fill(const Shape& inside, const std::function<Rgba(float, float)>& colourAt)
    {
        // Each pixel tests a 4 x 4 grid of sub-pixel centres, so coverage moves in sixteenths: a
        // pixel half inside the shape gets 8 hits and half the colour's alpha.
        constexpr int samples = 4;
        for (int py = 0; py < size_; ++py)
            for (int px = 0; px < size_; ++px) {
                int hits = 0;
                for (int sy = 0; sy < samples; ++sy)
                    for (int sx = 0; sx < samples; ++sx)
                        hits += inside((px + (sx + 0.5f) / samples) / size_, (py + (sy + 0.5f) / samples) / size_);
                // Pixels the shape misses are left untouched, and colourAt is not called for them.
                if (hits == 0)
                    continue;
                // The colour is taken once at the pixel centre rather than per sample, so a
                // gradient changes at most once per pixel.
                const float cx = (px + 0.5f) / size_, cy = (py + 0.5f) / size_;
                Rgba c = colourAt(cx, cy);
                over(pixels_[std::size_t(py) * size_ + px], c, c.a * hits / float(samples * samples));
            }
    }

    Bytes png() const;

private:
    // Porter-Duff "over" for straight alpha: the new alpha is alpha + dst.a * (1 - alpha) and each
    // channel is the alpha-weighted mean. Over a transparent pixel with alpha 0.5 this gives a =
    // 0.5 and exactly src's colour; when both alphas are zero it returns before dividing by zero.
    static void over(Rgba& dst, Rgba src, float alpha)
    {
        const float a = alpha + dst.a * (1 - alpha);
        if (a <= 0)
            return;
        auto blend = [&](float s, float d) { return (s * alpha + d * dst.a * (1 - alpha)) / a; };
        dst = {blend(src.r, dst.r), blend(src.g, dst.g), blend(src.b, dst.b), a};
    }

    int size_;
    std::vector<Rgba> pixels_;
};

void putBigEndian(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// Appends one PNG chunk: length, four type letters, data, then a CRC-32 over the type and data but
// not the length, which is why typeAt is taken before the type is written; `type` must point at
// four characters.
void chunk(Bytes& out, const char* type, const Bytes& data)
{
    putBigEndian(out, uint32_t(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + typeAt, uInt(out.size() - typeAt));
    putBigEndian(out, uint32_t(crc));
}

// Lays out rows, each led by filter byte 0 and four bytes per pixel, deflates them with zlib at
// level 9 and wraps them in IHDR, IDAT and IEND after the signature; at size 16 the raw data is 16
// * (16 * 4 + 1) = 1040 bytes.
Bytes Canvas::png() const
{
    Bytes raw;
    raw.reserve(std::size_t(size_) * (size_ * 4 + 1));
    auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    for (int y = 0; y < size_; ++y) {
        raw.push_back(0); // no row filter
        for (int x = 0; x < size_; ++x) {
            const Rgba& p = pixels_[std::size_t(y) * size_ + x];
            raw.insert(raw.end(), {byte(p.r), byte(p.g), byte(p.b), byte(p.a)});
        }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9);
    packed.resize(packedSize);

    Bytes header;
    putBigEndian(header, uint32_t(size_));
    putBigEndian(header, uint32_t(size_));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter choice, no interlace
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

// Splits 0xRRGGBB into channels in [0, 1]; 0xf2c94c gives r = 242/255 ≈ 0.95, g ≈ 0.79, b ≈ 0.30.
Rgba hex(uint32_t rgb, float a = 1) { return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, a}; }

// A box centred on (cx, cy) with half sizes hw and hh and corners rounded by r. qx and qy measure
// how far the point lies past the box shrunk by r, so away from the corners they are zero and only
// the bounds test matters; at the exact corner both equal r and the point is outside.
Shape roundedBox(float cx, float cy, float hw, float hh, float r)
{
    return [=](float x, float y) {
        const float qx = std::max(std::abs(x - cx) - hw + r, 0.0f), qy = std::max(std::abs(y - cy) - hh + r, 0.0f);
        return std::abs(x - cx) <= hw && std::abs(y - cy) <= hh && qx * qx + qy * qy <= r * r;
    };
}

Shape disc(float cx, float cy, float r)
{
    return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

// Every point within r of the segment from (ax, ay) to (bx, by).
Shape capsule(float ax, float ay, float bx, float by, float r)
{
    return [=](float x, float y) {
        const float dx = bx - ax, dy = by - ay;
        // t is the point's projection onto the segment as a fraction of its length, clamped to [0,
        // 1] so beyond either end the distance is taken to that end, which rounds it.
        const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        const float ex = x - ax - t * dx, ey = y - ay - t * dy;
        return ex * ex + ey * ey <= r * r;
    };
}

// A five-pointed star with one point straight up: atan2(dx, -dy) measures the angle clockwise from
// up in the y-down square, and fmod folds it into one 72-degree sector whose edges are points. At
// angle 0 the edge radius is outer, at 36 degrees inner, and squaring t bends the sides inward.
Shape star(float cx, float cy, float outer, float inner)
{
    return [=](float x, float y) {
        // Inside when the point's radius is below the star's edge at its angle.
        const float dx = x - cx, dy = y - cy;
        const float sector = 6.2831853f / 5;
        float angle = std::atan2(dx, -dy);
        angle = std::fmod(angle + 6.2831853f, sector);
        const float t = std::abs(angle - sector / 2) / (sector / 2); // 1 at a point, 0 between
        return std::sqrt(dx * dx + dy * dy) <= inner + (outer - inner) * t * t;
    };
}

// The rounded tile every icon stands on, in a vertical gradient.
void tile(Canvas& c, uint32_t top, uint32_t bottom)
{
    // A dark, slightly translucent box 0.03 larger on each side than the gradient drawn next,
    // leaving a rim around it.
    c.fill(roundedBox(0.5f, 0.5f, 0.46f, 0.46f, 0.14f), hex(0x1c1c1c, 0.9f));
    const Rgba t = hex(top), b = hex(bottom);
    c.fill(roundedBox(0.5f, 0.5f, 0.43f, 0.43f, 0.12f), [t, b](float, float y) {
        // k maps the inner box's span, y from 0.07 to 0.93 (0.5 ± 0.43), onto 0..1 from the top
        // colour to the bottom one.
        const float k = std::clamp((y - 0.07f) / 0.86f, 0.0f, 1.0f);
        return Rgba{t.r + (b.r - t.r) * k, t.g + (b.g - t.g) * k, t.b + (b.b - t.b) * k, 1};
    });
}

// A tank seen from the side, facing right, its gun raised.
void tank(Canvas& c, float dx, float dy, float scale)
{
    // X and Y scale design coordinates about the centre, then shift them: with scale 0.85 and dx
    // 0.03, x = 0.88 lands at about 0.853. Radii and half sizes are multiplied by s separately,
    // since X and Y only map positions.
    auto X = [=](float x) { return 0.5f + (x - 0.5f) * scale + dx; };
    auto Y = [=](float y) { return 0.5f + (y - 0.5f) * scale + dy; };
    const float s = scale;
    // Parts are painted back to front: the barrel first so the turret covers its root, then track,
    // wheels, hull, turret and hatch.
    c.fill(capsule(X(0.56f), Y(0.44f), X(0.88f), Y(0.33f), 0.03f * s), hex(0x2f3a1c));
    c.fill(capsule(X(0.22f), Y(0.68f), X(0.78f), Y(0.68f), 0.1f * s), hex(0x262626));
    for (float wx : {0.23f, 0.37f, 0.5f, 0.63f, 0.77f})
        c.fill(disc(X(wx), Y(0.68f), 0.055f * s), hex(0x8a8a82));
    c.fill(roundedBox(X(0.5f), Y(0.54f), 0.34f * s, 0.07f * s, 0.035f * s), hex(0x5f6d33));
    c.fill(roundedBox(X(0.45f), Y(0.43f), 0.15f * s, 0.075f * s, 0.06f * s), hex(0x76874a));
    c.fill(disc(X(0.4f), Y(0.39f), 0.025f * s), hex(0xc8d49a));
}

// Map cells as the tools preview them: grass, road, water, walls.
void terrain(Canvas& c, const std::array<const char*, 4>& rows)
{
    // Each digit of a row picks one of these five colours by its value, '0' to '4'. Cells sit at
    // 0.2 to 0.8 in steps of 0.2 with half size 0.095, leaving a 0.01 gap between neighbours.
    const uint32_t colours[] = {0x3c8c28, 0x8c8c8c, 0x2a5ad8, 0xc8c8c8, 0xc83c32};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            c.fill(roundedBox(0.2f + 0.2f * x, 0.2f + 0.2f * y, 0.095f, 0.095f, 0.02f),
                   hex(colours[rows[std::size_t(y)][x] - '0']));
}

void launcherIcon(Canvas& c)
{
    tile(c, 0x4f86c6, 0xc9b27a);
    c.fill(roundedBox(0.5f, 0.84f, 0.43f, 0.09f, 0.1f), hex(0x6b5a36, 0.9f));
    tank(c, 0.0f, 0.03f, 1.0f);
}

void armyIcon(Canvas& c)
{
    tile(c, 0x35598a, 0x15243a);
    tank(c, 0.03f, 0.1f, 0.85f);
    c.fill(star(0.3f, 0.28f, 0.16f, 0.065f), hex(0xf2c94c));
}

void mapEditIcon(Canvas& c)
{
    tile(c, 0x3a3a3a, 0x202020);
    terrain(c, {"0011", "0212", "0232", "4420"});
    // A pencil drawn across the cells.
    c.fill(capsule(0.84f, 0.16f, 0.42f, 0.58f, 0.075f), hex(0x1c1c1c));
    c.fill(capsule(0.83f, 0.17f, 0.45f, 0.55f, 0.055f), hex(0xf2b630));
    c.fill(capsule(0.42f, 0.58f, 0.3f, 0.7f, 0.035f), hex(0xe8cfa0));
    c.fill(disc(0.3f, 0.7f, 0.03f), hex(0x1c1c1c));
}

void mapGenIcon(Canvas& c)
{
    tile(c, 0x2e6b5e, 0x173a33);
    terrain(c, {"0200", "0230", "1121", "0020"});
    // A die: the map is rolled, not painted.
    c.fill(roundedBox(0.7f, 0.7f, 0.17f, 0.17f, 0.05f), hex(0x1c1c1c));
    c.fill(roundedBox(0.7f, 0.7f, 0.15f, 0.15f, 0.04f), hex(0xf4f4f0));
    for (auto [x, y] : {std::pair{0.63f, 0.63f}, {0.7f, 0.7f}, {0.77f, 0.77f}})
        c.fill(disc(x, y, 0.028f), hex(0x1c1c1c));
}

} // namespace

// Draws every icon from its shapes on a fresh canvas at each size in iconSizes, 32 files in all,
// and returns at the first failure with `error` set, leaving files already written in place.
bool writeIcons(const fs::path& themeDir, std::string& error)
{
    struct Icon {
        const char* name;
        void (*draw)(Canvas&);
    };
    const Icon icons[] = {{"vexmoor", launcherIcon},
                          {"vexmoor-army", armyIcon},
                          {"vexmoor-mapedit", mapEditIcon},
                          {"vexmoor-mapgen", mapGenIcon}};
    for (int size : iconSizes) {
        const fs::path dir = themeDir / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) {
            error = "cannot create " + dir.string() + ": " + ec.message();
            return false;
        }
        for (const Icon& icon : icons) {
            Canvas canvas(size);
            icon.draw(canvas);
            if (!writeFileAtomically((dir / (std::string(icon.name) + ".png")).string(), canvas.png(), error))
                return false;
        }
    }
    return true;
}

} // namespace vxm::assets
