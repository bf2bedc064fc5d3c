// Game files written by an earlier build, kept in tests/corpus/: a hot-seat
// save, an e-mail game with its turn records and history, an exported net
// game and a computer-only battle fought to its end. Every one must still
// load, check and watch to the same battle, and the turn the computer plays
// on from it must write the same bytes, so that a change inside the rules
// that should change nothing is seen to change nothing.
//
// The files and expected.txt were made by this test on the build before such
// a change: VXM_CORPUS_MAKE=DIR writes the files into DIR and
// VXM_CORPUS_EXPECT=FILE writes what it observes of them into FILE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "battle/computer/computer.h"
#include "battle/core/emailGame.h"
#include "battle/core/outcome.h"
#include "battle/core/turnFlow.h"
#include "battle/record/digestStore.h"
#include "battle/record/hotSeat.h"
#include "battle/record/turnRecorder.h"
#include "battle/session/session.h"
#include "battle/session/watchGame.h"
#include "battle/state/battleState.h"
#include "net/battleHost.h"
#include "netFixture.h"

namespace vxm::net {
namespace {

using namespace test;

const fs::path corpusDir = fs::path(VXM_SOURCE_DIR) / "tests" / "corpus";
const char* const corpusFiles[] = {"hotseat.emg", "email-turns.emg", "net-export.emg", "computer-battle.emg"};
constexpr uint32_t nextTurnSeed = 0x600dcafeu;

Blob bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Blob(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string hex(const Digest& d)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : d) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::string summaryText(const BattleSummary& s)
{
    std::ostringstream out;
    out << "player " << s.player << " round " << s.round << " last " << s.lastPlayer << " computers " << s.computers
        << " victor " << s.victor << " over " << s.over;
    return out.str();
}

// Everything this build makes of one corpus file, a line a finding.
std::string observe(const fs::path& path)
{
    std::ostringstream out;
    const std::string name = path.filename().string();
    Blob file;
    BattleSummary summary;
    std::string error;
    const bool imported = importEmailGame(path.string(), file, summary, error);
    out << name << " import " << (imported ? "ok " + summaryText(summary) : "refused: " + error) << "\n";
    if (imported) {
        Digest digest{};
        out << name << " file " << sha256Hex(file) << " digest "
            << (gameFileDigest(file, digest, error) ? hex(digest) : "unreadable") << "\n";
        if (!summary.over) {
            std::vector<TickRun> ticks;
            TurnResult result;
            const bool played = playComputerTurn(file, nextTurnSeed, ticks, result, error);
            out << name << " next turn " << (played ? "ok" : "refused: " + error) << " ticks " << countTicks(ticks)
                << " file " << sha256Hex(result.nextFile) << " digest " << hex(result.digest) << " "
                << summaryText(result.next) << "\n";
        }
    }

    session::resetAll();
    session::stopWatchingGame();
    if (session::loadWatchedGame(path.string(), error)) {
        const std::size_t turns = session::watchedTurnCount();
        session::WatchControls forth;
        forth.forth = true;
        for (std::size_t i = 0; i < turns; ++i)
            session::watchGameStep(InputSnapshot{}, forth);
        out << name << " watch " << turns << " turns, at turn " << session::watchedTurn() << ", battle "
            << hex(battleDigest()) << "\n";
    } else {
        out << name << " watch refused: " << error << "\n";
    }
    session::stopWatchingGame();

    session::resetAll();
    clearExtraBlockSources();
    computer::attachToGameFile();
    const HotSeatLoad load = loadHotSeatGame(path.string(), error);
    out << name << " hot-seat load " << static_cast<int>(load) << " map \"" << hotSeatMapName() << "\" battle "
        << (load == HotSeatLoad::Loaded ? sha256Hex(encodeBattle()) : error) << "\n";
    session::resetAll();
    return out.str();
}

class Corpus : public ::testing::Test {
protected:
    // The digest store and the saves folder belong to a player: keep the
    // test's out of the real ones.
    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        oldHome = home ? home : "";
        setenv("HOME", dir.path.c_str(), 1);
        setenv("XDG_DATA_HOME", (dir.path / "data").c_str(), 1);
    }
    void TearDown() override
    {
        setenv("HOME", oldHome.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        session::resetAll();
    }
    TempDir dir;
    std::string oldHome;
};

// The whole story of this build's corpus, compared line by line so that a
// failure names the file and the finding that changed.
TEST_F(Corpus, EveryFileLoadsChecksAndWatchesAsTheBuildThatWroteIt)
{
    std::string seen;
    for (const char* name : corpusFiles)
        seen += observe(corpusDir / name);
    if (const char* to = std::getenv("VXM_CORPUS_EXPECT")) {
        std::ofstream(to, std::ios::binary) << seen;
        GTEST_SKIP() << "findings written to " << to;
    }
    std::ifstream in(corpusDir / "expected.txt", std::ios::binary);
    std::stringstream expected;
    expected << in.rdbuf();
    std::istringstream want(expected.str());
    std::istringstream got(seen);
    std::string w;
    std::string g;
    int line = 0;
    while (std::getline(want, w)) {
        ++line;
        ASSERT_TRUE(std::getline(got, g)) << "line " << line << " missing: " << w;
        EXPECT_EQ(g, w) << "line " << line;
    }
    EXPECT_FALSE(std::getline(got, g)) << "more findings than expected: " << g;
}

// ---- Making the corpus (once, on the build before a change) ----

// The computer plays `turns` turns of a net game file, as the server does.
Blob playOn(Blob file, int turns, uint32_t seed)
{
    for (int t = 0; t < turns; ++t) {
        BattleSummary summary;
        std::string error;
        EXPECT_TRUE(summarizeGameFile(file, summary, error)) << error;
        if (summary.over)
            break;
        std::vector<TickRun> ticks;
        TurnResult result;
        EXPECT_TRUE(playComputerTurn(file, seed + static_cast<uint32_t>(t), ticks, result, error)) << error;
        file = result.nextFile;
    }
    return file;
}

// Turns played at this desk by the computer with the recorder running, as
// the battle program plays them: the file then carries turn records.
void playRecordedTurns(int turns)
{
    startRecording(true, false);
    for (int t = 0; t < turns && !battleOver(); ++t) {
        for (long i = 0; i < 200000; ++i) {
            const TickOutcome out = session::stepTick();
            if (out.turnPassed) {
                recordHandOver();
                break;
            }
            if (battleOver())
                break;
        }
    }
}

TEST_F(Corpus, MakeFiles)
{
    const char* into = std::getenv("VXM_CORPUS_MAKE");
    if (!into)
        GTEST_SKIP() << "set VXM_CORPUS_MAKE=DIR to write the corpus";
    const fs::path out = into;
    GameFiles files(dir.path, 2);
    const Blob map = bytesOf(files.map);
    const std::vector<Blob> armies{bytesOf(files.armies[0]), bytesOf(files.armies[1])};
    Blob file;
    BattleSummary summary;
    std::string error;
    ASSERT_TRUE(createGameFile("River.vxt", map, armies, 0b11, file, summary, error, {1, 2})) << error;

    const Blob midGame = playOn(file, 6, 1000);
    ASSERT_TRUE(exportEmailGame(midGame, (out / "net-export.emg").string(), error)) << error;

    Blob finished = playOn(midGame, 400, 2000);
    ASSERT_TRUE(summarizeGameFile(finished, summary, error)) << error;
    EXPECT_TRUE(summary.over);
    ASSERT_TRUE(exportEmailGame(finished, (out / "computer-battle.emg").string(), error)) << error;

    // From the middle of the net game on, at a desk: the recorder's turns
    // in an e-mail file, then the same battle saved as hot-seat play.
    session::resetAll();
    ASSERT_TRUE(session::beginTurnFromFile(midGame, 3000, error)) << error;
    playRecordedTurns(3);
    ASSERT_TRUE(saveEmailGame((out / "email-turns.emg").string(), error)) << error;
    playRecordedTurns(1);
    setHotSeatMapName("River.vxt");
    ASSERT_TRUE(saveHotSeatGame((out / "hotseat.emg").string(), 0, error)) << error;
}

} // namespace
} // namespace vxm::net
