// The timedemo: a fixed camera flight over the middle of the map that draws
// frames as fast as they come and reports the frame rate, so that renderers,
// switches and machines can be compared on the same scene.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "battle/core/logicTick.h"
#include "battle/view/view.h"

namespace vxm {

// Where the camera is at frame `frame` of `frames`: the first half circles
// high over the map centre looking down steeply, the second half circles
// lower looking out towards the horizon, each one slow full turn. The eye
// always looks at the centre.
CameraPose timedemoPose(int32_t frame, int32_t frames);

struct FrameRates {
    int32_t frames = 0;
    double seconds = 0;
    double mean = 0;   // frames / seconds
    double slowest = 0; // the frame rate of the slowest frame
    double median = 0;  // the frame rate of the median frame time
};

// From the time each frame took, in seconds.
FrameRates summariseFrames(const std::vector<double>& frameSeconds);

// "N frames, S seconds, F frames per second (min M, median D)".
std::string frameRatesLine(const FrameRates& r);

// The measuring flight: `frames` frames along the poses above with no input,
// no logic tick and nothing saved; with `compared`, every pose is drawn by
// both renderers. Prints and logs the figures; `started` is when the program
// began (for the time to the first frame), `stop` ends the flight early.
void runTimedemo(int32_t frames, bool compared, std::chrono::steady_clock::time_point started,
                 const volatile std::sig_atomic_t& stop);

} // namespace vxm
