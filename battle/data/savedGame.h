// Saved games as the launcher sees them: a hot-seat save is a game file whose
// extra block 210 marks it as such and names the map it is fought on; the
// launcher lists each save by its map, round, armies and the time it was made.
//
// The launcher has no packfile library, so the packing is undone here with
// the standard library alone. Saves sit in a folder anyone can drop files
// into, so every length is checked and nothing is believed before it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/data/binaryIo.h"

namespace vxm {

inline constexpr int32_t hotSeatMarkBlock = 210;
inline constexpr int32_t hotSeatMarkVersion = 1;

struct HotSeatMark {
    std::string mapName; // the map file name as -map named it
    int64_t savedAt = 0; // seconds since 1970, UTC
};

// Version, map name (a suite string of at most 255 characters), the time as
// two int32 halves, low first.
Bytes encodeHotSeatMark(const HotSeatMark& mark);
// False for a block of another version or a damaged one.
bool decodeHotSeatMark(const Bytes& data, HotSeatMark& out);

// A packed file's content: "slh!" then the packing, or "slh." then the bytes
// as they are. Refuses anything whose content grows beyond `limit`.
bool unpackGameFile(const Bytes& file, Bytes& stream, std::size_t limit, std::string& error);

struct GameSummary {
    bool hotSeat = false; // the mark was found and read
    HotSeatMark mark;
    int32_t roundNumber = 0;
    int32_t currentPlayer = 0;
    std::vector<std::string> armyNames; // players 0..lastPlayer
};

// Reads what a list of saves shows. False with a sentence naming the file
// and the fault.
bool readGameSummary(const std::string& path, GameSummary& out, std::string& error);

} // namespace vxm
