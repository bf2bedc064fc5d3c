/*
 * Locates the generated asset tree from a path fixed at build time, and parses model files without
 * sharing code with whatever writes them. readModelFile pulls the whole packed file into memory
 * through Allegro's packfile reader, then walks the bytes with a Cursor that reads little-endian
 * 32-bit integers and floats and newline-ended lines. The layout is three counts, then the
 * vertices, the texture names and the faces, and nothing may follow the last face.
 */
#include "assetTestSupport.h"

#include <cstring>

#include <allegro.h>

namespace vxm::assettest {

std::string runDir() { return VXM_TEST_RUN_DIR; }
std::string basePath(const std::string& sub) { return runDir() + "/basevxm/" + sub; }

namespace {

// Forward-only reader over a byte vector held by reference, so the vector must outlive it; each
// read reports running out of bytes by returning false.
class Cursor {
public:
    explicit Cursor(const std::vector<uint8_t>& d) : d_(d) {}
    bool i32(int32_t& v)
    {
        if (d_.size() - p_ < 4)
            return false;
        // Assembled byte by byte so the file reads as little-endian whatever the host order;
        // memcpy then takes the same bits as a signed value.
        uint32_t u = uint32_t(d_[p_]) | uint32_t(d_[p_ + 1]) << 8 | uint32_t(d_[p_ + 2]) << 16 | uint32_t(d_[p_ + 3]) << 24;
        std::memcpy(&v, &u, 4);
        p_ += 4;
        return true;
    }
    bool f32(float& v)
    {
        int32_t i;
        if (!i32(i))
            return false;
        std::memcpy(&v, &i, 4);
        return true;
    }
    bool line(std::string& s)
    {
        s.clear();
        while (p_ < d_.size()) {
            char c = char(d_[p_++]);
            // A line longer than 255 characters fails, and so does a last line with no newline.
            if (c == '\n')
                return s.size() <= 255;
            s += c;
        }
        return false;
    }
    bool atEnd() const { return p_ == d_.size(); }

private:
    const std::vector<uint8_t>& d_;
    std::size_t p_ = 0;
};

} // namespace

bool readModelFile(const std::string& path, ModelFile& out, std::string& error)
{
    PACKFILE* f = pack_fopen(path.c_str(), "rp");
    if (!f) {
        error = path + ": cannot open as a packed file";
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    long n;
    while ((n = pack_fread(buffer, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    pack_fclose(f);

    Cursor in(bytes);
    int32_t vertexCount, faceCount, textureCount;
    if (!in.i32(vertexCount) || !in.i32(faceCount) || !in.i32(textureCount)) {
        error = path + ": no counts";
        return false;
    }
    if (vertexCount < 0 || faceCount < 0 || textureCount < 0 || textureCount > 64 || vertexCount > 100000 ||
        faceCount > 100000) {
        error = path + ": counts out of range";
        return false;
    }
    // Cleared only after the counts pass, so a later failure leaves out partly filled.
    out = {};
    for (int i = 0; i < vertexCount; ++i) {
        float x, forward, up;
        if (!in.f32(x) || !in.f32(forward) || !in.f32(up)) {
            error = path + ": vertex " + std::to_string(i) + " missing";
            return false;
        }
        // The file stores x, forward, up while model space is x, up, forward, so the last two swap
        // and each is divided by 200: a file vertex (0, 200, 0) becomes (0, 0, 1).
        out.positions.push_back({x / 200.0f, up / 200.0f, forward / 200.0f});
    }
    for (int i = 0; i < textureCount; ++i) {
        std::string name;
        if (!in.line(name) || name.empty()) {
            error = path + ": texture line " + std::to_string(i) + " missing";
            return false;
        }
        out.textures.push_back(name);
    }
    for (int i = 0; i < faceCount; ++i) {
        ModelFile::Face f;
        bool ok = in.i32(f.a) && in.i32(f.b) && in.i32(f.c);
        for (float& s : f.s)
            ok = ok && in.f32(s);
        for (float& t : f.t)
            ok = ok && in.f32(t);
        ok = ok && in.i32(f.colour) && in.i32(f.texture) && in.i32(f.alpha);
        if (!ok) {
            error = path + ": face " + std::to_string(i) + " missing";
            return false;
        }
        out.faces.push_back(f);
    }
    if (!in.atEnd()) {
        error = path + ": bytes after the last face";
        return false;
    }
    return true;
}

} // namespace vxm::assettest
