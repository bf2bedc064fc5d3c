/*
 * Saves and loads hot-seat games as game streams with extra blocks. A save writes the battle as
 * the current turn began, together with the game's extra blocks except the outcome, the tallies
 * kept at turn start, and a hot-seat mark holding the map name and time. Loading reads the map
 * name back from that mark. The map name and whether a failed autosave was told are kept in the
 * battle's hot-seat layer slot.
 */
#include "hotSeat.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "battle/data/binaryIo.h"
#include "battle/core/emailGame.h"
#include "battle/core/outcome.h"
#include "battle/core/log.h"
#include "battle/state/messageLine.h"
#include "battle/data/savedGame.h"
#include "turnStart.h"

namespace vxm {

// The build fails if the block the launcher looks for and the save block ever differ.
static_assert(hotSeatMarkBlock == HotSeatSaveBlock, "the launcher and the battle must look for the same block");

namespace {

// The map a hot-seat battle's saves are named after, and whether a failed autosave was said.
struct HotSeatLayer : LayerState<HotSeatLayer> {
    std::string mapOfGame;
    // Set by a failed autosave and cleared by the next success, so the player is told once for
    // each run of failures.
    bool autosaveFailureSaid = false;
};
HotSeatLayer& layer() { return battle().layers.get<HotSeatLayer>(LayerSlot::HotSeat); }

// A map file name as a part of a file name: no folder, no extension, and
// nothing a file system or a shell would take for something else.
std::string fileNameStem(std::string_view mapFile)
{
    std::string stem = fileNamePart(mapFile);
    // dot > 0 keeps a name whose only dot is its first character, such as ".map", whole; it then
    // becomes "_map".
    if (std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
        stem.resize(dot);
    for (char& c : stem)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            c = '_';
    // If fileNamePart gives "Red Hill.map", the stem is "Red_Hill"; an empty stem becomes "game"
    // and a long one is cut to 64 characters.
    return stem.empty() ? std::string("game") : stem.substr(0, 64);
}

bool makeSavesFolder(std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(savesFolder, ec);
    if (ec) {
        error = "folder " + savesFolder + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace

void setHotSeatMapName(std::string_view mapFile) { layer().mapOfGame = mapFile; }

const std::string& hotSeatMapName() { return layer().mapOfGame; }

std::string saveFileName(const std::string& folder, std::string_view mapFile, std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    const std::string base = folder + "/" + fileNameStem(mapFile) + "-" + stamp;
    std::string name = base + ".emg";
    // A name already taken gets -2, then -3 and so on before .emg, so two saves in the same second
    // keep separate files.
    for (int n = 2; std::filesystem::exists(name); ++n)
        name = base + "-" + std::to_string(n) + ".emg";
    return name;
}

bool saveHotSeatGame(const std::string& path, std::time_t when, std::string& error)
{
    // Nothing can be saved before the first turn has begun, since the save is the turn-start
    // battle.
    if (turnStartBattle().empty()) {
        error = "saved game " + path + ": no turn has begun yet";
        return false;
    }
    // The save holds the turn as it began, so the shots and hits too: a turn
    // played again from it must not count its shots twice.
    std::vector<ExtraBlock> extras;
    for (ExtraBlock& b : collectExtraBlocks())
        if (b.identifier != OutcomeBlock)
            extras.push_back(std::move(b));
    extras.insert(extras.end(), turnStartTallies().begin(), turnStartTallies().end());
    extras.push_back(ExtraBlock{HotSeatSaveBlock, encodeHotSeatMark(HotSeatMark{layer().mapOfGame, int64_t(when)})});
    if (!writeGameStream(path, withExtraBlocks(turnStartBattle(), extras), error)) {
        error = "saved game " + path + ": " + error;
        return false;
    }
    return true;
}

bool saveHotSeatNow()
{
    std::string error;
    const std::time_t now = std::time(nullptr);
    std::string path;
    // When the folder cannot be made, path stays empty and the same failure message follows.
    if (makeSavesFolder(error)) {
        path = saveFileName(savesFolder, layer().mapOfGame, now);
        if (saveHotSeatGame(path, now, error)) {
            logWrite("Game saved to " + path + "\n");
            postMessage("Game saved, Sir! " + path);
            return true;
        }
    }
    logWrite("Game not saved: " + error + "\n");
    postMessage("Game not saved, Sir!");
    return false;
}

bool autosaveHotSeat()
{
    std::string error;
    // Every autosave goes to autosavePath; each failure is logged, but the player is told only
    // once.
    if (makeSavesFolder(error) && saveHotSeatGame(autosavePath, std::time(nullptr), error)) {
        layer().autosaveFailureSaid = false;
        return true;
    }
    logWrite("Autosave failed: " + error + "\n");
    if (!layer().autosaveFailureSaid)
        postMessage("Autosave failed, Sir!");
    layer().autosaveFailureSaid = true;
    return false;
}

HotSeatLoad loadHotSeatGame(const std::string& path, std::string& error)
{
    switch (loadEmailGame(path, error)) {
    case EmailLoad::NoFile:
        error = "saved game " + path + ": there is no such file";
        return HotSeatLoad::NoFile;
    // A damaged file keeps the error that loadEmailGame gave.
    case EmailLoad::Damaged:
        return HotSeatLoad::Damaged;
    case EmailLoad::Loaded:
        break;
    }
    // The map name is cleared first, so a save without a hot-seat block does not keep the previous
    // game's name.
    layer().mapOfGame.clear();
    for (const ExtraBlock& b : loadedExtraBlocks()) {
        if (b.identifier != HotSeatSaveBlock)
            continue;
        HotSeatMark mark;
        if (decodeHotSeatMark(b.data, mark))
            layer().mapOfGame = mark.mapName;
        else
            logWrite("saved game " + path + ": its hot-seat block is damaged and was ignored\n");
        // Only the first hot-seat block is read; a damaged one is logged, and the load still
        // succeeds without a map name.
        break;
    }
    return HotSeatLoad::Loaded;
}

} // namespace vxm
