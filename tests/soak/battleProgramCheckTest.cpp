// The long-run check fails each way the battle program can fail it, and
// passes a program that plays on, stops when asked and stays small.
#include <gtest/gtest.h>

#include <string>

#include "battleProgramCheck.h"

using namespace vxm::test;

TEST(BattleProgramCheck, FailsAProgramThatEndsEarlyIgnoresTheStopOrGrowsTooLarge)
{
    struct Case {
        const char* mode;
        const char* fault; // a piece of it; empty: passes
    };
    const Case cases[] = {
        {"plays", ""},
        {"ends", "ended by itself (status 0) before 1 s"},
        {"deaf", "did not stop within 1 s of SIGTERM"},
        {"crashes", "with status -15 instead of 0"},
        {"grows", "over the 200 MB target"},
    };
    for (const Case& c : cases) {
        BattleProgramRun run;
        run.command = {STAND_IN_PROGRAM, c.mode};
        run.seconds = 1;
        // A program that stops does so once it can (the one that grows once
        // its memory is filled, which a busy machine takes seconds over); a
        // minute is a hang. The deaf one is waited for as its fault says.
        run.graceSeconds = std::string(c.mode) == "deaf" ? 1 : 60;
        const BattleProgramVerdict verdict = checkBattleProgram(run);
        const std::string line = describe(run, verdict);
        if (*c.fault == '\0') {
            EXPECT_EQ(verdict.fault, "") << c.mode;
            EXPECT_GT(verdict.peakMb, 0.0) << c.mode;
            EXPECT_NE(line.find("under the 200 MB target"), std::string::npos) << line;
        } else {
            EXPECT_NE(verdict.fault.find(c.fault), std::string::npos) << c.mode << ": " << verdict.fault;
            EXPECT_EQ(line.find("under the"), std::string::npos) << line;
            EXPECT_NE(line.find("FAILED"), std::string::npos) << line;
        }
    }
    // The memory figure of a program that grew is the one compared.
    BattleProgramRun grown;
    grown.command = {STAND_IN_PROGRAM, "grows"};
    grown.seconds = 1;
    grown.graceSeconds = 60;
    EXPECT_GT(checkBattleProgram(grown).peakMb, 250.0);

    BattleProgramRun missing;
    missing.command = {"/nonexistent/VXM"};
    EXPECT_EQ(checkBattleProgram(missing).fault, "it did not start");
}
