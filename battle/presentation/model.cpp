#include "model.h"

#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "assets.h"
#include "battle/core/dataFiles.h"
#include "battle/core/log.h"
#include "battle/core/logicTick.h"
#include "battle/view/view.h"
#include "battle/presentation/windowOptions.h"
#include "scene.h"

namespace vxm {

float Vec3::length() const { return std::sqrt(x_ * x_ + y_ * y_ + z_ * z_); }

void Vec3::normalise()
{
    float len = length();
    if (len > 0.0f) {
        x_ /= len;
        y_ /= len;
        z_ /= len;
    }
}

Vec3 Vec3::cross(const Vec3& v) const
{
    return {y_ * v.z_ - z_ * v.y_, z_ * v.x_ - x_ * v.z_, x_ * v.y_ - y_ * v.x_};
}

Vec3 Vec3::transformed(const MATRIX_f& m) const
{
    float x, y, z;
    apply_matrix_f(&m, x_, y_, z_, &x, &y, &z);
    return {x, y, z};
}

namespace {

constexpr float fileUnitsPerCell = 200.0f;
constexpr std::size_t vertexRecordSize = 12;
constexpr std::size_t faceRecordSize = 48;
constexpr std::size_t maxNameLength = 255;
// The largest content the count limits allow; a file holding more is not
// read whole.
constexpr std::size_t maxContentSize = 12 + std::size_t(maxModelVertices) * vertexRecordSize +
                                       std::size_t(maxModelTextures) * (maxNameLength + 2) +
                                       std::size_t(maxModelFaces) * faceRecordSize;

std::string lowerCase(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One texture name line as the packfile line reader takes it: up to the line
// end, which is not part of the name ("\r\n" and "\n" both end a line).
bool readNameLine(const Bytes& content, std::size_t& pos, std::string& name)
{
    if (pos >= content.size())
        return false;
    std::size_t end = pos;
    while (end < content.size() && content[end] != '\n')
        ++end;
    name.assign(reinterpret_cast<const char*>(content.data()) + pos, end - pos);
    if (!name.empty() && name.back() == '\r')
        name.pop_back();
    pos = end < content.size() ? end + 1 : end;
    return true;
}

// 5-6-5 colour parts expanded to 0..255 the way Allegro's getr16 and kin do.
float red565(int32_t c) { return static_cast<float>(((c >> 11) & 0x1F) * 255 / 31) / 255.0f; }
float green565(int32_t c) { return static_cast<float>(((c >> 5) & 0x3F) * 255 / 63) / 255.0f; }
float blue565(int32_t c) { return static_cast<float>((c & 0x1F) * 255 / 31) / 255.0f; }

} // namespace

Model::~Model() { clear(); }

void Model::clear()
{
    for (unsigned& list : lists_) {
        if (list != 0)
            glDeleteLists(list, 1);
        list = 0;
    }
    for (std::vector<Segment>& segments : segments_)
        segments.clear();
    vertices.clear();
    faces.clear();
    vertexCount = 0;
    faceCount = 0;
}

bool Model::parse(const Bytes& content, const TextureResolver& resolve, std::string& error)
{
    clear();
    ByteReader header(content);
    int32_t nVertices = 0, nFaces = 0, nTextures = 0;
    if (!header.readInt32(nVertices) || !header.readInt32(nFaces) || !header.readInt32(nTextures)) {
        error = "the file ends inside the header";
        return false;
    }
    if (nVertices < 0 || nFaces < 0) {
        error = "negative vertex or face count (" + std::to_string(nVertices) + ", " + std::to_string(nFaces) + ")";
        return false;
    }
    if (nTextures < 0 || nTextures > maxModelTextures) {
        error = "texture count " + std::to_string(nTextures) + ", at most " + std::to_string(maxModelTextures) + " are allowed";
        return false;
    }
    std::size_t pos = 12;
    if (static_cast<std::size_t>(nVertices) > (content.size() - pos) / vertexRecordSize) {
        error = "vertex count " + std::to_string(nVertices) + " runs past the end of the file";
        return false;
    }
    if (nVertices > maxModelVertices) {
        error = "vertex count " + std::to_string(nVertices) + ", at most " + std::to_string(maxModelVertices) +
                " are allowed";
        return false;
    }
    std::vector<ModelVertex> vs(static_cast<std::size_t>(nVertices));
    for (std::size_t i = 0; i < vs.size(); ++i, pos += vertexRecordSize) {
        float x = getFloat(&content[pos]), y = getFloat(&content[pos + 4]), z = getFloat(&content[pos + 8]);
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
            error = "vertex " + std::to_string(i) + " is not a number";
            return false;
        }
        // The file's up axis is the world's y, its forward axis the world's z.
        vs[i].position.set(x / fileUnitsPerCell, z / fileUnitsPerCell, y / fileUnitsPerCell);
    }

