// Watching the turns a game file brought (R) plays them on a copy of the
// battle shown meanwhile: the battle itself, its file and its outlets see
// nothing of it.
#include "battle/session/watch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "battle/core/emailGame.h"
#include "battle/core/log.h"
#include "battle/record/turnRecorder.h"
#include "battle/session/options.h"
#include "battle/session/session.h"
#include "battle/simulation/dice.h"
#include "battle/state/battleState.h"
#include "battle/state/soundDoor.h"
#include "support/tempDir.h"

using namespace vxm;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes, so any change the watch makes to it would show in the
// comparison.
std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(WatchTurns, TheReceivedTurnsPlayOnACopyAndTheBattleIsAsItWas)
{
    test::TempDir dir{true};
    const fs::path file = fs::path(dir.path()) / "turn.emg";
    // The test works on a copy, so the corpus file is never written to, and the copy's bytes can
    // be compared before and after.
    fs::copy_file(fs::path(VXM_SOURCE_DIR) / "tests" / "corpus" / "email-turns.emg", file);
    const std::string fileBefore = bytesOf(file);
    logCreate("LogFile.txt");

    session::resetAll();
    Options options;
    options.emailFile = file.string();
    ASSERT_EQ(session::openingFromSwitches(options), session::Opening::Received);
    ASSERT_TRUE(session::loadBattle(options, session::Opening::Received, {[] {}, [] {}, [] {}}));
    ASSERT_FALSE(receivedTurns().empty()) << "the file brings turns to watch";
    int sounds = 0;
    // Every sound that reaches the door is counted. None is expected while watching.
    connectSoundDoor([&](const char*, float, float, float) { ++sounds; });

    const Bytes before = encodeBattle();
    const uint32_t diceBefore = diceState();
    // The address of the shown battle lets the test check that watching swaps in another battle
    // and then brings this one back.
    const Battle* const shown = &battle();
    ASSERT_TRUE(session::startWatching(battle().currentPlayer));
    EXPECT_NE(&battle(), shown) << "the window shows the copy being played";
    int steps = 0;
    bool played = false;
    // The step cap makes a watch that never ends fail the test instead of hanging it.
    while (session::watchingTurns() && steps < 200000) {
        session::watchStep({}, 50, false, false);
        ++steps;
        if (session::watchingTurns()) {
            played = played || encodeBattle() != before;
            // Within this scope battle() is the process's battle, so encodeBattle checks the real
            // battle while the copy is being played.
            BattleScope itself(processBattle);
            EXPECT_EQ(encodeBattle(), before) << "the battle itself is not played on";
        }
    }
    ASSERT_FALSE(session::watchingTurns()) << "the watch ends after the last turn";
    EXPECT_TRUE(played) << "what was shown moved";
    EXPECT_EQ(&battle(), shown);
    EXPECT_EQ(encodeBattle(), before);
    EXPECT_EQ(diceState(), diceBefore) << "the turn's dice are as the turn began";
    EXPECT_EQ(sounds, 0) << "unseen shots are not heard";
    EXPECT_EQ(bytesOf(file), fileBefore) << "no hand-over of a watched turn saves the file";
    connectSoundDoor(nullptr);
    session::resetAll();
}
