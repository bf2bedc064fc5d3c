// Mutates a valid stream: random bytes alone would never get past the length
// and block checks to the unit and cell cross-references.
#include <cstdint>
#include <cstring>
#include <string>

#include "battle/state/battleState.h"
#include "battle/core/emailGame.h"

namespace {
const vxm::Bytes& validStream()
{
    static const vxm::Bytes stream = [] {
        vxm::resetBattleState();
        vxm::lastPlayer = 1;
        vxm::mapWidth = vxm::mapHeight = 16;
        vxm::Unit& u = vxm::unitAt(1, 3);
        u.present = u.placed = true;
        u.hullType = 1;
        u.x = 4;
        u.y = 5;
        u.shellType[0] = u.shellType[1] = -1;
        vxm::grid[4][5].unitSlot = 3;
        vxm::grid[4][5].unitPlayer = 1;
        return vxm::encodeBattle();
    }();
    return stream;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input is a list of (offset, value) edits of the valid stream.
    vxm::Bytes stream = validStream();
    for (size_t i = 0; i + 5 <= size; i += 5) {
        uint32_t offset;
        std::memcpy(&offset, data + i, 4);
        stream[offset % stream.size()] = data[i + 4];
    }
    if (size % 5 == 1 && size > 0)
        stream.resize(stream.size() - data[size - 1]);
    std::string error;
    (void)vxm::decodeBattle(stream, "fuzz.emg", error);
    return 0;
}
