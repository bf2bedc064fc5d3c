/*
 * Decides once a run whether this is a first battle, and writes a marker file when a battle
 * reaches its end so that later runs are not first battles.
 */
#include "firstBattle.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "battle/presentation/windowOptions.h"
#include "battle/record/digestStore.h"

namespace vxm {

namespace {
std::optional<bool> first;
bool noted = false;
} // namespace

std::string finishedBattleMarker()
{
    const std::string folder = userDataFolder();
    return folder.empty() ? std::string() : folder + "/battle.finished";
}

bool firstBattle()
{
    if (!first) {
        std::error_code error;
        const std::string marker = finishedBattleMarker();
        // Without a data folder, or when the existence check fails, the battle counts as first.
        first = windowOptions().trainingBattle || marker.empty() || !std::filesystem::exists(marker, error);
    }
    return *first;
}

void noteBattleFinished()
{
    if (noted)
        return;
    firstBattle(); // fixed before the marker appears
    noted = true;
    const std::string marker = finishedBattleMarker();
    if (marker.empty())
        return;
    std::error_code error;
    // Failures in making the folder or the file are ignored, and the marker is simply missing next
    // run.
    std::filesystem::create_directories(std::filesystem::path(marker).parent_path(), error);
    std::ofstream(marker) << "A battle was played to its end here; first-battle suggestions are no longer shown.\n";
}

} // namespace vxm
