/*
 * Builds a model from primitives and encodes it. Primitives add vertices through vertex(), which
 * never merges equal positions, and faces through addFace(), which reverses the corners into the
 * file's c, b, a slots and records the material's texture index and 16-bit colour. Texture names
 * are shared across faces, listed in first-use order. encode() writes counts, vertices, names and
 * faces, converting to file units and axis order only there.
 */
#include "mesh.h"

#include <cmath>

namespace vxm::assets {

namespace {
constexpr float twoPi = 6.28318530718f;
constexpr float fileUnitsPerCell = 200.0f;

uint16_t rgb565(const Material& m)
{
    // Keeps the top 5, 6 and 5 bits of red, green and blue: the default grey 128, 128, 128 packs
    // to 0x8410.
    return uint16_t(((m.r >> 3) << 11) | ((m.g >> 2) << 5) | (m.b >> 3));
}
} // namespace

V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 unit(V3 a) { return a * (1.0f / std::sqrt(dot(a, a))); }

// Appends without merging, so faces share a corner only when a primitive reuses the returned
// index, as the cylinder's side does.
int Mesh::vertex(V3 p)
{
    vertices_.push_back(p);
    return int(vertices_.size()) - 1;
}

// An empty name means untextured and gives -1; otherwise a linear search, so the first use of a
// name fixes its place in the written list.
int Mesh::textureIndex(const std::string& name)
{
    if (name.empty())
        return -1;
    for (std::size_t i = 0; i < textures_.size(); ++i)
        if (textures_[i] == name)
            return int(i);
    textures_.push_back(name);
    return int(textures_.size()) - 1;
}

void Mesh::planarUv(V3 p, V3 n, const Material& m, float out[2]) const
{
    // Project along the dominant axis of the face; a length along z (the
    // model's forward axis) always runs along u, so tracks and planks follow
    // the vehicle.
    float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // Ties favour x, then y, and only magnitudes are compared, so the normal needs no normalising.
    // A face with normal (0, 0, 1) gets u = x and v = -y; at density 2 the texture repeats twice
    // per cell.
    if (ax >= ay && ax >= az) {
        out[0] = p.z;
        out[1] = -p.y;
    } else if (ay >= az) {
        out[0] = p.z;
        out[1] = p.x;
    } else {
        out[0] = p.x;
        out[1] = -p.y;
    }
    out[0] *= m.density;
    out[1] *= m.density;
}

void Mesh::addFace(int v0, int v1, int v2, const float uv[3][2], const Material& m)
{
    // The battle draws c, b, a; our corners are counter-clockwise in the
    // order v0, v1, v2, so v0 is stored as c and v2 as a.
    Face f;
    f.c = v0;
    f.b = v1;
    f.a = v2;
    f.s[2] = uv[0][0];
    f.t[2] = uv[0][1];
    f.s[1] = uv[1][0];
    f.t[1] = uv[1][1];
    f.s[0] = uv[2][0];
    f.t[0] = uv[2][1];
    f.texture = textureIndex(m.texture);
    f.colour = rgb565(m);
    faces_.push_back(f);
}

void Mesh::triangle(V3 p0, V3 p1, V3 p2, const Material& m)
{
    V3 n = cross(p1 - p0, p2 - p0);
    float uv[3][2];
    planarUv(p0, n, m, uv[0]);
    planarUv(p1, n, m, uv[1]);
    planarUv(p2, n, m, uv[2]);
    addFace(vertex(p0), vertex(p1), vertex(p2), uv, m);
}

void Mesh::quad(V3 p0, V3 p1, V3 p2, V3 p3, const Material& m)
{
    // Summing both halves' normals lets a slightly bent quad pick one axis for all four corners;
    // it splits along the p0-p2 diagonal and its two triangles share all four vertices.
    V3 n = cross(p1 - p0, p2 - p0) + cross(p2 - p0, p3 - p0);
    int v[4] = {vertex(p0), vertex(p1), vertex(p2), vertex(p3)};
    float uv[4][2];
    const V3 p[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i)
        planarUv(p[i], n, m, uv[i]);
    const float t0[3][2] = {{uv[0][0], uv[0][1]}, {uv[1][0], uv[1][1]}, {uv[2][0], uv[2][1]}};
    const float t1[3][2] = {{uv[0][0], uv[0][1]}, {uv[2][0], uv[2][1]}, {uv[3][0], uv[3][1]}};
    addFace(v[0], v[1], v[2], t0, m);
    addFace(v[0], v[2], v[3], t1, m);
}

void Mesh::prism(const V3 b[4], const V3 t[4], const Material& m)
{
    quad(b[0], b[1], b[2], b[3], m);                  // bottom, seen from below
    quad(t[0], t[3], t[2], t[1], m);                  // top
    quad(b[1], t[1], t[2], b[2], m);                  // +x
    quad(b[0], b[3], t[3], t[0], m);                  // -x
    quad(b[3], b[2], t[2], t[3], m);                  // +z
    quad(b[0], t[0], t[1], b[1], m);                  // -z
}

void Mesh::box(V3 lo, V3 hi, const Material& m)
{
    const V3 b[4] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}};
    const V3 t[4] = {{lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    prism(b, t, m);
}

void Mesh::cylinder(V3 start, V3 end, float r0, float r1, int segments, const Material& side, const Material& capMat)
{
    V3 d = unit(end - start);
    // The helper switches to x when d is within about 26 degrees of vertical, keeping the cross
    // product away from zero; u and w then span the plane across the axis.
    V3 helper = std::fabs(d.y) < 0.9f ? V3{0, 1, 0} : V3{1, 0, 0};
    V3 u = unit(cross(helper, d));
    V3 w = cross(d, u); // u x w = d
    float length = std::sqrt(dot(end - start, end - start));
    std::vector<int> ringStart, ringEnd;
    std::vector<V3> ps, pe;
    for (int k = 0; k < segments; ++k) {
        float a = twoPi * k / segments;
        V3 radial = u * std::cos(a) + w * std::sin(a);
        ps.push_back(start + radial * r0);
        pe.push_back(end + radial * r1);
        ringStart.push_back(vertex(ps.back()));
        ringEnd.push_back(vertex(pe.back()));
    }
    // Side: shared ring vertices give the battle's smooth normals a round look.
    float around = std::max(1.0f, std::round(twoPi * std::max(r0, r1) * side.density));
    for (int k = 0; k < segments; ++k) {
        int k1 = (k + 1) % segments;
        // s runs up to around instead of wrapping to 0, so the last segment's u increases like the
        // others rather than jumping back.
        float s0 = around * k / segments, s1 = around * (k + 1) / segments;
        float tl = length * side.density;
        const float t0[3][2] = {{s0, 0}, {s1, 0}, {s1, tl}};
        const float t1[3][2] = {{s0, 0}, {s1, tl}, {s0, tl}};
        addFace(ringStart[k], ringStart[k1], ringEnd[k1], t0, side);
        addFace(ringStart[k], ringEnd[k1], ringEnd[k], t1, side);
    }
    // Caps: fans of their own vertices, so the rim stays a sharp edge.
    auto cap = [&](const std::vector<V3>& ring, V3 centre, bool atEnd) {
        int c = vertex(centre);
        std::vector<int> rim;
        for (const V3& p : ring)
            rim.push_back(vertex(p));
        // Maps a rim angle onto the circle inscribed in the unit square about (0.5, 0.5), so the
        // cap texture appears once across the disc.
        auto disc = [&](int k, float out[2]) {
            float a = twoPi * k / segments;
            out[0] = 0.5f + 0.5f * std::cos(a);
            out[1] = 0.5f - 0.5f * std::sin(a);
        };
        for (int k = 0; k < segments; ++k) {
            int k1 = (k + 1) % segments;
            float uv[3][2] = {{0.5f, 0.5f}, {0, 0}, {0, 0}};
            // The start cap faces against d, so its corners are taken in the opposite order to
            // keep both caps facing outward.
            if (atEnd) { // counter-clockwise about d
                disc(k, uv[1]);
                disc(k1, uv[2]);
                addFace(c, rim[k], rim[k1], uv, capMat);
            } else {
                disc(k1, uv[1]);
                disc(k, uv[2]);
                addFace(c, rim[k1], rim[k], uv, capMat);
            }
        }
    };
    cap(ps, start, false);
    cap(pe, end, true);
}

void Mesh::sphere(V3 centre, float radius, int segments, int rings, const Material& m)
{
    // One vertex per pole and rings - 1 latitude rings between them; rings must be at least 2 for
    // ring[0] and ring[rings - 2] to exist.
    int top = vertex(centre + V3{0, radius, 0});
    int bottom = vertex(centre + V3{0, -radius, 0});
    std::vector<std::vector<int>> ring(rings - 1);
    for (int i = 1; i < rings; ++i) {
        // lat runs from 0 at the top pole towards π, so y = radius * cos(lat) falls towards
        // -radius; rings 4 gives latitudes of 45, 90 and 135 degrees.
        float lat = 3.14159265f * i / rings; // from the top
        for (int k = 0; k < segments; ++k) {
            float a = twoPi * k / segments;
            ring[i - 1].push_back(vertex(centre + V3{radius * std::sin(lat) * std::cos(a), radius * std::cos(lat),
                                                     radius * std::sin(lat) * std::sin(a)}));
        }
    }
    auto uvOf = [&](int i, int k, float out[2]) {
        out[0] = float(k) / segments;
        out[1] = float(i) / rings;
    };
    for (int k = 0; k < segments; ++k) {
        int k1 = (k + 1) % segments;
        float uv[3][2];
        uvOf(0, k, uv[0]);
        uvOf(1, k + 1, uv[1]); // u runs on to 1 at the seam
        uvOf(1, k, uv[2]);
        addFace(top, ring[0][k1], ring[0][k], uv, m);
        uvOf(rings, k, uv[0]);
        uvOf(rings - 1, k, uv[1]);
        uvOf(rings - 1, k + 1, uv[2]);
        addFace(bottom, ring[rings - 2][k], ring[rings - 2][k1], uv, m);
        for (int i = 0; i + 1 < rings - 1; ++i) {
            float q[4][2];
            uvOf(i + 1, k, q[0]);
            uvOf(i + 1, k + 1, q[1]);
            uvOf(i + 2, k + 1, q[2]);
            uvOf(i + 2, k, q[3]);
            const float t0[3][2] = {{q[0][0], q[0][1]}, {q[1][0], q[1][1]}, {q[2][0], q[2][1]}};
            const float t1[3][2] = {{q[0][0], q[0][1]}, {q[2][0], q[2][1]}, {q[3][0], q[3][1]}};
            addFace(ring[i][k], ring[i][k1], ring[i + 1][k1], t0, m);
            addFace(ring[i][k], ring[i + 1][k1], ring[i + 1][k], t1, m);
        }
    }
}

// Two square pyramids on a shared equator at ±halfWidth along x and z, eight triangles; triangle()
// gives each face its own vertices, so the edges stay sharp.
void Mesh::diamond(V3 c, float hw, float hh, const Material& m)
{
    V3 top = c + V3{0, hh, 0}, bottom = c + V3{0, -hh, 0};
    V3 e[4] = {c + V3{hw, 0, 0}, c + V3{0, 0, hw}, c + V3{-hw, 0, 0}, c + V3{0, 0, -hw}};
    for (int i = 0; i < 4; ++i) {
        V3 a = e[i], b = e[(i + 1) % 4];
        triangle(top, b, a, m);
        triangle(bottom, a, b, m);
    }
}

// Writes the vertex, face and texture counts; each vertex as x, z, y times 200; names ending in
// newlines; then per face a, b, c, three s, three t, colour, texture index (-1 for none) and 255.
// A vertex 0.5 cells up is written third as 100.
Bytes Mesh::encode() const
{
    ByteWriter out;
    out.int32(int32_t(vertices_.size()));
    out.int32(int32_t(faces_.size()));
    out.int32(int32_t(textures_.size()));
    for (const V3& v : vertices_) { // file order: right, forward, up
        out.float32(v.x * fileUnitsPerCell);
        out.float32(v.z * fileUnitsPerCell);
        out.float32(v.y * fileUnitsPerCell);
    }
    for (const std::string& name : textures_) {
        out.bytes(name.data(), name.size());
        out.bytes("\n", 1);
    }
    for (const Face& f : faces_) {
        out.int32(f.a);
        out.int32(f.b);
        out.int32(f.c);
        for (float s : f.s)
            out.float32(s);
        for (float t : f.t)
            out.float32(t);
        out.int32(f.colour);
        out.int32(f.texture);
        out.int32(255);
    }
    return out.data();
}

} // namespace vxm::assets