    std::vector<std::string> names(static_cast<std::size_t>(nTextures));
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!readNameLine(content, pos, names[i])) {
            error = "the file ends before texture name " + std::to_string(i);
            return false;
        }
        if (names[i].size() > maxNameLength) {
            error = "texture name " + std::to_string(i) + " is longer than " + std::to_string(maxNameLength) + " characters";
            return false;
        }
    }

    if (static_cast<std::size_t>(nFaces) > (content.size() - pos) / faceRecordSize) {
        error = "face count " + std::to_string(nFaces) + " runs past the end of the file";
        return false;
    }
    if (nFaces > maxModelFaces) {
        error = "face count " + std::to_string(nFaces) + ", at most " + std::to_string(maxModelFaces) + " are allowed";
        return false;
    }
    std::vector<ModelFace> fs(static_cast<std::size_t>(nFaces));
    std::vector<int32_t> textureIndex(fs.size());
    for (std::size_t i = 0; i < fs.size(); ++i, pos += faceRecordSize) {
        const uint8_t* r = &content[pos];
        ModelFace& f = fs[i];
        f.a = getInt32(r);
        f.b = getInt32(r + 4);
        f.c = getInt32(r + 8);
        for (int k = 0; k < 3; ++k) {
            f.s[k] = getFloat(r + 12 + 4 * k);
            f.t[k] = getFloat(r + 24 + 4 * k);
        }
        int32_t colour = getInt32(r + 36);
        f.red = red565(colour);
        f.green = green565(colour);
        f.blue = blue565(colour);
        textureIndex[i] = getInt32(r + 40);
        f.alpha = static_cast<float>(getInt32(r + 44)) / 255.0f;
        for (int32_t corner : {f.a, f.b, f.c}) {
            if (corner < 0 || corner >= nVertices) {
                error = "face " + std::to_string(i) + " names vertex " + std::to_string(corner) + ", the model has " +
                        std::to_string(nVertices);
                return false;
            }
        }
        if (textureIndex[i] < -1 || textureIndex[i] >= nTextures) {
            error = "face " + std::to_string(i) + " names texture " + std::to_string(textureIndex[i]) + ", the model has " +
                    std::to_string(nTextures);
            return false;
        }
    }

    // Only now, with the whole file known to be sound, are textures made.
    std::vector<int32_t> textures(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        textures[i] = lowerCase(names[i]) == "camo.bmp" ? camoPlaceholder : resolve(names[i]);

    for (std::size_t i = 0; i < fs.size(); ++i) {
        ModelFace& f = fs[i];
        f.texture = textureIndex[i] == -1 ? noTexture : textures[static_cast<std::size_t>(textureIndex[i])];
        const Vec3& pa = vs[static_cast<std::size_t>(f.a)].position;
        const Vec3& pb = vs[static_cast<std::size_t>(f.b)].position;
        const Vec3& pc = vs[static_cast<std::size_t>(f.c)].position;
        Vec3 n = (pc - pa).cross(pb - pa);
        n.normalise(); // a face of no area adds nothing
        // Corners near the float limit overflow the cross product, and its NaN
        // would spread to every face lit from that corner: such a face, like
        // one of no area, adds nothing.
        if (!std::isfinite(n.x() + n.y() + n.z()))
            n = Vec3();
        for (int32_t corner : {f.a, f.b, f.c}) {
            ModelVertex& v = vs[static_cast<std::size_t>(corner)];
            v.useCount += 1;
            v.normal = v.normal + n;
        }
    }
    for (ModelVertex& v : vs) {
        if (v.useCount > 0) {
            float k = 1.0f / static_cast<float>(v.useCount);
            v.normal.set(v.normal.x() * k, v.normal.y() * k, v.normal.z() * k);
        }
        v.normal.normalise();
        if (v.normal.length() == 0.0f)
            v.normal.set(0.0f, 1.0f, 0.0f); // lit like the ground rather than black
    }

    vertices = std::move(vs);
    faces = std::move(fs);
    vertexCount = nVertices;
    faceCount = nFaces;
    return true;
}

