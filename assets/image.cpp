/*
 * Writes Image pixels as a BMP and supplies the hash and noise functions the textures are built
 * from. Each noise value comes from hash2, which mixes integer lattice coordinates and a seed
 * through mixBits; tileNoise blends four such values with the fade curve, tileFbm sums its
 * octaves, tileCells places one jittered point per cell, and noise3 and fbm3 work in three
 * dimensions without wrapping. Results depend only on the arguments, so a seed always gives the
 * same texture.
 */
#include "image.h"

#include <algorithm>
#include <cmath>

namespace vxm::assets {

Bytes encodeBmp(const Image& image)
{
    // Rows are padded to whole four-byte words: width 10 gives 30 pixel bytes and a row of 32.
    const int rowBytes = (image.width * 3 + 3) & ~3;
    const int dataSize = rowBytes * image.height;
    ByteWriter out;
    out.bytes("BM", 2);
    out.int32(14 + 40 + dataSize);
    out.int32(0);
    out.int32(14 + 40);
    out.int32(40); // BITMAPINFOHEADER
    out.int32(image.width);
    // A positive height marks bottom-up rows, which is why the loop below starts at the last image
    // row.
    out.int32(image.height);
    const uint8_t planesAndBits[4] = {1, 0, 24, 0};
    out.bytes(planesAndBits, 4);
    out.int32(0); // no compression
    out.int32(dataSize);
    out.int32(2835); // 72 dpi
    out.int32(2835);
    out.int32(0);
    out.int32(0);
    auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb& p = image.at(x, y);
            const uint8_t bgr[3] = {byte(p.b), byte(p.g), byte(p.r)};
            out.bytes(bgr, 3);
        }
        out.zeros(std::size_t(rowBytes - image.width * 3));
    }
    return out.data();
}

float smoothstep(float e0, float e1, float x)
{
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

static uint32_t mixBits(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

float hash2(int x, int y, uint32_t seed)
{
    // Nesting the mix makes (x, y) and (y, x) hash differently. The top 24 bits go to a float,
    // which holds them exactly, so the result is at most 1 - 2^-24 and never reaches 1.
    uint32_t h = mixBits(uint32_t(x) * 0x9E3779B1U ^ mixBits(uint32_t(y) * 0x85EBCA77U ^ seed));
    return float(h >> 8) / float(1u << 24);
}

float hash3(int x, int y, int z, uint32_t seed)
{
    return hash2(x, int(mixBits(uint32_t(y) ^ (uint32_t(z) * 0xC2B2AE3DU))), seed);
}

// The quintic 6t^5 - 15t^4 + 10t^3 is flat in slope and curvature at 0 and 1, so no creases show
// along lattice lines.
static float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

float tileNoise(float u, float v, int period, uint32_t seed)
{
    float x = u * period, y = v * period;
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = fade(x - x0), fy = fade(y - y0);
    // Corner indices wrap into [0, period) even when negative: with period 8, -1 maps to 7 and 8
    // to 0, so the noise repeats without a seam.
    auto at = [&](int i, int j) { return hash2(((i % period) + period) % period, ((j % period) + period) % period, seed); };
    float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

float tileFbm(float u, float v, int period, int octaves, uint32_t seed)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        // The period doubles per octave so each octave still repeats over the unit square;
        // dividing by norm keeps the sum a weighted average, so three octaves divide by 0.875.
        sum += amp * tileNoise(u, v, period << o, seed + uint32_t(o) * 131u);
        norm += amp;
        amp *= 0.5f;
    }
    return sum / norm;
}

float tileCells(float u, float v, int period, uint32_t seed, uint32_t* id)
{
    float x = u * period, y = v * period;
    int cx = int(std::floor(x)), cy = int(std::floor(y));
    float best = 1e9f;
    uint32_t bestId = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            int gx = cx + i, gy = cy + j;
            int wx = ((gx % period) + period) % period, wy = ((gy % period) + period) % period;
            // Hashes use the wrapped cell but positions the unwrapped one, so distances stay
            // continuous across the seam and a point and its wrapped copy share an id.
            float px = gx + hash2(wx, wy, seed), py = gy + hash2(wx, wy, seed ^ 0x5bd1e995U);
            float d = std::hypot(px - x, py - y);
            if (d < best) {
                best = d;
                bestId = uint32_t(wy * period + wx);
            }
        }
    if (id)
        *id = bestId;
    return best;
}

float noise3(float x, float y, float z, uint32_t seed)
{
    int x0 = int(std::floor(x)), y0 = int(std::floor(y)), z0 = int(std::floor(z));
    float fx = fade(x - x0), fy = fade(y - y0), fz = fade(z - z0);
    float c[2][2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
                c[i][j][k] = hash3(x0 + i, y0 + j, z0 + k, seed);
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    float x00 = lerp(c[0][0][0], c[1][0][0], fx), x10 = lerp(c[0][1][0], c[1][1][0], fx);
    float x01 = lerp(c[0][0][1], c[1][0][1], fx), x11 = lerp(c[0][1][1], c[1][1][1], fx);
    return lerp(lerp(x00, x10, fy), lerp(x01, x11, fy), fz);
}

float fbm3(float x, float y, float z, int octaves, uint32_t seed)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * noise3(x, y, z, seed + uint32_t(o) * 977u);
        norm += amp;
        amp *= 0.5f;
        // Scaling by 2.03 rather than 2 keeps the octaves' lattices from lining up.
        x *= 2.03f;
        y *= 2.03f;
        z *= 2.03f;
    }
    return sum / norm;
}

} // namespace vxm::assets
