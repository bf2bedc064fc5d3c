#include "dataFiles.h"

#include <allegro.h>

#include "battleState.h"

namespace vxm {

Text lookupDataPath(std::string_view subPath)
{
    if (!gameDir.empty()) {
        Text candidate = gameDir + "/" + subPath;
        if (exists(candidate.c_str()))
            return candidate;
    }
    return Text(baseDirectory) + "/" + subPath;
}

PACKFILE* openDataFile(std::string_view subPath, const char* mode)
{
    return pack_fopen(lookupDataPath(subPath).c_str(), mode);
}

} // namespace vxm
