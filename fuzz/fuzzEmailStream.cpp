// The e-mail game file as the fuzzer should see it: the unpacked stream. The
// target packs it itself, so mutations land on blocks, sizes and records
// rather than on compressed bytes that would only fail to unpack; a stream
// the checks accept is then loaded as a packed file, through the same path
// as the battle program.
#include <allegro.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "battle/state/battleState.h"
#include "battle/core/emailGame.h"

namespace {

std::string packedPath;

bool writePacked(const uint8_t* data, size_t size)
{
    PACKFILE* f = pack_fopen(packedPath.c_str(), "wp");
    if (!f)
        return false;
    bool ok = pack_fwrite(data, long(size), f) == long(size);
    return pack_fclose(f) == 0 && ok;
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
    std::string error;
    if (!vxm::decodeBattle(vxm::Bytes(data, data + size), "fuzz.emg", error))
        return 0;
    const vxm::Bytes accepted = vxm::encodeBattle();
    // Packing a whole battle costs a hundred times the checks, so one
    // accepted stream in 64 (chosen by its content, so that a finding
    // reproduces) takes the whole way a received file takes.
    const size_t digest = std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(data), size));
    if (digest % 64 == 0 && writePacked(data, size)) {
        vxm::resetBattleState();
        if (vxm::loadEmailGame(packedPath, error) != vxm::EmailLoad::Loaded || vxm::encodeBattle() != accepted)
            __builtin_trap();
    }
    // What was accepted must save and load again to the same state.
    if (!vxm::decodeBattle(accepted, "again.emg", error) || vxm::encodeBattle() != accepted)
        __builtin_trap();
    return 0;
}
