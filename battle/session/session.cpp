/*
 * Holds the life of one battle on the thread's bound battle: resetting every rule, starting a
 * fresh battle from a BattleSetup, and beginning a turn from a game file's bytes. Seats live in a
 * per-battle layer and are indexed by player. stepTick() asks the current player's seat for input,
 * records it, then runs the tick. For the battle program, openingFromSwitches() picks which kind
 * of battle the switches describe, and loadBattle() then loads it. Around the game file,
 * loadBattle() calls the Loading callbacks in a fixed order: effects before it, models after it,
 * the scene once the armies stand. It then sets up the turn start and starts the turn record.
 */
#include "battle/session/session.h"

#include <array>

#include "battle/computer/computer.h"
#include "battle/core/battleFiles.h"
#include "battle/core/emailGame.h"
#include "battle/core/log.h"
#include "battle/core/pathField.h"
#include "battle/core/turnFlow.h"
#include "battle/record/hotSeat.h"
#include "battle/record/replay.h"
#include "battle/record/turnRecorder.h"
#include "battle/record/turnStart.h"
#include "battle/session/options.h"
#include "battle/session/watchGame.h"
#include "battle/simulation/dice.h"
#include "battle/simulation/projectiles.h"
#include "battle/simulation/visibility.h"
#include "battle/state/battleState.h"
#include "battle/view/view.h"
#include "battle/state/messageLine.h"

