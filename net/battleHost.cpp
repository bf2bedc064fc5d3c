/*
 * Drives the battle rules for the server. It builds a new game file from a map and armies, plays a
 * client's turn again from its start file, seed and ticks, checking where the turn passes, and
 * lets the computer play a turn. It also reads summaries and digests out of a file. Each entry
 * point loads a game file into the battle bound to the calling thread and works only there. A
 * checked or computer-played turn ends in resultNow, which moves the battle to the next player's
 * start, hashes it and writes the next file with the history grown by that turn.
 */
#include "net/battleHost.h"

#include <openssl/sha.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <random>

#include <unistd.h>

#include "battle/computer/computer.h"
#include "battle/core/battleFiles.h"
#include "battle/core/emailGame.h"
#include "battle/core/log.h"
#include "battle/core/logicTick.h"
#include "battle/core/outcome.h"
#include "battle/core/turnFlow.h"
#include "battle/data/mapFile.h"
#include "battle/record/battleHistory.h"
#include "battle/record/replay.h"
#include "battle/record/turnRecord.h"
#include "battle/session/session.h"
#include "battle/simulation/dice.h"
#include "battle/state/battleState.h"

namespace vxm::net {

namespace fs = std::filesystem;

namespace {

// A computer's turn that has not ended after this many ticks (over an hour
// of play) has gone wrong; the server stops it rather than spin.
constexpr int64_t longestComputerTurn = 20 * 60 * 90;

// Copies whose turn it is, the round, the seats and the outcome from the current battle. Army
// names are taken for players 0 to lastPlayer, never past playerCount even if lastPlayer says
// more.
BattleSummary summarizeBattle()
{
    BattleSummary s;
    s.player = battle().currentPlayer;
    s.round = battle().roundNumber;
    s.lastPlayer = battle().lastPlayer;
    s.computers = battle().computerPlayers;
    s.victor = victor();
    s.over = battleOver();
    for (int p = 0; p <= battle().lastPlayer && p < playerCount; ++p)
        s.armyNames.push_back(battle().armyNames[p].str());
    return s;
}

// Clears earlier extra-block sources before attaching the computer module to the game file again,
// so a battle set up afresh does not write the previous game's sources.
void attachSources()
{
    clearExtraBlockSources();
    computer::attachToGameFile();
}

// The battle as the file's turn began, its dice seeded: what every program
// of the game starts the turn from.
bool enterFile(const Blob& file, uint32_t seed, std::string& error)
{
    // Everything is reset first so that no state from the battle's earlier use leaks into the turn
    // read from the file.
    session::resetAll();
    return session::beginTurnFromFile(file, seed, error);
}

// A turn ends at its hand-over, or where the battle ends: then no one is
// left to hand over to, and the ticks that ended it are still a turn to
// check and keep.
bool turnEnds(const TickOutcome& outcome) { return outcome.turnPassed || battleOver(); }

// What a turn starts from, beside the battle: the file's extra blocks (its
// history among them) and, for a game without a history yet, the battle as
// this turn began, to open one.
struct TurnStart {
    // The extra blocks as the file was loaded, before any tick runs; historyWith grows the history
    // found among them.
    std::vector<ExtraBlock> extras;
    // Empty unless the file has no history this program can read; then it holds the encoded battle
    // at this turn's start, from which a new history opens.
    Bytes opening;

    // Must be called right after enterFile and before any tick, since both the loaded blocks and
    // the encoded battle must show the turn's start.
    static TurnStart now()
    {
        TurnStart t;
        t.extras = loadedExtraBlocks();
        if (!readableHistory(t.extras))
            t.opening = encodeBattle();
        return t;
    }

