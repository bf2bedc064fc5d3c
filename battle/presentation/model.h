// Models: the triangle meshes of hulls, turrets, shells and the contact
// marker, read from the packed ".3dm" files of the models directory.
//
// A file stores the artist's axes (x right, y forward, z up, 200 units to a
// cell); the loader turns them into world orientation (x right, y up, z
// forward, one unit to a cell) so that drawing needs no further swap. Model
// files can come from a player's game directory, so the parser checks every
// count and index before it builds anything: a damaged file is refused with a
// sentence that names the field, never half-loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "battle/data/binaryIo.h"

struct MATRIX_f; // Allegro's float 3D matrix

namespace vxm {

class Vec3 {
public:
    Vec3() = default;
    Vec3(float x, float y, float z) : x_(x), y_(y), z_(z) {}

    void set(float x, float y, float z) { x_ = x; y_ = y; z_ = z; }
    float x() const { return x_; }
    float y() const { return y_; }
    float z() const { return z_; }

    float length() const;
    // A zero vector stays zero rather than turning into NaNs.
    void normalise();
    Vec3 cross(const Vec3& v) const;
    // Rotation and translation of the matrix, as Allegro applies it.
    Vec3 transformed(const MATRIX_f& m) const;

    Vec3 operator+(const Vec3& v) const { return {x_ + v.x_, y_ + v.y_, z_ + v.z_}; }
    Vec3 operator-(const Vec3& v) const { return {x_ - v.x_, y_ - v.y_, z_ - v.z_}; }

private:
    float x_ = 0.0f, y_ = 0.0f, z_ = 0.0f;
};

// Faces whose texture line reads "camo.bmp" take the owner's camouflage.
inline constexpr int32_t camoPlaceholder = -2;
inline constexpr int32_t noTexture = -1;
inline constexpr int maxModelTextures = 64;
// A file from a game directory could claim millions of triangles and have
// the battle allocate and draw them all; the largest model shipped has a few
// hundred, so these leave room for far finer work and still bound the memory.
inline constexpr int32_t maxModelVertices = 65536;
inline constexpr int32_t maxModelFaces = 65536;
// Camouflage index of a destroyed unit; 0..7 are the players'.
inline constexpr int wreckCamo = 8;

struct ModelVertex {
    Vec3 position;
    Vec3 normal;
    int32_t useCount = 0;
};

struct ModelFace {
    int32_t a = 0, b = 0, c = 0;
    float s[3] = {};
    float t[3] = {};
    float red = 0, green = 0, blue = 0, alpha = 0;
    int32_t texture = noTexture; // a GL texture name, noTexture or camoPlaceholder
};

// Turns a texture line of a model file into a GL texture name.
using TextureResolver = std::function<int32_t(const std::string& fileName)>;

class Model {
public:
    Model() = default;
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Fills an empty model from "models/" + the file-name part of name. A
    // missing file prints "File %s not found\n" and ends the program with -1,
    // a damaged one says what is wrong and ends it the same way: the battle
    // cannot be shown without its models.
    void load(const std::string& name);

    // The unpacked content of a model file. False with a sentence in error
    // (and the model left empty) when the content is damaged.
    bool parse(const Bytes& content, const TextureResolver& resolve, std::string& error);

    void draw(float x, float y, float z, float pitch, float yaw, float roll, float forward, int camo);
    void drawShadow(float x, float z, float yaw, float forward);
    void drawScaled(float x, float y, float z, float pitch, float yaw, float roll, float scale);

    // Smallest and largest coordinate on each axis; an empty model gives
    // min 10000 and max -10000.
    Vec3 boundsMin() const;
    Vec3 boundsMax() const;

    std::vector<ModelVertex> vertices;
    std::vector<ModelFace> faces;
    int32_t vertexCount = 0;
    int32_t faceCount = 0;

    // The faces of one texture as the model is drawn with a camouflage, the
    // groups in the order the textures first turn up; texture 0 means
    // untextured faces. Corners as s, t, normal, position, three a face.
    struct Segment {
        int32_t texture;
        std::vector<float> corners;
    };
    const std::vector<Segment>& segmentsFor(int camo);

private:
    void clear();
    std::vector<Segment> segments_[wreckCamo + 1];
    // Display lists, built on first use: one per camouflage, one for the
    // scaled form (no camouflage) and one for the flat shadow.
    enum { scaledList = 9, shadowList = 10, listCount = 11 };
    unsigned lists_[listCount] = {};
    void callFaces(int which);
    void emitFaces(int which) const;
    // Every triangle on its own with its own texture choice, as the faces
    // are listed: the reference the faster lists are measured against.
    void emitFacesLiteral(int which) const;
    void emitTriangle(const ModelFace& f) const;
};

// While a batch is open, Model::draw only notes what to draw; closing the
// batch draws everything noted texture by texture, each model's faces
// carried to its place in the world beforehand. A frame of units is then a
// handful of draws instead of several per model: a software rasteriser pays
// for every draw and every change of state far more than for the triangles.
// Without an open batch (and on the literal path) a model is drawn at once.
void beginModelBatch();
void endModelBatch();
// Drops the compiled lists of the last batch; before the GL context goes.
void forgetModelBatch();

// Models shared by file name, so that hulls drawing the same file share one.
Model* loadModel(const std::string& name);
// Frees every loaded model and its display lists; at shutdown, while the GL
// context is still there. Catalogue pointers to them are dangling afterwards.
void releaseModels();

} // namespace vxm
