// Model files may come from a player's game directory. What the parser
// accepts must be safe to draw: every face names existing vertices and a
// texture the resolver gave out, and every number is finite.
#include <cmath>
#include <cstdint>
#include <string>

#include "battle/presentation/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vxm::Bytes content(data, data + size);
    vxm::Model model;
    std::string error;
    int resolved = 0;
    auto resolve = [&resolved](const std::string&) { return 100 + resolved++; };
    if (!model.parse(content, resolve, error))
        return 0;
    if (model.vertexCount != int32_t(model.vertices.size()) || model.faceCount != int32_t(model.faces.size()))
        __builtin_trap();
    for (const vxm::ModelFace& f : model.faces) {
        for (int32_t corner : {f.a, f.b, f.c})
            if (corner < 0 || corner >= model.vertexCount)
                __builtin_trap();
        const bool known = f.texture == vxm::noTexture || f.texture == vxm::camoPlaceholder ||
                           (f.texture >= 100 && f.texture < 100 + resolved);
        if (!known)
            __builtin_trap();
    }
    for (const vxm::ModelVertex& v : model.vertices)
        if (!std::isfinite(v.position.x() + v.position.y() + v.position.z()) ||
            !std::isfinite(v.normal.x() + v.normal.y() + v.normal.z()))
            __builtin_trap();
    return 0;
}