    static bool readableHistory(const std::vector<ExtraBlock>& extras)
    {
        const ExtraBlock* block = findExtraBlock(extras, BattleHistoryBlock);
        if (!block)
            return false;
        // The append is tried on a copy with an empty turn, so the real block is left untouched
        // and only its readability is learned.
        Bytes probe = block->data;
        std::string error;
        return appendToHistoryBlock(probe, HistoryTurn{}, error);
    }
};

// The game's history with the turn just played, so that a net game can be
// watched again from its start as an e-mail game can. A history this
// program cannot read is begun again from this turn, as a battle program
// does with a damaged one.
ExtraBlock historyWith(const TurnStart& start, HistoryTurn turn)
{
    // A readable history gets the turn appended to a copy; if that append fails, control falls
    // through to opening a new history.
    if (const ExtraBlock* block = findExtraBlock(start.extras, BattleHistoryBlock)) {
        ExtraBlock grown = *block;
        std::string error;
        if (appendToHistoryBlock(grown.data, turn, error))
            return grown;
    }
    // A new history starts from start.opening, the battle as this turn began, followed by this one
    // turn.
    BattleHistory h;
    h.opening = start.opening;
    h.turns.push_back(std::move(turn));
    return encodeBattleHistory(h);
}

TurnResult resultNow(const TurnStart& start, HistoryTurn turn)
{
    // As the hand-over leaves the battle for its next player; a battle that
    // ended is kept as it stands, as the program that played it keeps it.
    if (!battleOver())
        enterTurnStart();
    // The digest is taken after enterTurnStart, so it matches what battleDigest gives a client
    // after its own hand-over.
    TurnResult r;
    r.digest = battleDigest();
    // The history block is appended after the blocks collected from the battle, and is grown from
    // what was loaded at the turn's start.
    std::vector<ExtraBlock> blocks = collectExtraBlocks();
    blocks.push_back(historyWith(start, std::move(turn)));
    r.nextFile = encodeGameFile(blocks);
    r.next = summarizeBattle();
    return r;
}

// Makes a uniquely named folder under the system temporary directory; mkdtemp rewrites the XXXXXX
// in place. path stays empty on failure, and the destructor removes the folder with all it holds,
// passing an error_code so removal cannot throw.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "vxm-server-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        if (!path.empty())
            fs::remove_all(path, ec);
    }
    fs::path path;
};

} // namespace

Digest battleDigest()
{
    // Only the battle's own stream is hashed; extra blocks are not part of it.
    const Bytes stream = encodeBattle();
    Digest d{};
    SHA256(stream.data(), stream.size(), d.data());
    return d;
}

bool createGameFile(const std::string& mapTitle, const Blob& map, const std::vector<Blob>& armies, uint32_t computers,
                    Blob& file, BattleSummary& summary, std::string& error, const std::vector<uint8_t>& levels)
{
    static_assert(EasyLevel == 0 && NormalLevel == 1 && HardLevel == 2, "levels travel as these numbers");
    // Checks run in order and stop at the first failure; nothing in the battle is touched until
    // every input check has passed and the map has decoded.
    if (armies.empty() || armies.size() > static_cast<std::size_t>(playerCount)) {
        error = "a game needs one to eight armies";
        return false;
    }
    if (armies.size() < 2) {
        error = "a game needs two armies at least";
        return false;
    }
    // Any computer bit at or above the army count is refused: with 3 armies and computers 0b1010,
    // 0b1010 >> 3 is 1, so seat 4 would have no army.
    if ((computers >> armies.size()) != 0) {
        error = "a computer seat names a player without an army";
        return false;
    }
    if (!levels.empty() && levels.size() != armies.size()) {
        error = "the computer's levels are " + std::to_string(levels.size()) + ", the armies " +
                std::to_string(armies.size());
        return false;
    }
    for (std::size_t p = 0; p < levels.size(); ++p) {
        const std::string army = "army " + std::to_string(p + 1);
        if (levels[p] > HardLevel) {
            error = army + " has a computer level of " + std::to_string(levels[p]) +
                    ", not easy (0), normal (1) or hard (2)";
            return false;
        }
        // A person's seat may carry only NormalLevel: with computers 0b01, levels {0, 2} fails at
        // army 2, whose bit is 0 and whose level is hard.
        if (levels[p] != NormalLevel && (computers >> p & 1u) == 0) {
            error = army + " is played by a person, yet has a computer level";
            return false;
        }
    }
    MapData mapData;
    if (!decodeMap(map, "map " + mapTitle, ShortMap::KeepGrass, mapData, error))
        return false;
    // The army reader takes a path; the files get names of our own making,
    // never one that came with them.
    TempFolder folder;
    if (folder.path.empty()) {
        error = "no temporary folder could be made for the armies";
        return false;
    }
    // The reset comes only after all inputs have passed, and before any battle field is set, since
    // resetAll would wipe those fields.
    session::resetAll();
    attachSources();
    std::array<Text, playerCount> armyFiles;
    // Army files are named army0.vxa, army1.vxa and so on inside the folder. They must stay there
    // until loadArmies below has read them; the folder is removed when this function returns.
    for (std::size_t p = 0; p < armies.size(); ++p) {
        const fs::path path = folder.path / ("army" + std::to_string(p) + ".vxa");
        if (!writeFileAtomically(path.string(), armies[p], error))
            return false;
        armyFiles[p] = path.string();
    }
    battle().lastPlayer = static_cast<int32_t>(armies.size()) - 1;
    battle().computerPlayers = computers;
    // The game file's block of levels carries them to every later turn the
    // server plays, as a hot-seat save carries the -cpulevel switches.
    for (std::size_t p = 0; p < levels.size(); ++p)
        computer::setLevel(static_cast<int>(p), static_cast<ComputerLevel>(levels[p]));
    // The map's terrain is copied in cell by cell; resetOccupancy then runs on the laid terrain
    // before any army is built.
    battle().mapWidth = mapData.width;
    battle().mapHeight = mapData.height;
    for (int x = 0; x < mapData.width; ++x)
        for (int y = 0; y < mapData.height; ++y)
            battle().grid[x][y].terrain = mapData.at(x, y);
    resetOccupancy();
    {
        // LogSilence is held while the armies are built and fielded, and is released before the
        // first turn begins.
        LogSilence quiet;
        for (std::size_t p = 0; p < armies.size(); ++p)
            if (!buildArmy(static_cast<int>(p), armyFiles[p].str(), error)) {
                // The error gets a 1-based army number in front, so a failure in the second army
                // reads "army 2: ...".
                error = "army " + std::to_string(p + 1) + ": " + error;
                return false;
            }
        if (!loadArmies(armyFiles)) {
            error = "the armies could not be fielded";
            return false;
        }
    }
    // Player 0 begins the first turn, and the file is encoded from that state, so a new game file
    // starts at a turn's start.
    session::beginTurn(0);
    file = encodeGameFile(collectExtraBlocks());
    summary = summarizeBattle();
    return true;
}

