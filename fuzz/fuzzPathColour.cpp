/*
 * Parses arbitrary text as a path colour; whatever the parser returns, every channel must lie
 * between 0 and 1.
 */
#include <cmath>
#include <cstdint>
#include <string_view>

#include "battle/presentation/assets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vxm::PathColour c = vxm::parsePathColour(std::string_view(reinterpret_cast<const char*>(data), size));
    for (float v : {c.red, c.green, c.blue})
        if (!(v >= 0.0f && v <= 1.0f)) // also false for NaN
            __builtin_trap();
    return 0;
}
