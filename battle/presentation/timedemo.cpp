#include "timedemo.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <numbers>
#include <string>

#include "battle/core/log.h"
#include "battle/core/logicTick.h"
#include "battle/view/view.h"
#include "battle/presentation/windowOptions.h"
#include "battle/presentation/frame.h"
#include "battle/presentation/frameCost.h"

namespace vxm {

namespace {
// Close enough that the drawn window stays over the middle of the map, far
// enough that the view sweeps across different terrain.
constexpr float circleRadius = 10.0f;
constexpr CameraPose highPass{0, 0, 10.0f, 0, 45.0f};
constexpr CameraPose lowPass{0, 0, 3.0f, 0, 15.0f};
} // namespace

CameraPose timedemoPose(int32_t frame, int32_t frames)
{
    frames = std::max(frames, 1);
    frame = std::clamp(frame, 0, frames - 1);
    const int32_t half = (frames + 1) / 2;
    const bool high = frame < half;
    const int32_t length = high ? half : std::max(frames - half, 1);
    const float turn = static_cast<float>(high ? frame : frame - half) / static_cast<float>(length);
    const float a = 2.0f * std::numbers::pi_v<float> * turn;

    CameraPose pose = high ? highPass : lowPass;
    pose.x = circleRadius * std::sin(a);
    pose.z = circleRadius * std::cos(a);
    // The view's forward direction at yaw y is (sin y, -cos y); facing the
    // centre from (x, z) means facing (-x, -z).
    float yaw = std::atan2(-pose.x, pose.z) * 180.0f / std::numbers::pi_v<float>;
    if (yaw < 0.0f)
        yaw += 360.0f;
    pose.yaw = yaw >= 360.0f ? 0.0f : yaw;
    return pose;
}

FrameRates summariseFrames(const std::vector<double>& frameSeconds)
{
    FrameRates r;
    r.frames = static_cast<int32_t>(frameSeconds.size());
    if (frameSeconds.empty())
        return r;
    for (double s : frameSeconds)
        r.seconds += s;
    std::vector<double> sorted = frameSeconds;
    std::sort(sorted.begin(), sorted.end());
    auto rate = [](double s) { return s > 0 ? 1.0 / s : 0.0; };
    r.mean = r.seconds > 0 ? r.frames / r.seconds : 0.0;
    r.slowest = rate(sorted.back());
    const std::size_t n = sorted.size();
    const double middle = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    r.median = rate(middle);
    return r;
}

std::string frameRatesLine(const FrameRates& r)
{
    char line[160];
    std::snprintf(line, sizeof line, "%d frames, %.2f seconds, %.1f frames per second (min %.1f, median %.1f)", r.frames,
                  r.seconds, r.mean, r.slowest, r.median);
    return line;
}

namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

// The measuring flight: no input, no logic tick, nothing saved; the camera
// alone moves, so every run over the same battle draws the same frames.
// Compared, each pose is drawn by both renderers one right after the other,
// so that both meet the same load from whatever else the machine runs.
void runTimedemo(int32_t frames, bool compared, std::chrono::steady_clock::time_point started,
                 const volatile std::sig_atomic_t& stop)
{
    struct Path {
        std::vector<double> seconds;
        double cpu = 0; // processor time of every thread, the rasteriser's included
    };
    Path paths[2]; // faster, literal
    FlightCost cost;
    const bool literalOnly = windowOptions().literalDraw;
    double startUp = 0;
    int32_t drawn = 0;
    // A logout or Ctrl+C ends the flight early; what was measured is still told.
    for (; drawn < frames && !stop; ++drawn) {
        windowView().camera = timedemoPose(drawn, frames);
        for (int p = 0; p < 2; ++p) {
            if (!compared && (p == 1) != literalOnly)
                continue;
            setLiteralDraw(p == 1);
            const std::clock_t cpuBefore = std::clock();
            const Clock::time_point before = Clock::now();
            renderFrame();
            const Clock::time_point now = Clock::now();
            if (startUp == 0)
                startUp = secondsBetween(started, now);
            paths[p].seconds.push_back(secondsBetween(before, now));
            paths[p].cpu += static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
        }
        // What is left to win: a frame filling each pixel once, and how many
        // fragments each renderer spends a pixel.
        if (compared)
            measurePose(cost, drawn, frames);
    }
    setLiteralDraw(literalOnly);
    char line[128];
    std::string report;
    auto add = [&report](const std::string& text) { report += text + "\n"; };
    if (drawn < frames) {
        std::snprintf(line, sizeof line, "Stopped after %d of %d frames", drawn, frames);
        add(line);
    }
    for (int p = 0; p < 2; ++p) {
        if (paths[p].seconds.empty())
            continue;
        add((compared ? (p == 0 ? "Faster: " : "Literal: ") : "") + frameRatesLine(summariseFrames(paths[p].seconds)));
        if (p == 0 || !compared) {
            std::snprintf(line, sizeof line, "%.3f seconds from start to the first frame", startUp);
            add(line);
        }
        std::snprintf(line, sizeof line, "%.2f ms of processor time a frame",
                      1000.0 * paths[p].cpu / static_cast<double>(paths[p].seconds.size()));
        add(line);
    }
    if (compared) {
        const FrameRates faster = summariseFrames(paths[0].seconds), literal = summariseFrames(paths[1].seconds);
        std::snprintf(line, sizeof line, "Faster by %.2f times the median frame rate, %.2f times less processor time",
                      literal.median > 0 ? faster.median / literal.median : 0.0,
                      paths[0].cpu > 0 ? paths[1].cpu / paths[0].cpu : 0.0);
        add(line);
        report += flightCostReport(cost, paths[0].cpu, paths[0].seconds.size());
    }
    std::printf("%s", report.c_str());
    std::fflush(stdout);
    logWrite("Timedemo: " + report);
}

} // namespace vxm
