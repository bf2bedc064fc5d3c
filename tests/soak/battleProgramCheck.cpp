/*
 * Runs the battle program as a child and judges it: it must still run after run.seconds, then exit
 * with status 0 within graceSeconds of SIGTERM, with peak resident memory at or under limitMb.
 * checkBattleProgram reports the first of these it fails, and describe turns that verdict into one
 * line.
 */
#include "battleProgramCheck.h"

#include <signal.h>

#include <chrono>
#include <cstdio>

#include "support/childProcess.h"

namespace vxm::test {

BattleProgramVerdict checkBattleProgram(const BattleProgramRun& run)
{
    BattleProgramVerdict verdict;
    const pid_t pid = startChild(run.command, {run.dir, run.unset, run.added});
    if (pid < 0) {
        verdict.fault = "it did not start";
        return verdict;
    }
    rusage usage{};
    const int early = waitUpTo(pid, std::chrono::seconds(run.seconds), &usage);
    if (early != notEnded) {
        // ru_maxrss counts kilobytes here, so 262144 becomes 256.0 MB.
        verdict.peakMb = double(usage.ru_maxrss) / 1024.0;
        verdict.fault = "it ended by itself (status " + std::to_string(early) + ") before " +
                        std::to_string(run.seconds) + " s";
        return verdict;
    }
    kill(pid, SIGTERM);
    int status = waitUpTo(pid, std::chrono::seconds(run.graceSeconds), &usage);
    if (status == notEnded) {
        // SIGKILL cannot be ignored; finish then waits for the child and fills usage, so a peak is
        // still reported.
        kill(pid, SIGKILL);
        finish(pid, &usage);
        verdict.fault = "it did not stop within " + std::to_string(run.graceSeconds) + " s of SIGTERM";
    } else if (status != 0) {
        verdict.fault = "it stopped on SIGTERM with status " + std::to_string(status) + " instead of 0";
    }
    verdict.peakMb = double(usage.ru_maxrss) / 1024.0;
    // Memory is judged only when no earlier fault was found, so a failing run keeps its first
    // reason.
    if (verdict.fault.empty() && verdict.peakMb > run.limitMb) {
        char figures[96];
        std::snprintf(figures, sizeof figures, "its peak resident memory %.1f MB is over the %.0f MB target",
                      verdict.peakMb, run.limitMb);
        verdict.fault = figures;
    }
    return verdict;
}

std::string describe(const BattleProgramRun& run, const BattleProgramVerdict& verdict)
{
    char line[160];
    // peakMb stays at -1 only when the child never started, so that case prints no figure.
    if (verdict.fault.empty())
        std::snprintf(line, sizeof line,
                      "VXM playing on for %d s: peak resident memory %.1f MB, under the %.0f MB target; "
                      "it stopped on SIGTERM",
                      run.seconds, verdict.peakMb, run.limitMb);
    else if (verdict.peakMb >= 0)
        std::snprintf(line, sizeof line, "VXM FAILED after %d s (peak resident memory %.1f MB): ", run.seconds,
                      verdict.peakMb);
    else
        std::snprintf(line, sizeof line, "VXM FAILED: ");
    return line + verdict.fault;
}

} // namespace vxm::test