bool checkTurn(const Blob& startFile, uint32_t seed, const std::vector<TickRun>& ticks, TurnResult& result,
               std::string& reason)
{
    ScratchBattle own(ScratchBattle::Fresh);
    if (!enterFile(startFile, seed, reason)) {
        reason = "the turn's start could not be read: " + reason;
        return false;
    }
    if (battleOver()) {
        reason = "the battle is over";
        return false;
    }
    // Taken before the first tick, while the battle and its blocks still show the turn's start.
    const TurnStart start = TurnStart::now();
    const int player = battle().currentPlayer;
    const int64_t total = countTicks(ticks);
    int64_t played = 0;
    // Ticks are checked in order. If ticks totalling 5 pass at the third, the turn is refused with
    // "the turn passed at tick 3 of 5"; a turn that has not passed by the fifth is refused too.
    for (const TickRun& run : ticks)
        for (int32_t i = 0; i < run.count; ++i) {
            const bool ended = turnEnds(runLogicTick(run.tick));
            ++played;
            if (ended && played != total) {
                reason = "the turn passed at tick " + std::to_string(played) + " of " + std::to_string(total);
                return false;
            }
            if (!ended && played == total) {
                reason = "the turn did not pass at its last tick";
                return false;
            }
        }
    // An empty tick list never enters the loop, so it is caught here rather than by the last-tick
    // test.
    if (total == 0) {
        reason = "the turn has no ticks";
        return false;
    }
    // The history keeps the player whose turn began, the seed and the ticks as sent, so the turn
    // can be played again later.
    result = resultNow(start, HistoryTurn{player, seed, ticks});
    return true;
}

LiveTurn::LiveTurn() : battle_(std::make_unique<Battle>()) {}
LiveTurn::~LiveTurn() = default;

bool LiveTurn::begin(const Blob& file, uint32_t seed, std::string& error)
{
    // Binding the turn's own battle for the length of the call lets successive calls come on
    // different threads.
    BattleScope bound(*battle_);
    played_.clear();
    ended_ = false;
    begun_ = enterFile(file, seed, error);
    // A file whose battle is already over begins ended, so step plays nothing.
    ended_ = begun_ && battleOver();
    return begun_;
}

bool LiveTurn::step(const InputSnapshot& tick)
{
    // Before a successful begin this returns false, and after the end it returns true; in both
    // cases the tick is neither played nor recorded.
    if (!begun_ || ended_)
        return ended_;
    BattleScope bound(*battle_);
    ended_ = turnEnds(runLogicTick(tick));
    // The tick is recorded after it runs, merged into the last run when it is equal.
    appendRuns(played_, {TickRun{1, tick}});
    return ended_;
}

