// The computer's blocks of a game file: what each computer player saw of the
// enemy and where it has searched. A game file comes from another player, so
// both readers take whatever bytes it holds.
#include <cstdint>

#include "battle/computer/knowledge.h"
#include "battle/state/battleState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // The search block is checked against the loaded map's size: any size
    // the map files allow, chosen by the input.
    vxm::mapWidth = 1 + data[1] % vxm::gridSize;
    vxm::mapHeight = 1 + data[2] % vxm::gridSize;
    const vxm::Bytes block(data + 3, data + size);
    if (data[0] & 1) {
        if (vxm::computer::decodeSearch(block))
            (void)vxm::computer::encodeSearch(0xff);
    } else if (vxm::computer::decodeMemory(block)) {
        (void)vxm::computer::encodeMemory(0xff);
    }
    return 0;
}
