#include "timedemo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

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

} // namespace vxm