void Model::load(const std::string& name)
{
    std::string path = "models/" + fileNamePart(name);
    PACKFILE* file = openDataFile(path, "rp");
    if (!file) {
        std::printf("File %s not found\n", name.c_str());
        std::fflush(stdout);
        logWrite("File " + name + " not found\n");
        std::exit(-1);
    }
    Bytes content;
    uint8_t chunk[65536];
    bool tooLong = false;
    for (;;) {
        long got = pack_fread(chunk, sizeof chunk, file);
        if (got <= 0)
            break;
        content.insert(content.end(), chunk, chunk + got);
        if (content.size() > maxContentSize) {
            tooLong = true;
            break;
        }
    }
    pack_fclose(file);
    std::string error = tooLong ? "the file is larger than any model can be" : "";
    if (tooLong || !parse(content, textureFromFile, error)) {
        std::printf("Model file %s is damaged: %s\n", name.c_str(), error.c_str());
        std::fflush(stdout);
        logWrite("Model file " + name + " is damaged: " + error + "\n");
        std::exit(-1);
    }
}

Vec3 Model::boundsMin() const
{
    Vec3 m(10000.0f, 10000.0f, 10000.0f);
    for (const ModelVertex& v : vertices)
        m.set(std::min(m.x(), v.position.x()), std::min(m.y(), v.position.y()), std::min(m.z(), v.position.z()));
    return m;
}

Vec3 Model::boundsMax() const
{
    Vec3 m(-10000.0f, -10000.0f, -10000.0f);
    for (const ModelVertex& v : vertices)
        m.set(std::max(m.x(), v.position.x()), std::max(m.y(), v.position.y()), std::max(m.z(), v.position.z()));
    return m;
}

namespace {

// The GL texture a face is drawn with (0: untextured) as the model is drawn
// with camouflage `which`, or without one for the scaled form.
int32_t faceTexture(const ModelFace& f, int which)
{
    constexpr int scaled = wreckCamo + 1;
    int32_t texture = f.texture;
    if (texture == camoPlaceholder)
        texture = which >= scaled ? 0 : static_cast<int32_t>(camoTextures[which]);
    return texture < 0 ? 0 : texture;
}

// Faces are grouped by texture, each group in file order: every change of
// texture or of texturing on and off costs a software rasteriser a new draw
// with its own copy of the state, and a model that alternates between wheels,
// hull and camouflage would pay for dozens of them. Only faces drawn over
// each other at the very same depth can tell the difference.
std::vector<int32_t> texturesInOrder(const std::vector<ModelFace>& faces, int which)
{
    std::vector<int32_t> order;
    for (const ModelFace& f : faces)
        if (std::find(order.begin(), order.end(), faceTexture(f, which)) == order.end())
            order.push_back(faceTexture(f, which));
    return order;
}

} // namespace

