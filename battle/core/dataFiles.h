// Where the battle finds its data: the game directory first, then basevxm.
//
// Only the game-directory candidate is tested; the basevxm path is returned
// untested and the caller's open or load reports a missing file. With no game
// directory the first candidate is skipped (it would name the filesystem root).
#pragma once

#include <string_view>

#include "text.h"

struct PACKFILE;

namespace vxm {

inline constexpr const char* baseDirectory = "basevxm";

// subPath is relative to either directory, e.g. "maps/Skirmish.vxt".
Text lookupDataPath(std::string_view subPath);

// Opens the looked-up path as an Allegro packfile ("r", "rp", ...); null when
// it cannot be opened.
PACKFILE* openDataFile(std::string_view subPath, const char* mode);

} // namespace vxm
