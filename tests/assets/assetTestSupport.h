// Where the asset tests find the generated tree, and a reader of the model
// layout written from the file format alone (it shares nothing with the
// generator, so a fault in one is not mirrored by the other).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vxm::assettest {

// The run directory the build wrote (basevxm/ and the sample armies).
std::string runDir();
std::string basePath(const std::string& sub); // runDir() + "/basevxm/" + sub

struct ModelFile {
    struct Face {
        int32_t a, b, c;
        float s[3], t[3];
        int32_t colour, texture, alpha;
    };
    std::vector<std::array<float, 3>> positions; // model space: x right, y up, z forward, cells
    std::vector<std::string> textures;
    std::vector<Face> faces;
};

// Reads a packed model file ("rp"); false with a reason when any count,
// line or record is missing or anything follows the last face.
bool readModelFile(const std::string& path, ModelFile& out, std::string& error);

} // namespace vxm::assettest