const std::vector<Model::Segment>& Model::segmentsFor(int camo)
{
    std::vector<Segment>& segments = segments_[camo];
    if (!segments.empty() || faces.empty())
        return segments;
    for (int32_t texture : texturesInOrder(faces, camo)) {
        Segment segment{texture, {}};
        for (const ModelFace& f : faces) {
            if (faceTexture(f, camo) != texture)
                continue;
            const int32_t corners[3] = {f.c, f.b, f.a};
            const int index[3] = {2, 1, 0};
            for (int k = 0; k < 3; ++k) {
                const ModelVertex& v = vertices[static_cast<std::size_t>(corners[k])];
                segment.corners.insert(segment.corners.end(),
                                       {f.s[index[k]], f.t[index[k]], v.normal.x(), v.normal.y(), v.normal.z(),
                                        v.position.x(), v.position.y(), v.position.z()});
            }
        }
        segments.push_back(std::move(segment));
    }
    return segments;
}

// One face's corners, wound the way the model file lists them backwards.
void Model::emitTriangle(const ModelFace& f) const
{
    const int32_t corners[3] = {f.c, f.b, f.a};
    const int index[3] = {2, 1, 0};
    for (int k = 0; k < 3; ++k) {
        const ModelVertex& v = vertices[static_cast<std::size_t>(corners[k])];
        glNormal3f(v.normal.x(), v.normal.y(), v.normal.z());
        glTexCoord2f(f.s[index[k]], f.t[index[k]]);
        glVertex3f(v.position.x(), v.position.y(), v.position.z());
    }
}

void Model::emitFaces(int which) const
{
    if (which == shadowList) {
        glBegin(GL_TRIANGLES);
        glColor4f(0.0f, 0.0f, 0.0f, 0.5f);
        for (const ModelFace& f : faces) {
            for (int32_t corner : {f.c, f.b, f.a}) {
                const Vec3& p = vertices[static_cast<std::size_t>(corner)].position;
                glVertex3f(p.x(), 0.0f, p.z());
            }
        }
        glEnd();
        return;
    }
    const auto textureOf = [which](const ModelFace& f) { return faceTexture(f, which); };
    std::vector<const ModelFace*> sorted;
    sorted.reserve(faces.size());
    for (int32_t texture : texturesInOrder(faces, which))
        for (const ModelFace& f : faces)
            if (textureOf(f) == texture)
                sorted.push_back(&f);

    int64_t bound = INT64_MIN;
    bool open = false;
    for (const ModelFace* face : sorted) {
        const ModelFace& f = *face;
        const int32_t texture = textureOf(f);
        if (texture != bound) {
            if (open)
                glEnd();
            // Texturing off rather than a bound name without an image, whose
            // look drivers do not agree on.
            if (texture == 0) {
                glDisable(GL_TEXTURE_2D);
            } else {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
            }
            bound = texture;
            glBegin(GL_TRIANGLES);
            open = true;
        }
        emitTriangle(f);
    }
    if (open)
        glEnd();
    glEnable(GL_TEXTURE_2D);
}

void Model::emitFacesLiteral(int which) const
{
    if (which == shadowList) {
        for (const ModelFace& f : faces) {
            glBegin(GL_TRIANGLES);
            for (int32_t corner : {f.c, f.b, f.a}) {
                const Vec3& p = vertices[static_cast<std::size_t>(corner)].position;
                glColor4f(0.0f, 0.0f, 0.0f, 0.5f);
                glVertex3f(p.x(), 0.0f, p.z());
            }
            glEnd();
        }
        return;
    }
    for (const ModelFace& f : faces) {
        int32_t texture = f.texture;
        if (texture == camoPlaceholder)
            texture = which == scaledList ? 0 : static_cast<int32_t>(camoTextures[which]);
        if (texture <= 0) {
            glDisable(GL_TEXTURE_2D);
        } else {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        }
        glBegin(GL_TRIANGLES);
        emitTriangle(f);
        glEnd();
    }
    glEnable(GL_TEXTURE_2D);
}

