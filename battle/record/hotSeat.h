// Hot-seat saves: a game file holding the battle as the current turn began,
// the extra blocks every part of the program adds to a game file, and a mark
// that says it is a hot-seat game and names the map it is fought on.
//
// F2 writes a new file in saves/ named after the map and the time; every
// hand-over rewrites saves/autosave.emg, so that a crash loses at most the
// turn in progress. -load continues either as hot-seat play.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace vxm {

inline const std::string savesFolder = "saves";
inline const std::string autosavePath = "saves/autosave.emg";

// The map saves are named after and marked with: from -map, or from the
// mark of the save that was loaded.
void setHotSeatMapName(std::string_view mapFile);
const std::string& hotSeatMapName();

// "<folder>/<map>-<yyyy>-<mm>-<dd>-<hhmmss>.emg" in local time; "-2", "-3"
// and so on are added while the name is taken.
std::string saveFileName(const std::string& folder, std::string_view mapFile, std::time_t when);

// Writes the turn start, the registered sources' blocks and the mark. False
// with the reason when no turn has started yet or the file could not be
// written; an older file of that name is then left as it was.
bool saveHotSeatGame(const std::string& path, std::time_t when, std::string& error);

// The F2 key: a new file in saves/, then "Game saved, Sir! <file>" on the
// message line, or "Game not saved, Sir!" and the reason in the log.
bool saveHotSeatNow();

// The hand-over's save; a failure is logged and said once on the message
// line, and the battle goes on.
bool autosaveHotSeat();

enum class HotSeatLoad { NoFile, Loaded, Damaged };
// Loads a game file as a hot-seat game. A file without a mark (an e-mail
// game) is taken too: its map is then unknown and its saves are named
// "game-...". A damaged mark is logged and ignored like any damaged extra
// block.
HotSeatLoad loadHotSeatGame(const std::string& path, std::string& error);

} // namespace vxm