bool playComputerTurn(const Blob& startFile, uint32_t seed, std::vector<TickRun>& ticks, TurnResult& result,
                      std::string& error)
{
    ScratchBattle own(ScratchBattle::Fresh);
    if (!enterFile(startFile, seed, error))
        return false;
    if (battleOver()) {
        error = "the battle is over";
        return false;
    }
    const TurnStart start = TurnStart::now();
    const int player = battle().currentPlayer;
    ticks.clear();
    // The loop is bounded by longestComputerTurn. Each tick is recorded before it runs, so the
    // tick that hands over is kept in ticks and in the history.
    for (int64_t t = 0; t < longestComputerTurn; ++t) {
        const InputSnapshot tick = computer::computerTick();
        appendRuns(ticks, {TickRun{1, tick}});
        if (turnEnds(runLogicTick(tick))) {
            result = resultNow(start, HistoryTurn{player, seed, ticks});
            return true;
        }
    }
    error = "the computer's turn did not end";
    return false;
}

bool summarizeGameFile(const Blob& file, BattleSummary& summary, std::string& error)
{
    ScratchBattle own(ScratchBattle::Fresh);
    // No tick is played and the seed is fixed at 0, so the same file always gives the same
    // summary.
    if (!enterFile(file, 0, error))
        return false;
    summary = summarizeBattle();
    return true;
}

bool gameFileDigest(const Blob& file, Digest& digest, std::string& error)
{
    ScratchBattle own(ScratchBattle::Fresh);
    if (!enterFile(file, 0, error))
        return false;
    digest = battleDigest();
    return true;
}

bool importEmailGame(const std::string& path, Blob& file, BattleSummary& summary, std::string& error)
{
    ScratchBattle own(ScratchBattle::Fresh);
    // The e-mail loader reads straight into the battle, so the reset and the sources come first,
    // as in createGameFile.
    session::resetAll();
    attachSources();
    {
        LogSilence silence;
        const EmailLoad load = loadEmailGame(path, error);
        if (load == EmailLoad::NoFile) {
            error = path + " could not be read";
            return false;
        }
        // Other load failures return with whatever sentence loadEmailGame left in error.
        if (load != EmailLoad::Loaded)
            return false;
    }
    // The battle and its blocks are taken as loaded; the turn-record block is left out of the file
    // this returns.
    const Bytes fileBattle = encodeBattle();
    std::vector<ExtraBlock> extras;
    for (const ExtraBlock& b : loadedExtraBlocks())
        if (b.identifier != TurnRecordBlock)
            extras.push_back(b);
    if (const ExtraBlock* block = findExtraBlock(loadedExtraBlocks(), TurnRecordBlock)) {
        TurnRecords records;
        if (!decodeTurnRecords(block->data, records, error)) {
            error = path + ": its turn records are damaged: " + error;
            return false;
        }
        // Only a Differs verdict refuses the file; every other verdict lets it through.
        for (const TurnVerdict& v : verifyTurnRecords(records, fileBattle, battle().currentPlayer))
            if (v.check == TurnCheck::Differs) {
                error = path + ": the recorded turn of player " + std::to_string(v.player + 1) +
                        " does not lead to the battle in the file";
                return false;
            }
    }
    file = withExtraBlocks(fileBattle, extras);
    // The built file is read once more through summarizeGameFile, which fails if it does not load.
    return summarizeGameFile(file, summary, error);
}

bool exportEmailGame(const Blob& file, const std::string& path, std::string& error)
{
    return writeGameStream(path, file, error);
}

// Counts of zero or less are dropped, and equal neighbours merge, also across the join. For
// example, runs [{3,A}] with more [{2,A},{0,B},{1,B}] become [{5,A},{1,B}].
void appendRuns(std::vector<TickRun>& runs, const std::vector<TickRun>& more)
{
    for (const TickRun& r : more) {
        if (r.count <= 0)
            continue;
        if (!runs.empty() && runs.back().tick == r.tick)
            runs.back().count += r.count;
        else
            runs.push_back(r);
    }
}

int64_t countTicks(const std::vector<TickRun>& runs)
{
    int64_t n = 0;
    for (const TickRun& r : runs)
        n += r.count;
    return n;
}

// Walks the runs with at as each run's first tick and keeps the overlap with [first, first+count).
// Runs [{4,A},{3,B}] with first 2 and count 4 give [{2,A},{2,B}]. It stops once a run reaches the
// window's end, and a window past the last tick yields fewer ticks than count.
std::vector<TickRun> sliceRuns(const std::vector<TickRun>& runs, int64_t first, int64_t count)
{
    std::vector<TickRun> out;
    int64_t at = 0;
    for (const TickRun& r : runs) {
        const int64_t from = std::max(first, at), to = std::min(first + count, at + r.count);
        if (from < to)
            out.push_back({static_cast<int32_t>(to - from), r.tick});
        at += r.count;
        if (at >= first + count)
            break;
    }
    return out;
}

} // namespace vxm::net