namespace vxm::session {

namespace {
// Who sits at each player's seat in this battle.
struct SeatsLayer : LayerState<SeatsLayer> {
    // An empty pointer is no seat: stepTick() then asks the computer if the battle marks that
    // player as the computer's, and otherwise runs a default, idle input.
    std::array<std::shared_ptr<Seat>, playerCount> seats;
};
// Looked up on every call, not cached, so it always reaches the seats of the battle bound to the
// calling thread at that moment.
SeatsLayer& seating() { return battle().layers.get<SeatsLayer>(LayerSlot::Session); }
} // namespace

void resetAll()
{
    resetRules();
    computer::resetComputer();
    // Every seat is released, so after a reset no player is seated until sitDown() is called
    // again.
    for (auto& seat : seating().seats)
        seat.reset();
}

bool startBattle(const BattleSetup& setup, uint32_t seed, std::string& error)
{
    resetAll();
    // Checked before anything is loaded, so a bad count leaves the freshly reset battle untouched.
    if (setup.armies.empty() || setup.armies.size() > static_cast<std::size_t>(playerCount)) {
        error = "a battle needs one to eight armies";
        return false;
    }
    std::array<Text, playerCount> armyFiles;
    // For example, three armies give lastPlayer 2, and armyFiles[3] through armyFiles[7] stay
    // empty Text.
    battle().lastPlayer = static_cast<int32_t>(setup.armies.size()) - 1;
    for (std::size_t p = 0; p < setup.armies.size(); ++p)
        armyFiles[p] = setup.armies[p];
    battle().computerPlayers = setup.computerPlayers;
    if (!loadMap(setup.map)) {
        error = "the map " + setup.map + " could not be loaded";
        return false;
    }
    // Occupancy is cleared between the map and the armies, the same order loadBattle() keeps.
    resetOccupancy();
    if (!loadArmies(armyFiles)) {
        error = "the armies could not be loaded";
        return false;
    }
    beginTurn(seed);
    return true;
}

// The qualified name is needed: an unqualified call here would find this function and recurse.
void beginTurn(uint32_t seed) { vxm::beginTurn(seed); }

bool beginTurnFromFile(const Bytes& file, uint32_t seed, std::string& error)
{
    clearExtraBlockSources();
    computer::attachToGameFile();
    {
        // The braces limit the LogSilence object to the decode alone; the computer restore and the
        // turn start come after it ends.
        LogSilence quiet;
        if (!decodeBattle(file, "game file", error))
            return false;
    }
    std::string warning;
    // The warning is dropped here, whereas loadEmailFile() and loadSavedGame() write theirs to the
    // log.
    computer::restoreFromGameFile(warning);
    takeDefeatsAsAnnounced();
    beginTurn(seed);
    return true;
}

InputSnapshot ComputerSeat::nextInput() { return computer::computerTick(); }

// at() throws std::out_of_range for a player outside 0..playerCount-1 instead of writing past the
// array.
void sitDown(int player, std::shared_ptr<Seat> seat) { seating().seats.at(static_cast<std::size_t>(player)) = std::move(seat); }

std::shared_ptr<Seat> seatOf(int player) { return seating().seats.at(static_cast<std::size_t>(player)); }

TickOutcome stepTick(const InputSnapshot& input)
{
    // Recorded first, then run, so the record holds the ticks in the order they were played.
    recordTick(input);
    return runLogicTick(input);
}

TickOutcome stepTick()
{
    // The seat is chosen from currentPlayer before the tick runs; the tick may pass the turn and
    // change it.
    const std::shared_ptr<Seat>& seat = seating().seats.at(static_cast<std::size_t>(battle().currentPlayer));
    InputSnapshot input;
    if (seat)
        input = seat->nextInput();
    else if (isComputerPlayer(battle().currentPlayer))
        input = computer::computerTick();
    return stepTick(input);
}

// Precedence, first match wins: -watch, then -load, then an existing -email file, then map and
// armies. For example, -watch a -load b -email c gives Watched, with emailFile cleared.
Opening openingFromSwitches(Options& options)
{
    // Watching plays nothing of its own and saves nothing.
    if (!options.watchFile.empty()) {
        options.emailFile = "";
        return Opening::Watched;
    }
    // A saved game goes on as hot-seat play: no e-mail turn is saved and
    // the program does not end at the hand-over.
    if (!options.loadFile.empty()) {
        options.emailFile = "";
        return Opening::Resumed;
    }
    // Checked before describesNewBattle(), so an existing -email file wins over any -map and -army
    // given with it.
    if (continuesFromEmailFile(options))
        return Opening::Received;
    if (describesNewBattle(options))
        return Opening::New;
    logWrite("No map on command line\n");
    return Opening::Nothing;
}

namespace {

bool loadEmailFile(const Text& emailFile)
{
    logWrite("Loading E-Mail File...");
    std::string error;
    const EmailLoad loaded = loadEmailGame(emailFile.str(), error);
    // Damaged is the only failure. Every other result returns true, but only Loaded restores the
    // computer's state from the file.
    if (loaded == EmailLoad::Damaged) {
        logWrite("\n" + error + "\n");
        return false;
    }
    logWrite("Complete\n");
    if (loaded == EmailLoad::Loaded) {
        std::string warning;
        computer::restoreFromGameFile(warning);
        logWrite(warning);
    }
    return true;
}

bool loadGameToWatch(const Text& watchFile, const Loading& loading)
{
    resetOccupancy();
    resetLogicTick();
    resetView(windowView());
    loading.effects();
    logWrite("Loading the game to watch...");
    std::string error;
    if (!loadWatchedGame(watchFile.str(), error)) {
        logWrite("\n" + error + "\n");
        return false;
    }
    logWrite("Complete\n");
    loading.models();
    loading.scene();
    return true;
}

bool loadSavedGame(const Text& loadFile)
{
    logWrite("Loading Saved Game...");
    std::string error;
    // Any result other than Loaded counts as failure.
    if (loadHotSeatGame(loadFile.str(), error) != HotSeatLoad::Loaded) {
        logWrite("\n" + error + "\n");
        return false;
    }
    logWrite("Complete\n");
    std::string warning;
    computer::restoreFromGameFile(warning);
    logWrite(warning);
    return true;
}

} // namespace

bool loadBattle(const Options& options, Opening opening, const Loading& loading)
{
    // Set even when watching or resuming. openingFromSwitches() has emptied the name in those
    // cases, so emailGame() in play.cpp reads them as not e-mail games.
    battle().outlets->saveFile = options.emailFile;
    if (opening == Opening::Watched)
        return loadGameToWatch(options.watchFile, loading);
    // Received and Resumed (and Nothing) count as continued: for them the map comes from the file,
    // not from -map.
    const bool continued = opening != Opening::New;
    if (!continued) {
        logWrite("Loading Maps\n");
        if (!loadMap(options.mapName.str()))
            return false;
    }
    resetOccupancy();
    resetLogicTick();
    resetView(windowView());
    loading.effects();
    // Runs for Received, and also for New when -email names a file that does not exist yet.
    if (!options.emailFile.empty() && !loadEmailFile(options.emailFile))
        return false;
    if (opening == Opening::Resumed) {
        if (!loadSavedGame(options.loadFile))
            return false;
    } else {
        setHotSeatMapName(options.mapName.str());
    }
    computer::attachToGameFile();

    logWrite("Loading Models...");
    loading.models();
    logWrite("Complete\n");
    // Armies are loaded only for a new battle, and only after the models.
    if (!continued && !loadArmies(options.armyFiles))
        return false;
    loading.scene();

    // As the turn begins (the file's stream holds the phase and selection
    // this sets), then the turn record takes the turn start and its dice; a
    // received turn is played again and checked first.
    resetCamera(windowView(), battle().currentPlayer);
    nextUnitToPlace();
    updateVisibility();
    takeDefeatsAsAnnounced();
    // The second argument is true only for a received e-mail turn, which is played again and
    // checked before recording goes on.
    startRecording(continued, opening == Opening::Received);
    return true;
}

} // namespace vxm::session
