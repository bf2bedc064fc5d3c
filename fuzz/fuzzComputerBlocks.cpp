// The computer's blocks of a game file: what each computer player saw of the
// enemy, where it has searched and its battle clock. A game file comes from
// another player, so every reader takes whatever bytes it holds.
#include <cstdint>

#include "battle/computer/computer.h"
#include "battle/computer/knowledge.h"
#include "battle/state/battleState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // The search block is checked against the loaded map's size: any size
    // the map files allow, chosen by the input.
    vxm::battle().mapWidth = 1 + data[1] % vxm::gridSize;
    vxm::battle().mapHeight = 1 + data[2] % vxm::gridSize;
    const vxm::Bytes block(data + 3, data + size);
    switch (data[0] % 3) {
    case 0:
        if (vxm::computer::decodeMemory(block))
            (void)vxm::computer::encodeMemory(0xff);
        break;
    case 1:
        if (vxm::computer::decodeSearch(block))
            (void)vxm::computer::encodeSearch(0xff);
        break;
    default:
        // Checked against whatever memory earlier inputs left behind.
        if (vxm::computer::decodeBattleClock(block))
            (void)vxm::computer::encodeBattleClock(0xff);
        break;
    }
    return 0;
}
