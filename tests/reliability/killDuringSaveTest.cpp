// Saves that survive the program being killed: each real save path runs in a
// child process that saves over and over and is killed with SIGKILL at a
// random moment. After every kill the file must hold the old or the new
// content exactly and load; a temporary file a kill leaves behind must be
// the one the next save reuses, never one more each time.
#include <gtest/gtest.h>

#include <signal.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "battle/data/armyFile.h"
#include "battle/data/binaryIo.h"
#include "battle/core/emailGame.h"
#include "battle/data/mapFile.h"
#include "battle/record/hotSeat.h"
#include "support/childProcess.h"
#include "support/tempDir.h"

using namespace vxm;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

pid_t spawn(const std::vector<std::string>& args) { return test::startChild(args); }

Bytes contentOf(const std::string& path)
{
    Bytes bytes;
    std::string error;
    readWholeFile(path, bytes, error);
    return bytes;
}

// The battle a game file holds, whatever else it carries.
Bytes battleIn(const std::string& path)
{
    std::string error;
    return loadHotSeatGame(path, error) == HotSeatLoad::Loaded ? encodeBattle() : Bytes{};
}

struct SavePath {
    std::string name;
    std::vector<std::string> command; // the victim and its arguments before the path
    std::function<bool(const std::string& path, std::string& error)> loads;
    std::string target = "saved.file"; // below the test's directory
    // What tells the two contents apart: the file's bytes, unless the save
    // stamps the time into them.
    std::function<Bytes(const std::string& path)> fingerprint = contentOf;
};

// COUNT saves (-1: until killed), the first of them writing the variant the
// file does not hold, so that every run has a save that changes the file.
std::vector<std::string> with(std::vector<std::string> command, const std::string& path, long count, int held = 0)
{
    command.push_back(path);
    command.push_back(std::to_string(count));
    command.push_back(std::to_string(held));
    return command;
}

// Everything beside the target in its folder.
std::vector<std::string> strayFiles(const std::string& path)
{
    std::vector<std::string> stray;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(path).parent_path()))
        if (e.path() != fs::path(path))
            stray.push_back(e.path().filename().string());
    return stray;
}

void survivesKills(const SavePath& save)
{
    SCOPED_TRACE(save.name);
    test::TempDir dir;
    const std::string path = dir.file(save.target);
    fs::create_directories(fs::path(path).parent_path());

    // The two contents the victim alternates between, from complete runs.
    ASSERT_EQ(test::finish(spawn(with(save.command, path, 1))), 0);
    const Bytes second = save.fingerprint(path);
    // A run of two saves spans the start-up, the first save and its rename:
    // kills spread over it land before, inside and after a save.
    const auto started = Clock::now();
    ASSERT_EQ(test::finish(spawn(with(save.command, path, 2))), 0);
    const auto twoSaves = Clock::now() - started;
    const Bytes first = save.fingerprint(path);
    ASSERT_NE(first, second);

    const int kills = std::getenv("VXM_KILLS") ? std::atoi(std::getenv("VXM_KILLS")) : 200;
    std::mt19937 random(12345);
    std::uniform_int_distribution<long> moment(0, std::chrono::duration_cast<std::chrono::microseconds>(twoSaves).count());
    int sawFirst = 0, sawSecond = 0, killedMidway = 0;
    int held = 0; // the file holds the first content, variant 0
    for (int k = 0; k < kills; ++k) {
        pid_t pid = spawn(with(save.command, path, -1, held));
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(pid, SIGKILL);
        killedMidway += test::finish(pid) == -SIGKILL;

        const Bytes now = save.fingerprint(path);
        ASSERT_TRUE(now == first || now == second) << "after kill " << k << " the file holds " << now.size() << " bytes";
        (now == first ? sawFirst : sawSecond) += 1;
        held = now == first ? 0 : 1;
        std::string error;
        ASSERT_TRUE(save.loads(path, error)) << "after kill " << k << ": " << error;
        ASSERT_LE(strayFiles(path).size(), 1u) << "after kill " << k;
    }
    // The kills must have landed on both sides of a save for this to show anything.
    EXPECT_GT(sawFirst, 0);
    EXPECT_GT(sawSecond, 0);
    EXPECT_GT(killedMidway, kills / 2);

    ASSERT_EQ(test::finish(spawn(with(save.command, path, 1))), 0);
    EXPECT_EQ(save.fingerprint(path), second);
    EXPECT_TRUE(strayFiles(path).empty()) << "the next save clears what a kill left";
}

std::vector<SavePath> savePaths()
{
    std::vector<SavePath> paths = {
        {"e-mail game", {SAVE_VICTIM, "email"},
         [](const std::string& path, std::string& error) { return loadEmailGame(path, error) == EmailLoad::Loaded; }},
        {"hot-seat save", {SAVE_VICTIM, "hotseat"},
         [](const std::string& path, std::string& error) { return loadHotSeatGame(path, error) == HotSeatLoad::Loaded; }},
        {"autosave", {SAVE_VICTIM, "autosave"},
         [](const std::string& path, std::string& error) { return loadHotSeatGame(path, error) == HotSeatLoad::Loaded; },
         autosavePath, battleIn},
        {"map", {SAVE_VICTIM, "map"},
         [](const std::string& path, std::string& error) {
             MapData map;
             return readMapFile(path, ShortMap::Refuse, map, error);
         }},
        {"army", {SAVE_VICTIM, "army"},
         [](const std::string& path, std::string& error) {
             ArmyFile army;
             return readArmyFile(path, army, error);
         }},
    };
#ifdef ARMY_EDITOR_VICTIM
    paths.push_back({"army editor", {ARMY_EDITOR_VICTIM}, [](const std::string& path, std::string& error) {
                         ArmyFile army;
                         return readArmyFile(path, army, error);
                     }});
#endif
    return paths;
}

} // namespace

// One case per path, so that the runs can go side by side.
class KillDuringSave : public testing::TestWithParam<std::size_t> {};

TEST_P(KillDuringSave, LeavesOldOrNewContent) { survivesKills(savePaths().at(GetParam())); }

INSTANTIATE_TEST_SUITE_P(SavePaths, KillDuringSave, testing::Range(std::size_t(0), savePaths().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             const std::string title = savePaths().at(info.param).name;
                             std::string name;
                             for (char c : title)
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });
