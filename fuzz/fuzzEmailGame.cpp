// Mutates a valid stream: random bytes alone would never get past the length
// and block checks to the unit and cell cross-references.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "battle/state/battleState.h"
#include "battle/core/emailGame.h"

namespace {
const vxm::Bytes& validStream()
{
    static const vxm::Bytes stream = [] {
        vxm::resetBattleState();
        vxm::battle().lastPlayer = 1;
        vxm::battle().mapWidth = vxm::battle().mapHeight = 16;
        vxm::Unit& u = vxm::unitAt(1, 3);
        u.present = u.placed = true;
        u.hullType = 1;
        u.x = 4;
        u.y = 5;
        u.shellType[0] = u.shellType[1] = -1;
        vxm::battle().grid[4][5].unitSlot = 3;
        vxm::battle().grid[4][5].unitPlayer = 1;
        return vxm::encodeBattle();
    }();
    return stream;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input is a list of (offset, value) edits of the valid stream. They
    // are made in place and undone afterwards: copying a million and a half
    // bytes for each input would cost more than the decoding under test.
    static vxm::Bytes stream = validStream();
    struct Undo {
        std::size_t at;
        uint8_t was;
    };
    static std::vector<Undo> undo;
    undo.clear();
    for (size_t i = 0; i + 5 <= size; i += 5) {
        uint32_t offset;
        std::memcpy(&offset, data + i, 4);
        const std::size_t at = offset % stream.size();
        undo.push_back({at, stream[at]});
        stream[at] = data[i + 4];
    }
    // A shortened stream is decoded from the front of the same bytes.
    std::size_t length = stream.size();
    if (size % 5 == 1 && size > 0)
        length -= data[size - 1];
    std::string error;
    (void)vxm::decodeBattle(stream.data(), length, "fuzz.emg", error);
    for (auto u = undo.rbegin(); u != undo.rend(); ++u)
        stream[u->at] = u->was;
    return 0;
}
