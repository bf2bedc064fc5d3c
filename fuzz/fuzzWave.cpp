// The sound check stands before Allegro's WAVE loader, which trusts the
// chunk lengths a file states: what the check passes is loaded for real.
#include <allegro.h>

#include <cstdint>
#include <string>

#include "battle/presentation/assets.h"
#include "memoryFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    install_allegro(SYSTEM_NONE, &errno, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string why;
    if (!vxm::plausibleWave(data, size, why))
        return 0;
    vxm::fuzz::MemoryFile file{data, static_cast<long>(size)};
    PACKFILE* f = pack_fopen_vtable(&vxm::fuzz::memoryVtable, &file);
    if (!f)
        return 0;
    SAMPLE* sample = load_wav_pf(f);
    pack_fclose(f);
    if (sample) {
        // A sample can never hold more sound than its file held bytes.
        const uint64_t bytes = uint64_t(sample->len) * (sample->bits / 8) * (sample->stereo ? 2 : 1);
        if (bytes > size)
            __builtin_trap();
        destroy_sample(sample);
    }
    return 0;
}
