// A triangle mesh built from closed primitives, written in the model layout
// the battle loads (.3dm content, before packing).
//
// Positions are in the battle's model space: x right, y up, z forward, one
// unit per map cell. The file stores x, forward, up in units of 1/200 cell;
// the conversion happens only when the mesh is encoded. Every primitive is
// closed and its triangles are wound so that, drawn in the file's c, b, a
// order, they are counter-clockwise seen from outside: back-face culling then
// keeps exactly the outside.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/data/binaryIo.h"

namespace vxm::assets {

struct V3 {
    float x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
V3 cross(V3 a, V3 b);
float dot(V3 a, V3 b);
V3 unit(V3 a);

// How a primitive is painted: the texture file ("camo.bmp" for the owner's
// colours, empty for none), how often it repeats per cell, and the colour
// stored beside it.
struct Material {
    std::string texture;
    float density = 2.0f;
    uint8_t r = 128, g = 128, b = 128;
};

class Mesh {
public:
    // Corners counter-clockwise seen from outside.
    void quad(V3 p0, V3 p1, V3 p2, V3 p3, const Material& m);
    void triangle(V3 p0, V3 p1, V3 p2, const Material& m);
    // Axis-aligned box between two corners.
    void box(V3 lo, V3 hi, const Material& m);
    // A box with its top face pulled in or sloped: corners of the bottom and
    // of the top, each in the order (-x,-z), (+x,-z), (+x,+z), (-x,+z).
    void prism(const V3 bottom[4], const V3 top[4], const Material& m);
    // A tapered cylinder from `start` to `end`; the caps use `capMaterial`,
    // mapped once across the disc (wheels show their hubs this way).
    void cylinder(V3 start, V3 end, float startRadius, float endRadius, int segments, const Material& side,
                  const Material& capMaterial);
    // A sphere of smooth latitude rings.
    void sphere(V3 centre, float radius, int segments, int rings, const Material& m);
    // An eight-sided diamond.
    void diamond(V3 centre, float halfWidth, float halfHeight, const Material& m);

    // The unpacked model content.
    Bytes encode() const;

    struct Face {
        int a, b, c;
        float s[3], t[3];
        int texture;
        uint16_t colour;
    };
    const std::vector<V3>& vertices() const { return vertices_; }
    const std::vector<Face>& faces() const { return faces_; }

private:
    int vertex(V3 p);
    int textureIndex(const std::string& name);
    void addFace(int v0, int v1, int v2, const float uv[3][2], const Material& m);
    void planarUv(V3 p, V3 n, const Material& m, float out[2]) const;

    std::vector<V3> vertices_;
    std::vector<Face> faces_;
    std::vector<std::string> textures_;
};

} // namespace vxm::assets
