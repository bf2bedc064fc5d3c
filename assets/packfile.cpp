/*
 * Packs a byte buffer into an Allegro packed file by starting Allegro once without a display,
 * writing to a temporary file, and renaming it onto the target only after every step succeeds.
 */
#include "packfile.h"

#include <cerrno>
#include <cstdio>

#include <allegro.h>

namespace vxm::assets {

namespace {

// The result is computed on the first call and cached, so a failed start is never retried.
bool allegroReady()
{
    // Packfiles need Allegro's system driver, never a display.
    static const bool ready = install_allegro(SYSTEM_NONE, &errno, std::atexit) == 0;
    return ready;
}

} // namespace

bool writePackedFile(const std::string& path, const Bytes& content, std::string& error)
{
    if (!allegroReady()) {
        error = "cannot start Allegro to pack " + path;
        return false;
    }
    const std::string temporary = path + ".tmp";
    PACKFILE* f = pack_fopen(temporary.c_str(), "wp");
    if (!f) {
        error = "cannot create " + temporary;
        return false;
    }
    // An empty buffer skips the write and counts as zero bytes, which matches the expected size.
    long written = content.empty() ? 0 : pack_fwrite(content.data(), long(content.size()), f);
    bool failed = written != long(content.size()) || pack_ferror(f);
    if (pack_fclose(f) != 0)
        failed = true;
    // On any failure the temporary file is removed and the target path is left untouched.
    if (failed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace vxm::assets
