// Saves that survive the program being killed: each real save path runs in a
// child process that saves over and over and is killed with SIGKILL at a
// moment aimed by its own progress. After every kill the file must hold the
// old or the new content exactly and load, the new one once a save said it
// was done; a temporary file a kill leaves behind must be the one the next
// save reuses, never one more each time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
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

// A victim saving until killed, its progress ("b" as a save begins, "e" as
// it ends) on a pipe.
struct Victim {
    pid_t pid = -1;
    int progress = -1;
    std::string said;

    explicit Victim(const std::vector<std::string>& args)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        test::ChildSetUp setUp;
        setUp.output = ends[1];
        pid = test::startChild(args, setUp);
        ::close(ends[1]);
        progress = ends[0];
    }
    ~Victim()
    {
        if (progress >= 0)
            ::close(progress);
    }
    Victim(const Victim&) = delete;
    Victim& operator=(const Victim&) = delete;

    // Reads until the victim has said `mark`; false when it ended first or
    // stayed silent for a minute, which only a hang does.
    bool waitFor(char mark)
    {
        while (said.find(mark) == std::string::npos)
            if (!readMore(60000))
                return false;
        return true;
    }
    // Everything it said before it ended.
    void drain()
    {
        while (readMore(60000)) {
        }
    }

private:
    bool readMore(int limitMs)
    {
        pollfd ready{progress, POLLIN, 0};
        char buffer[256];
        if (::poll(&ready, 1, limitMs) <= 0)
            return false;
        const ssize_t got = ::read(progress, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        said.append(buffer, std::size_t(got));
        return true;
    }
};

// How long after its mark a kill comes: anywhere up to `span`, which widens
// while kills land before the victim has got as far as the aim is meant for
// and narrows while they land after, so that it settles where half do,
// whatever the speed of the machine at the moment.
class KillAim {
public:
    std::chrono::microseconds next(std::mt19937& random)
    {
        return std::chrono::microseconds(std::uniform_int_distribution<long>(0, long(span_))(random));
    }
    void landed(bool early) { span_ = std::clamp(span_ * (early ? 1.25 : 0.8), 1.0, 1e7); }

private:
    double span_ = 1000; // microseconds
};

struct Kill {
    bool aimed = false;    // false: the victim never began to save
    bool bySignal = false; // not ended by itself
    std::string said;      // its progress, to its end
};

// Starts a victim and kills it, from its start (landing before or as its
// first save begins) or from the beginning of that save (landing inside it
// or after it is done).
Kill killVictim(const std::vector<std::string>& args, bool fromStart, KillAim& aim, std::mt19937& random)
{
    Kill result;
    Victim victim(args);
    if (victim.pid <= 0)
        return result;
    result.aimed = fromStart || victim.waitFor('b');
    if (result.aimed)
        std::this_thread::sleep_for(aim.next(random));
    kill(victim.pid, SIGKILL);
    result.bySignal = test::finish(victim.pid) == -SIGKILL;
    victim.drain();
    result.said = victim.said;
    aim.landed(result.said.find(fromStart ? 'b' : 'e') == std::string::npos);
    return result;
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
    ASSERT_EQ(test::finish(spawn(with(save.command, path, 2))), 0);
    const Bytes first = save.fingerprint(path);
    ASSERT_NE(first, second);

    const int kills = std::getenv("VXM_KILLS") ? std::atoi(std::getenv("VXM_KILLS")) : 200;
    std::mt19937 random(12345);
    KillAim fromStart, fromFirstSave;
    int sawFirst = 0, sawSecond = 0, kept = 0, replaced = 0, killedMidway = 0, insideASave = 0;
    int held = 0; // the file holds the first content, variant 0
    for (int k = 0; k < kills; ++k) {
        const Bytes before = held == 0 ? first : second;
        const bool early = k % 4 == 0;
        const Kill kill = killVictim(with(save.command, path, -1, held), early, early ? fromStart : fromFirstSave, random);
        ASSERT_TRUE(kill.aimed) << "kill " << k << ": the victim never began to save";
        killedMidway += kill.bySignal;
        const std::size_t last = kill.said.find_last_of("be");
        const bool inASave = last != std::string::npos && kill.said[last] == 'b';
        insideASave += inASave;

        const Bytes now = save.fingerprint(path);
        ASSERT_TRUE(now == first || now == second) << "after kill " << k << " the file holds " << now.size() << " bytes";
        // A save that said it was done stays done; one cut short leaves either.
        const long done = std::count(kill.said.begin(), kill.said.end(), 'e');
        if (!inASave) {
            ASSERT_EQ(now == before, done % 2 == 0) << "after kill " << k << ", " << done << " saves done";
        }
        (now == first ? sawFirst : sawSecond) += 1;
        (now == before ? kept : replaced) += 1;
        held = now == first ? 0 : 1;
        std::string error;
        ASSERT_TRUE(save.loads(path, error)) << "after kill " << k << ": " << error;
        ASSERT_LE(strayFiles(path).size(), 1u) << "after kill " << k;
    }
    std::printf("%s: %d kills, %d kept the content, %d replaced it, %d landed inside a save\n", save.name.c_str(),
                kills, kept, replaced, insideASave);
    // The kills must have landed on both sides of a save, and inside one,
    // for this to show anything.
    EXPECT_GT(sawFirst, 0);
    EXPECT_GT(sawSecond, 0);
    EXPECT_GT(kept, 0) << "no kill landed before a save was done";
    EXPECT_GT(replaced, 0) << "no kill landed after a save was done";
    EXPECT_GT(killedMidway, kills / 2);
    EXPECT_GT(insideASave, 0) << "no kill landed between a save's beginning and its end";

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
