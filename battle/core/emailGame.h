// The e-mail game file: the whole battle state at the start of the next
// player's turn, as a list of saved blocks flattened into one stream and
// packed with Allegro's packfile LZSS.
//
// The file travels between players, so loading checks the whole stream
// before a single byte reaches the battle; a damaged file changes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "battle/data/binaryIo.h"

namespace vxm {

inline constexpr int32_t unitRecordSize = 248;
inline constexpr int32_t cellRecordSize = 20;

// The saved-block list: new entries go to the front.
struct SavedBlock {
    const uint8_t* data;
    int32_t size;
    int32_t identifier;
};

void clearBlocks();
void addBlock(const uint8_t* data, int32_t size, int32_t identifier);
// The first entry from the front with that identifier, or {nullptr, -1, id}.
SavedBlock findBlock(int32_t identifier);
// One entry per block of the stream, in stream order, pointing into `stream`
// (which must outlive the entries). False if a block reaches past the end.
bool readBlocks(const Bytes& stream);
bool readBlocks(const uint8_t* stream, std::size_t length);

// The battle state as the unpacked stream, and back.
Bytes encodeBattle();
// The same into a buffer whose room is kept from call to call.
void encodeBattle(Bytes& stream);
// Checks everything first; false with a sentence naming the fault, and the
// battle untouched.
// Only the units present and the cells of the map are read: an absent unit
// loads as all zero and a cell beyond the map as empty, whatever the stream
// holds there, and encodeBattle writes them so.
bool decodeBattle(const Bytes& stream, const std::string& fileName, std::string& error);
bool decodeBattle(const uint8_t* stream, std::size_t length, const std::string& fileName, std::string& error);

// Blocks beyond the battle itself: the computer players, hot-seat saves and
// turn records travel in them. They follow the battle's blocks, so that a
// reader that does not know them skips them, and each one's data starts with
// an int32 version of its own layout.
struct ExtraBlock {
    int32_t identifier;
    Bytes data;
};

// Every extra block this program writes, in one place so that no two
// features take the same number. (The launcher, which cannot include this,
// keeps its own copy of the hot-seat mark, checked against this one.)
enum ExtraBlockId : int32_t {
    ComputerPlayersBlock = 200,
    ComputerMemoryBlock = 201,
    ComputerLevelsBlock = 202,
    ComputerSearchBlock = 203, // the cells each computer has looked over for an unseen enemy
    ComputerClockBlock = 204,  // each computer's stand-off clock and line, and since when each enemy stood still
    HotSeatSaveBlock = 210,
    TurnRecordBlock = 220,
    OutcomeBlock = 230,
    BattleHistoryBlock = 240,
};

// True for the identifiers the battle's own blocks use (1..9, 100..107).
bool isBattleBlock(int32_t identifier);

// Producers of extra blocks, asked in order of registration at every save.
using ExtraBlockSource = std::function<void(std::vector<ExtraBlock>&)>;
void addExtraBlockSource(ExtraBlockSource source);
void clearExtraBlockSources();
std::vector<ExtraBlock> collectExtraBlocks();

// The blocks of the last stream decoded that are not the battle's own, in
// stream order; empty after a failed decode.
const std::vector<ExtraBlock>& loadedExtraBlocks();

// The battle's stream with the extra blocks after its own.
Bytes encodeGameFile(const std::vector<ExtraBlock>& extras);
// The same for a battle stream kept from earlier (a turn start).
Bytes withExtraBlocks(Bytes battleStream, const std::vector<ExtraBlock>& extras);

// Writes the stream packed beside the target and renames it over the target
// when complete. False (and the old file whole) when it could not be written.
bool saveGameFile(const std::string& path, const std::vector<ExtraBlock>& extras, std::string& error);
// Writes a whole stream (totalLength first) packed, in the same safe way.
bool writeGameStream(const std::string& path, const Bytes& stream, std::string& error);

// The e-mail turn: the battle and whatever the registered sources add.
bool saveEmailGame(const std::string& path, std::string& error);

enum class EmailLoad { NoFile, Loaded, Damaged };
EmailLoad loadEmailGame(const std::string& path, std::string& error);

} // namespace vxm
