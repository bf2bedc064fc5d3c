// Two armies on a small field and the battle program's loop without a
// window: every tick's input, the picked cell inside it, is noted before it
// runs, and each hand-over closes a turn.
// Game files pass between the "programs" as byte streams; the digest store
// lives in a temporary data folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "battle/core/emailGame.h"
#include "battle/core/turnFlow.h"
#include "battle/record/replay.h"
#include "battle/record/turnRecorder.h"
#include "battle/record/turnStart.h"
#include "battle/simulation/visibility.h"
#include "../core/coreFixture.h"

namespace vxm::recordtest {

using namespace vxm::coretest;

class RecordTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        dataHome = std::filesystem::temp_directory_path() / ("vxm-record-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dataHome);
        std::filesystem::create_directories(dataHome);
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        resetRecording();
        drawMap({"........................"}, 24);
        for (int x = 4; x < 20; ++x)
            battle().grid[x][11].terrain = 4; // a wall with a gap at x = 12
        battle().grid[12][11].terrain = 0;
        battle().lastPlayer = 1;
        battle().armyNames[0] = "North";
        battle().armyNames[1] = "South";
        arm(field(0, 0, hqHull, refuelUnitTurret, 2, 20), apShell, 0);
        arm(field(0, 1, mediumHull, lightTurret, 12, 15, 2), heatShell, 20, apShell, 20);
        arm(field(0, 2, lightHull, lightTurret, 18, 14, 2), apShell, 20); // behind the wall from South
        arm(field(1, 0, hqHull, refuelUnitTurret, 2, 2), apShell, 0);
        arm(field(1, 1, lightHull, lightTurret, 12, 7), apShell, 20);
        battle().currentPlayer = 0;
        battle().roundNumber = 0;
    }
    void TearDown() override
    {
        setTurnPassedHook(nullptr);
        resetRecording();
        clearExtraBlockSources();
        forgetTurnStart();
        ::unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(dataHome);
        CoreTest::TearDown();
    }

    // A program starting on the battle as it stands (new), on a received
    // e-mail turn or on a resumed hot-seat save; returns what it said.
    std::vector<std::string> startProgram(const Bytes* file = nullptr, bool received = true)
    {
        resetRecording();
        clearExtraBlockSources();
        clearMessages();
        if (file) {
            resetBattleState();
            resetLogicTick();
            std::string error;
            EXPECT_TRUE(decodeBattle(*file, "turn.emg", error)) << error;
        }
        startRecording(file != nullptr, file != nullptr && received);
        setTurnPassedHook(recordHandOver);
        return texts();
    }

    // One tick as the program's loop runs it, with (x, y) picked.
    TickOutcome live(InputSnapshot in, int x, int y)
    {
        in.cursorX = x;
        in.cursorY = y;
        recordTick(in);
        return runLogicTick(in);
    }

    void liveClick(int x, int y, bool ctrl, bool alt)
    {
        for (const InputSnapshot& in : clickInputs(x, y, ctrl, alt))
            live(in, x, y);
    }

    void liveIdle(int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            live({}, 3, 3);
    }

    // F9 down for a tick and up again; true when the turn passed.
    bool liveF9()
    {
        InputSnapshot f9;
        f9.keyF9 = true;
        const bool passed = live(f9, 3, 3).turnPassed;
        live({}, 3, 3);
        return passed;
    }

    // North's turn: the tank rolls a cell forward, the light tank behind the
    // wall drives out of the gap's line, the tank fires at South's tank
    // twice over, then hands over.
    void northsTurn()
    {
        liveClick(12, 15, false, false);
        InputSnapshot alt;
        alt.alt = true;
        live(alt, 12, 14);
        live({}, 12, 14);
        liveClick(12, 14, true, false);
        liveIdle(40);
        liveClick(18, 14, false, false);
        live(alt, 16, 14);
        live({}, 16, 14);
        liveClick(16, 14, true, false);
        liveIdle(60);
        liveF9();
        liveClick(12, 14, false, false);
        liveClick(12, 7, false, true);
        liveIdle(80);
        ASSERT_TRUE(liveF9());
    }

    // A turn of nothing but the hand-over.
    void quietTurn()
    {
        liveIdle(5);
        liveF9();
        ASSERT_TRUE(liveF9());
    }

    // North opens with a quiet turn, South answers with one, and North,
    // starting on South's file, plays a busy turn; returns North's file.
    Bytes threeTurns()
    {
        startProgram();
        quietTurn();
        const Bytes toSouth = savedFile();
        EXPECT_TRUE(startProgram(&toSouth).empty()) << "the opening is taken as it is";
        quietTurn();
        const Bytes toNorth = savedFile();
        EXPECT_TRUE(startProgram(&toNorth).empty());
        northsTurn();
        return savedFile();
    }

    // What the program writes at the hand-over.
    static Bytes savedFile() { return encodeGameFile(collectExtraBlocks()); }

    // The battle of a file after the receiver has put it into its turn start.
    static Bytes battleOf(const Bytes& file)
    {
        std::string error;
        decodeBattle(file, "turn.emg", error);
        enterTurnStart();
        return encodeBattle();
    }

    // The file with `change` applied to its battle; extra blocks kept.
    static Bytes editedBattle(const Bytes& file, const std::function<void()>& change)
    {
        std::string error;
        decodeBattle(file, "turn.emg", error);
        const std::vector<ExtraBlock> extras = loadedExtraBlocks();
        change();
        return encodeGameFile(extras);
    }

    static TurnRecords recordsOf(const Bytes& file)
    {
        std::string error;
        decodeBattle(file, "turn.emg", error);
        TurnRecords records;
        const ExtraBlock* block = findExtraBlock(loadedExtraBlocks(), TurnRecordBlock);
        EXPECT_TRUE(block && decodeTurnRecords(block->data, records, error)) << error;
        return records;
    }

    std::filesystem::path dataHome;
};

} // namespace vxm::recordtest
