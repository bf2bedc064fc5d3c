// Writes the benchmark battle that the timedemo flies over (see
// benchBattleSetup.h).
//
// Usage: vxm_bench_battle <run directory> <e-mail game file>
// The sample map and armies are read from the run directory; the four sample
// armies are fielded twice, by players 0-3 and again by players 4-7.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "battle/core/emailGame.h"
#include "battle/core/log.h"
#include "benchBattleSetup.h"

using namespace vxm;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <run directory> <e-mail game file>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[2]);
    std::error_code ec;
    std::filesystem::current_path(argv[1], ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    install_allegro(SYSTEM_NONE, &errno, std::atexit);
    logCreate((std::filesystem::temp_directory_path() / "vxm_bench_battle.log").string());

    bench::BenchBattle made;
    std::string error;
    if (!bench::setUpBenchBattle(made, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!saveEmailGame(out.string(), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %d units (every %dth a wreck), %d smoky cells\n", out.string().c_str(), made.units,
                made.destroyedEvery, made.smokyCells);
    return 0;
}