void Model::callFaces(int which)
{
    if (windowOptions().literalDraw) {
        emitFacesLiteral(which);
        return;
    }
    if (lists_[which] == 0) {
        GLuint list = glGenLists(1);
        if (list == 0) {
            emitFaces(which);
            return;
        }
        glNewList(list, GL_COMPILE);
        emitFaces(which);
        glEndList();
        lists_[which] = list;
    }
    glCallList(lists_[which]);
}

namespace {

// Model-view from scratch: at (x, y, z), turned by yaw, then pitch, then roll.
void placeModel(float x, float y, float z, float pitch, float yaw, float roll)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(x, y, z);
    glRotatef(yaw, 0.0f, 1.0f, 0.0f);
    glRotatef(pitch, 1.0f, 0.0f, 0.0f);
    glRotatef(roll, 0.0f, 0.0f, 1.0f);
}

} // namespace

namespace {

struct NotedDraw {
    Model* model;
    int camo;
    float x, y, z, pitch, yaw, roll, forward;
    bool operator==(const NotedDraw&) const = default;
};
std::vector<NotedDraw> notedDraws;
bool batchOpen = false;

} // namespace

void beginModelBatch()
{
    notedDraws.clear();
    batchOpen = true;
}

namespace {

// A column-major 4 x 4 matrix, built by the same steps as the GL calls of
// a single draw, so that the faces land where that draw would put them.
struct Placement {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    void multiply(const float (&r)[16])
    {
        float out[16];
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row)
                out[c * 4 + row] = m[row] * r[c * 4] + m[4 + row] * r[c * 4 + 1] + m[8 + row] * r[c * 4 + 2] +
                                   m[12 + row] * r[c * 4 + 3];
        std::copy(out, out + 16, m);
    }
    void translate(float x, float y, float z)
    {
        const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
        multiply(t);
    }
    // About one of the axes, angle in degrees.
    void rotate(float degrees, int axis)
    {
        const float a = static_cast<float>(degrees * 3.14159265358979323846 / 180.0);
        const float s = std::sin(a), c = std::cos(a);
        float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const int i = (axis + 1) % 3, j = (axis + 2) % 3;
        r[i * 4 + i] = c;
        r[i * 4 + j] = s;
        r[j * 4 + i] = -s;
        r[j * 4 + j] = c;
        multiply(r);
    }
};

std::vector<float> batchCorners;

void appendPlaced(const std::vector<float>& corners, const Placement& p)
{
    const float* m = p.m;
    for (std::size_t k = 0; k < corners.size(); k += 8) {
        const float* c = &corners[k];
        const float nx = c[2], ny = c[3], nz = c[4], x = c[5], y = c[6], z = c[7];
        batchCorners.insert(batchCorners.end(),
                            {c[0], c[1], m[0] * nx + m[4] * ny + m[8] * nz, m[1] * nx + m[5] * ny + m[9] * nz,
                             m[2] * nx + m[6] * ny + m[10] * nz, m[0] * x + m[4] * y + m[8] * z + m[12],
                             m[1] * x + m[5] * y + m[9] * z + m[13], m[2] * x + m[6] * y + m[10] * z + m[14]});
    }
}

// How far any point of a model reaches from its origin.
float reachOf(const Model& model)
{
    float reach = 0.0f;
    for (const ModelVertex& v : model.vertices)
        reach = std::max(reach, v.position.length());
    return reach;
}

// The draws of a batch fall into blocks of ground, each compiled into one
// display list per texture and kept until a draw of that block changes.
// Units stand still between logic ticks, and mostly for whole turns, so most
// frames call the same lists again without sending a single vertex; and a
// block wholly outside the view is not called at all, which spares the
// rasteriser the lighting and setup of its triangles: with a crowd of tanks
// that, not the pixels, is most of what the units cost.
constexpr float blockSide = 8.0f;

