// Where the battle finds its data: the game directory first, then basevxm,
// then the data an installation laid out (share/vexmoor/basevxm), so that a
// player's own folder needs only what it changes.
//
// Only the game-directory candidate is tested; the basevxm path is returned
// untested and the caller's open or load reports a missing file. With no game
// directory the first candidate is skipped (it would name the filesystem root).
//
// Names are matched without regard to case when the exact spelling is not
// there: the catalogue itself names "Shell.3dm" and "shell.3dm", and players'
// own game directories come from systems where case never mattered.
#pragma once

#include <string_view>

#include "battle/state/text.h"

struct PACKFILE;

namespace vxm {

inline constexpr const char* baseDirectory = "basevxm";

// The installed basevxm, looked in last; empty (the default) for none.
void setInstalledBaseDirectory(std::string_view directory);

// subPath is relative to each directory, e.g. "maps/Skirmish.vxt"; the game
// directory is the bound battle's, or the one given.
Text lookupDataPath(std::string_view subPath);
Text lookupDataPath(std::string_view subPath, std::string_view gameDir);

// `directory` + "/" + `subPath` when that file exists; otherwise the same path
// with each component replaced by a directory entry that matches it without
// regard to case; empty when neither exists.
Text findFileIgnoringCase(std::string_view directory, std::string_view subPath);

// Opens the looked-up path as an Allegro packfile ("r", "rp", ...); null when
// it cannot be opened.
PACKFILE* openDataFile(std::string_view subPath, const char* mode);

} // namespace vxm
