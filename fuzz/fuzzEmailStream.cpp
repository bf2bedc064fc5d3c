// The e-mail game file as the fuzzer should see it: the unpacked stream. The
// target packs it itself, so mutations land on blocks, sizes and records
// rather than on compressed bytes that would only fail to unpack; a stream
// the checks accept is then loaded as a packed file, through the same path
// as the battle program.
//
// A whole stream is a million and a half bytes, nearly all of it the unit
// table and the grid, and an input that large costs the fuzzer itself (copy,
// hash, mutation) far more than the decoding. So an input may end its unit
// or grid block early: the target fills the rest with absent units and empty
// cells, as the game writes them, before decoding. Blocks of the full size,
// or longer, and streams whose blocks do not fit together reach the decoder
// as they are, so its own size checks are fuzzed too.
#include <allegro.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "battle/core/emailGame.h"
#include "battle/data/binaryIo.h"
#include "battle/state/battleState.h"

namespace {

std::string packedPath;

constexpr int32_t unitsBlock = 1, gridBlock = 3;
constexpr std::size_t unitsBlockSize = std::size_t(vxm::unitTableSize) * vxm::unitRecordSize;
constexpr std::size_t gridBlockSize = std::size_t(vxm::gridSize) * vxm::gridSize * vxm::cellRecordSize;

bool writePacked(const vxm::Bytes& stream)
{
    PACKFILE* f = pack_fopen(packedPath.c_str(), "wp");
    if (!f)
        return false;
    bool ok = pack_fwrite(stream.data(), long(stream.size()), f) == long(stream.size());
    return pack_fclose(f) == 0 && ok;
}

// A grid of empty cells (no terrain, no unit: slot and player -1, no smoke),
// as the stream stores it; a short grid block is filled from the same place
// of this one.
const vxm::Bytes& emptyGrid()
{
    static const vxm::Bytes grid = [] {
        const uint8_t cell[vxm::cellRecordSize] = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                   0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0};
        vxm::Bytes bytes(gridBlockSize);
        for (std::size_t at = 0; at < bytes.size(); at += sizeof cell)
            std::memcpy(&bytes[at], cell, sizeof cell);
        return bytes;
    }();
    return grid;
}

// The input with a short unit or grid block filled up to its full size;
// false (and `out` unused) when the input's blocks do not fit together or
// need no filling.
bool fillShortBlocks(const uint8_t* data, std::size_t size, vxm::Bytes& out)
{
    if (size < 4)
        return false;
    out.assign(data, data + 4);
    bool filled = false;
    for (std::size_t at = 4; at < size;) {
        if (size - at < 8)
            return false;
        const int32_t length = vxm::getInt32(data + at);
        const int32_t id = vxm::getInt32(data + at + 4);
        if (length < 0 || std::size_t(length) > size - at - 8)
            return false;
        const std::size_t full = id == unitsBlock ? unitsBlockSize : id == gridBlock ? gridBlockSize : 0;
        const std::size_t padded = std::size_t(length) < full ? full : std::size_t(length);
        const std::size_t head = out.size();
        out.resize(head + 8 + padded);
        vxm::putInt32(&out[head], int32_t(padded));
        std::memcpy(&out[head + 4], data + at + 4, 4 + std::size_t(length));
        if (padded > std::size_t(length)) {
            filled = true;
            uint8_t* rest = &out[head + 8 + std::size_t(length)];
            if (id == gridBlock)
                std::memcpy(rest, &emptyGrid()[std::size_t(length)], padded - std::size_t(length));
            else
                std::memset(rest, 0, padded - std::size_t(length));
        }
        at += 8 + std::size_t(length);
    }
    // The length field counts as given: a stream that lied about it still does.
    const int64_t said = vxm::getInt32(data);
    vxm::putInt32(out.data(), int32_t(said + int64_t(out.size()) - int64_t(size)));
    return filled;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    install_allegro(SYSTEM_NONE, &errno, nullptr);
    const char* dir = std::getenv("TMPDIR");
    packedPath = std::string(dir && *dir ? dir : "/tmp") + "/vxmFuzzEmail" + std::to_string(getpid()) + ".emg";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vxm::Bytes filled, accepted, again;
    const bool expanded = fillShortBlocks(data, size, filled);
    const uint8_t* stream = expanded ? filled.data() : data;
    const std::size_t length = expanded ? filled.size() : size;
    std::string error;
    if (!vxm::decodeBattle(stream, length, "fuzz.emg", error))
        return 0;
    vxm::encodeBattle(accepted);
    // Packing a whole battle costs a hundred times the checks, so one
    // accepted stream in 1024 (chosen by its content, so that a finding
    // reproduces) takes the whole way a received file takes.
    const size_t digest = std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(data), size));
    if (digest % 1024 == 0 && writePacked(vxm::Bytes(stream, stream + length))) {
        vxm::resetBattleState();
        if (vxm::loadEmailGame(packedPath, error) != vxm::EmailLoad::Loaded)
            __builtin_trap();
        vxm::encodeBattle(again);
        if (again != accepted)
            __builtin_trap();
    }
    // What was accepted must save and load again to the same state.
    if (!vxm::decodeBattle(accepted, "again.emg", error))
        __builtin_trap();
    vxm::encodeBattle(again);
    if (again != accepted)
        __builtin_trap();
    return 0;
}