struct KeptBlock {
    std::vector<NotedDraw> draws;
    std::vector<std::pair<int32_t, GLuint>> lists; // texture, list
    float low[3] = {}, high[3] = {};               // a box round every face
    bool used = false;                             // in this frame's batch
    void release()
    {
        for (const auto& entry : lists)
            glDeleteLists(entry.second, 1);
        lists.clear();
        draws.clear();
    }
};
std::map<std::pair<int, int>, KeptBlock> keptBlocks;

std::pair<int, int> blockOf(const NotedDraw& d)
{
    return {static_cast<int>(std::floor(d.x / blockSide)), static_cast<int>(std::floor(d.z / blockSide))};
}

void compileBlock(KeptBlock& block, const std::vector<NotedDraw>& draws)
{
    block.release();
    std::vector<int32_t> textures;
    std::vector<Placement> placements;
    placements.reserve(draws.size());
    for (int k = 0; k < 3; ++k) {
        block.low[k] = INFINITY;
        block.high[k] = -INFINITY;
    }
    for (const NotedDraw& d : draws) {
        for (const Model::Segment& segment : d.model->segmentsFor(d.camo))
            if (std::find(textures.begin(), textures.end(), segment.texture) == textures.end())
                textures.push_back(segment.texture);
        Placement p;
        p.translate(d.x, d.y, d.z);
        p.rotate(d.yaw, 1);
        p.rotate(d.pitch, 0);
        p.rotate(d.roll, 2);
        p.translate(0.0f, 0.0f, d.forward);
        placements.push_back(p);
        // Turned any way and moved along its step, no face leaves this box.
        const float reach = reachOf(*d.model) + std::fabs(d.forward);
        const float centre[3] = {d.x, d.y, d.z};
        for (int k = 0; k < 3; ++k) {
            block.low[k] = std::min(block.low[k], centre[k] - reach);
            block.high[k] = std::max(block.high[k], centre[k] + reach);
        }
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    for (int32_t texture : textures) {
        batchCorners.clear();
        for (std::size_t i = 0; i < draws.size(); ++i)
            for (const Model::Segment& segment : draws[i].model->segmentsFor(draws[i].camo))
                if (segment.texture == texture)
                    appendPlaced(segment.corners, placements[i]);
        const GLuint list = glGenLists(1);
        if (list == 0)
            break;
        glNewList(list, GL_COMPILE);
        glInterleavedArrays(GL_T2F_N3F_V3F, 0, batchCorners.data());
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batchCorners.size() / 8));
        glEndList();
        block.lists.emplace_back(texture, list);
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    block.draws = draws;
}

// Faces at the very same depth (a panel laid level on a roof) show the one
// drawn last, so every block draws its textures in one order for the whole
// batch, the order they first turn up in, as one batch of all units did.
std::vector<int32_t> batchTextureOrder(const std::vector<NotedDraw>& draws)
{
    std::vector<int32_t> order;
    for (const NotedDraw& d : draws)
        for (const Model::Segment& segment : d.model->segmentsFor(d.camo))
            if (std::find(order.begin(), order.end(), segment.texture) == order.end())
                order.push_back(segment.texture);
    return order;
}

} // namespace

