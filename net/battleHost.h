// Everything the server (and a headless client) asks of the battle, in one
// place: making a new game's file, playing a turn again from its start, its
// seed and its ticks, letting the computer play a turn, and reading what a
// game file says about whose turn it is.
//
// Each function works on the battle bound to the calling thread (see
// battle/state/battleState.h) and starts from the file it is given, so calls
// for different games may follow each other in any order, and threads that
// each bind a battle of their own (the server's workers) may make them at
// the same time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battle/record/turnRecord.h"

namespace vxm {
struct Battle;
}

namespace vxm::net {

using Blob = std::vector<uint8_t>;
using Digest = std::array<uint8_t, 32>;

struct BattleSummary {
    int32_t player = 0; // whose turn
    int32_t round = 0;
    int32_t lastPlayer = 0;
    uint32_t computers = 0;
    int32_t victor = -1; // -1: undecided, or no one won
    bool over = false;   // the battle ended: no more turns
    std::vector<std::string> armyNames;
    bool finished() const { return over; }
};

// A new battle from a map's and armies' file bytes: everything checked as the
// battle checks the files, the first turn begun. False with a sentence.
// `levels`, when given, holds one level an army (the battle's ComputerLevel:
// 0 easy, 1 normal, 2 hard), kept in the file as a hot-seat game keeps them;
// a person's seat must stay at normal. None: every computer seat at normal.
bool createGameFile(const std::string& mapName, const Blob& map, const std::vector<Blob>& armies, uint32_t computers,
                    Blob& file, BattleSummary& summary, std::string& error, const std::vector<uint8_t>& levels = {});

struct TurnResult {
    Blob nextFile;  // the game file as the next turn begins
    Digest digest{}; // of the battle as the next turn begins
    BattleSummary next;
};

// Plays the ticks from the turn's start with its seed; the turn must pass
// (or the battle end) at the last tick and not before. The next file carries
// the battle's history with this turn. False with the reason for the player.
bool checkTurn(const Blob& startFile, uint32_t seed, const std::vector<TickRun>& ticks, TurnResult& result,
               std::string& reason);

// A turn played tick by tick as its ticks arrive (a sealed game, whose
// programs never play the rules): a battle of its own, kept from one call
// to the next, so that each call may come on another thread. What is
// stored of the turn is made by checkTurn from the turn's start, as for any
// other turn; this battle is only what the players' views are made from.
class LiveTurn {
public:
    LiveTurn();
    ~LiveTurn();
    LiveTurn(const LiveTurn&) = delete;
    LiveTurn& operator=(const LiveTurn&) = delete;

    // The battle as the turn in `file` begins, with its dice; false with a
    // sentence (and no turn to play).
    bool begin(const Blob& file, uint32_t seed, std::string& error);
    // One tick through the rules; true when the turn ended at it (passed,
    // or the battle is over). After the end no tick is played.
    bool step(const InputSnapshot& tick);
    bool ended() const { return ended_; }
    bool begun() const { return begun_; }
    const std::vector<TickRun>& played() const { return played_; }
    Battle& battle() { return *battle_; }

private:
    std::unique_ptr<Battle> battle_;
    std::vector<TickRun> played_;
    bool begun_ = false, ended_ = false;
};

// The computer plays the current player's turn; its ticks come back as runs.
bool playComputerTurn(const Blob& startFile, uint32_t seed, std::vector<TickRun>& ticks, TurnResult& result,
                      std::string& error);

// What a game file says about the battle; false with a sentence.
bool summarizeGameFile(const Blob& file, BattleSummary& summary, std::string& error);

// An e-mail game file from disk (packed), its turn records played again and
// held against it first; the file comes back without its records.
bool importEmailGame(const std::string& path, Blob& file, BattleSummary& summary, std::string& error);
// Writes a game file packed, as an e-mail game file, atomically.
bool exportEmailGame(const Blob& file, const std::string& path, std::string& error);

// The digest of the battle a game file holds, as its turn begins; the
// computer's memory and other extra blocks do not count. False when the
// file cannot be read.
bool gameFileDigest(const Blob& file, Digest& digest, std::string& error);

// SHA-256 of the battle's own stream as it stands now: what a client sends
// at the end of its turn, taken after the hand-over's turn start.
Digest battleDigest();

// Appends ticks to runs, merging equal neighbours.
void appendRuns(std::vector<TickRun>& runs, const std::vector<TickRun>& more);
int64_t countTicks(const std::vector<TickRun>& runs);
// `count` ticks from tick `first` on, as runs.
std::vector<TickRun> sliceRuns(const std::vector<TickRun>& runs, int64_t first, int64_t count);

} // namespace vxm::net
