/*
 * Decodes arbitrary bytes as a map under both short-map modes; any accepted map must encode to at
 * least eight bytes.
 */
#include <cstdint>
#include <string>

#include "battle/data/mapFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vxm::Bytes bytes(data, data + size);
    vxm::MapData map;
    std::string error;
    for (vxm::ShortMap mode : {vxm::ShortMap::KeepGrass, vxm::ShortMap::Refuse})
        if (vxm::decodeMap(bytes, "fuzz.vxt", mode, map, error) && vxm::encodeMap(map).size() < 8)
            __builtin_trap();
    return 0;
}
