// Pictures and noise for the generated textures.
//
// Images are held top row first, as the battle uploads them; the BMP writer
// turns them the way up the format wants. Every noise here is periodic on
// request, so that repeating textures tile without seams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/data/binaryIo.h"

namespace vxm::assets {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
inline Rgb scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb rgb255(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

class Image {
public:
    Image(int w, int h) : width(w), height(h), pixels(std::size_t(w) * h) {}
    Rgb& at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
    const Rgb& at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    // Wraps around, for textures that repeat.
    Rgb& wrap(int x, int y) { return at(((x % width) + width) % width, ((y % height) + height) % height); }

    int width, height;
    std::vector<Rgb> pixels;
};

// 24-bit uncompressed BMP, rows bottom-up and padded to four bytes.
Bytes encodeBmp(const Image& image);

float smoothstep(float e0, float e1, float x);

// Hash of integer lattice points to [0, 1); the seed separates textures.
float hash2(int x, int y, uint32_t seed);
float hash3(int x, int y, int z, uint32_t seed);

// Value noise on a lattice of `period` cells that repeats every period;
// (u, v) in [0, 1) covers one period.
float tileNoise(float u, float v, int period, uint32_t seed);
// Sum of octaves of tileNoise, starting at `period` and doubling; result
// roughly in [0, 1].
float tileFbm(float u, float v, int period, int octaves, uint32_t seed);
// Worley-like distance to the nearest of jittered points, one per lattice
// cell, periodic over `period` cells; returns the nearest distance (in cell
// units) and the id of the nearest point.
float tileCells(float u, float v, int period, uint32_t seed, uint32_t* id = nullptr);

// Smooth 3D noise for the sky, which must agree across the faces of the box.
float noise3(float x, float y, float z, uint32_t seed);
float fbm3(float x, float y, float z, int octaves, uint32_t seed);

} // namespace vxm::assets