void endModelBatch()
{
    batchOpen = false;
    if (notedDraws.empty())
        return;
    allegro_gl_begin();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    std::map<std::pair<int, int>, std::vector<NotedDraw>> byBlock;
    for (const NotedDraw& d : notedDraws)
        byBlock[blockOf(d)].push_back(d);
    for (auto& [key, block] : keptBlocks)
        block.used = false;
    glEnable(GL_DEPTH_TEST);
    const std::vector<int32_t> textureOrder = batchTextureOrder(notedDraws);
    // Nearest first, so that what a near unit hides of a farther one fails
    // the depth test before it is textured.
    std::vector<std::pair<float, std::pair<int, int>>> order;
    for (const auto& [key, draws] : byBlock) {
        const float dx = (static_cast<float>(key.first) + 0.5f) * blockSide - windowView().camera.x;
        const float dz = (static_cast<float>(key.second) + 0.5f) * blockSide - windowView().camera.z;
        order.push_back({dx * dx + dz * dz, key});
    }
    std::sort(order.begin(), order.end());
    for (const auto& [distance, key] : order) {
        const std::vector<NotedDraw>& draws = byBlock[key];
        KeptBlock& block = keptBlocks[key];
        block.used = true;
        if (draws != block.draws)
            compileBlock(block, draws);
        if (boxOutsideView(block.low, block.high))
            continue;
        for (int32_t texture : textureOrder) {
            const auto entry = std::find_if(block.lists.begin(), block.lists.end(),
                                            [texture](const auto& kept) { return kept.first == texture; });
            if (entry == block.lists.end())
                continue;
            const GLuint list = entry->second;
            // Texturing off rather than a bound name without an image, whose
            // look drivers do not agree on.
            if (texture == 0) {
                glDisable(GL_TEXTURE_2D);
            } else {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
            }
            glCallList(list);
        }
    }
    for (auto it = keptBlocks.begin(); it != keptBlocks.end();) {
        if (it->second.used) {
            ++it;
        } else {
            it->second.release();
            it = keptBlocks.erase(it);
        }
    }
    glEnable(GL_TEXTURE_2D);
    allegro_gl_end();
    notedDraws.clear();
}

void forgetModelBatch()
{
    for (auto& [key, block] : keptBlocks)
        block.release();
    keptBlocks.clear();
}

void Model::draw(float x, float y, float z, float pitch, float yaw, float roll, float forward, int camo)
{
    if (camo < 0 || camo > wreckCamo)
        camo = wreckCamo;
    if (windowOptions().literalDraw) {
        allegro_gl_begin();
        placeModel(x, y, z, pitch, yaw, roll);
        glTranslatef(0.0f, 0.0f, forward);
        glEnable(GL_DEPTH_TEST);
        emitFacesLiteral(camo);
        allegro_gl_end();
        return;
    }
    if (batchOpen) {
        notedDraws.push_back({this, camo, x, y, z, pitch, yaw, roll, forward});
        return;
    }
    beginModelBatch();
    notedDraws.push_back({this, camo, x, y, z, pitch, yaw, roll, forward});
    endModelBatch();
}

void Model::drawScaled(float x, float y, float z, float pitch, float yaw, float roll, float scale)
{
    allegro_gl_begin();
    placeModel(x, y, z, pitch, yaw, roll);
    glScalef(scale, scale, scale);
    glEnable(GL_DEPTH_TEST);
    // Scaling would shorten the normals and darken the burst.
    glEnable(GL_NORMALIZE);
    callFaces(scaledList);
    glDisable(GL_NORMALIZE);
    allegro_gl_end();
}

void Model::drawShadow(float x, float z, float yaw, float forward)
{
    allegro_gl_begin();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(x, 0.001f, z);
    glRotatef(yaw, 0.0f, 1.0f, 0.0f);
    glTranslatef(0.0f, 0.0f, forward);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    callFaces(shadowList);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glColor3f(1.0f, 1.0f, 1.0f);
    allegro_gl_end();
}

namespace {
// Never destroyed by the runtime: the display lists must be deleted while the
// GL context still exists, which only releaseModels() can promise.
std::map<std::string, std::unique_ptr<Model>>& loadedModels()
{
    static auto* loaded = new std::map<std::string, std::unique_ptr<Model>>;
    return *loaded;
}
} // namespace

Model* loadModel(const std::string& name)
{
    auto& loaded = loadedModels();
    std::string key = lowerCase(fileNamePart(name));
    auto it = loaded.find(key);
    if (it != loaded.end())
        return it->second.get();
    auto model = std::make_unique<Model>();
    model->load(name);
    Model* result = model.get();
    loaded.emplace(key, std::move(model));
    return result;
}

void releaseModels()
{
    forgetModelBatch();
    loadedModels().clear();
}

} // namespace vxm
