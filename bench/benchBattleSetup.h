// The benchmark battle: the 256 x 256 sample map with all eight players'
// units crowded around its middle, among the village walls, with wrecks and
// smoke, so that a frame holds as much as a big battle ever shows. The
// timedemo flies over it (vxm_bench_battle writes it as a game file); the
// sealed-view benchmark plays a turn on it.
#pragma once

#include <string>

namespace vxm::bench {

struct BenchBattle {
    int units = 0;      // placed
    int smokyCells = 0;
    int destroyedEvery = 0; // every n-th unit placed is a wreck
};

// Builds it as this thread's battle from the sample map and armies in the
// run directory, which must be the working directory (the battle's files are
// looked up below it). False with a sentence when they are not there.
bool setUpBenchBattle(BenchBattle& made, std::string& error);

} // namespace vxm::bench
