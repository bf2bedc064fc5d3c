// The battle program's long-run check: it must still be playing after the
// given time, stop within a grace period when asked as a logout asks
// (SIGTERM, which it answers like Ctrl+Q, status 0), and its peak resident
// memory must stay under what a player's machine is promised.
//
// The soak prints the figure; this says whether it passes, so that a program
// that ends early, ignores the signal or grows too large fails the run
// instead of printing a figure nobody compares.
#pragma once

#include <string>
#include <vector>

namespace vxm::test {

inline constexpr double battleProgramMemoryLimitMb = 200.0;

struct BattleProgramRun {
    std::vector<std::string> command; // the program first
    std::string dir;                  // its working folder
    std::vector<std::string> unset;   // environment names it must not see
    std::vector<std::string> added;   // NAME=value entries it gets
    int seconds = 30;                 // how long it plays on before it is asked to stop
    int graceSeconds = 10;            // how long it may take to stop
    double limitMb = battleProgramMemoryLimitMb;
};

struct BattleProgramVerdict {
    double peakMb = -1;  // peak resident memory; negative when never started
    std::string fault;   // empty when it passes
};

BattleProgramVerdict checkBattleProgram(const BattleProgramRun& run);

// The soak's line for the verdict: the figure, the target, and the fault.
std::string describe(const BattleProgramRun& run, const BattleProgramVerdict& verdict);

} // namespace vxm::test
