// vxm_assets: writes the whole basevxm tree and the sample armies.
//
// Usage: vxm_assets <run directory>
// Everything is computed from fixed seeds, so two runs write identical bytes.
#include <cstdio>
#include <filesystem>
#include <string>

#include "generator.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <run directory>\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!vxm::assets::generateAll(argv[1], error)) {
        std::fprintf(stderr, "vxm_assets: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
