// historySize: how much a whole battle's history adds to its game file. The
// skirmish map, the first two sample armies, both played by the computer for
// 30 rounds (or to the end, if it comes first), every tick recorded as the
// battle program records it; prints the packed file with and without the
// history block, and the block itself. The target is a whole 30-round
// skirmish under 2 MB in the file.
//
// Usage: historySize [--rounds N] [--seed S] [--run-dir DIR]
#include <allegro.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "battle/computer/computer.h"
#include "battle/core/emailGame.h"
#include "battle/core/outcome.h"
#include "battle/core/turnFlow.h"
#include "battle/record/battleHistory.h"
#include "battle/record/turnRecorder.h"
#include "battle/session/session.h"

using namespace vxm;

namespace {

long fileSize(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 30;
    uint32_t seed = 1;
    std::string runDir = VXM_RUN_DIR;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (name == "--seed")
            seed = uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
        else if (name == "--run-dir")
            runDir = argv[i + 1];
    }
    if (install_allegro(SYSTEM_NONE, &errno, nullptr) != 0)
        return 2;
    std::filesystem::current_path(runDir);
    session::BattleSetup setup;
    setup.map = "Skirmish.vxt";
    setup.armies = {"North.vxa", "South.vxa"};
    setup.computerPlayers = 3;
    std::string error;
    if (!session::startBattle(setup, seed, error)) {
        std::fprintf(stderr, "historySize: %s\n", error.c_str());
        return 2;
    }
    startRecording(false, false);
    setTurnPassedHook(recordHandOver);
    long ticks = 0;
    while (battle().roundNumber < rounds && !battleOver() && ticks < 20'000'000) {
        session::stepTick(computer::computerTick());
        ++ticks;
    }

    const std::string scratch = std::filesystem::temp_directory_path().string() + "/vxmHistory" + std::to_string(getpid());
    std::vector<ExtraBlock> all = collectExtraBlocks(), without;
    std::size_t historyBytes = 0;
    for (const ExtraBlock& b : all) {
        if (b.identifier == BattleHistoryBlock)
            historyBytes = b.data.size();
        else
            without.push_back(b);
    }
    if (!saveGameFile(scratch + "-with.emg", all, error) || !saveGameFile(scratch + "-without.emg", without, error)) {
        std::fprintf(stderr, "historySize: %s\n", error.c_str());
        return 2;
    }
    const long with = fileSize(scratch + "-with.emg"), bare = fileSize(scratch + "-without.emg");
    std::printf("historySize: %d rounds (%s) of the skirmish, %zu turns, %ld ticks\n", battle().roundNumber,
                battleOver() ? "the battle ended" : "undecided", battleHistory().turns.size(), ticks);
    std::printf("historySize: game file %.1f KB with the history, %.1f KB without; the history block %.1f KB "
                "unpacked (target: the whole file under 2048 KB)\n",
                double(with) / 1024.0, double(bare) / 1024.0, double(historyBytes) / 1024.0);
    std::remove((scratch + "-with.emg").c_str());
    std::remove((scratch + "-without.emg").c_str());
    return with > 0 && with < 2048L * 1024L ? 0 : 1;
}
