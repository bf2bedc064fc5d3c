// The bitmap check stands between a player's game directory and Allegro's BMP
// loader, which trusts the sizes a file states. Whatever the check passes is
// handed to that loader, so a file that slips through crashes here.
#include <allegro.h>

#include <cstdint>
#include <string>

#include "battle/presentation/assets.h"
#include "memoryFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    install_allegro(SYSTEM_NONE, &errno, nullptr);
    set_color_conversion(COLORCONV_NONE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string why;
    if (!vxm::plausibleBitmap(data, size, size, why))
        return 0;
    vxm::fuzz::MemoryFile file{data, static_cast<long>(size)};
    PACKFILE* f = pack_fopen_vtable(&vxm::fuzz::memoryVtable, &file);
    if (!f)
        return 0;
    PALETTE palette;
    BITMAP* bitmap = load_bmp_pf(f, palette);
    pack_fclose(f);
    if (bitmap) {
        if (bitmap->w > 4096 || bitmap->h > 4096)
            __builtin_trap(); // the check promised at most 4096 a side
        destroy_bitmap(bitmap);
    }
    return 0;
}
