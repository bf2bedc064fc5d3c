// What a frame costs the rasteriser. On a software renderer a big scene is
// bound by fill: the time goes into the fragments each pixel receives, so the
// figures that tell where to save are how many fragments a pixel gets, pass
// by pass, and how fast a frame goes that fills every pixel exactly once.
//
// The overdraw is counted with occlusion queries (OpenGL 1.5, or the ARB
// extension), which any Mesa offers; it is a measurement only, never part of
// drawing the battle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vxm {

// Fragments a pixel of the window received in one pass of the frame:
// `rasterised` with the depth test passing everything (what the rasteriser
// had to consider), `written` with the frame's own depth test (what survived
// it and was textured and stored).
struct PassFill {
    std::string pass;
    double rasterised = 0;
    double written = 0;
};

struct Overdraw {
    bool measured = false; // false without occlusion queries
    std::vector<PassFill> passes; // in drawing order
    double rasterised = 0;
    double written = 0;
};

// Draws the frame of the current camera twice into the back buffer (nothing
// is shown) and counts the fragments of each pass.
Overdraw measureOverdraw();
// Sums of several measurements, pass by pass, divided by their number.
Overdraw averageOverdraw(const std::vector<Overdraw>& measured);
// "Overdraw: R fragments rasterised and W written a pixel (pass R/W, ...)".
std::string overdrawLine(const Overdraw& o);

// The fill ceiling: the terrain of the drawn window and the map, then the
// sky behind them, each pixel filled once and nothing else (no smoke, units,
// shots or overlay); drawn with the faster renderer and shown.
void renderFillCeilingFrame();

// What a compared timedemo adds to its figures: the fill ceiling drawn at
// every pose, timed like the renderers, and the overdraw of both renderers
// counted at eight poses along the flight.
struct FlightCost {
    std::vector<double> ceilingSeconds;
    double ceilingCpu = 0; // processor time of every thread
    std::vector<Overdraw> faster, literal;
};
// At the pose of frame `frame` of `frames`, after both renderers drew it.
void measurePose(FlightCost& cost, int32_t frame, int32_t frames);
// The lines to print: the fill ceiling's frame rates and processor time, how
// much of the faster frame's processor time it is, and both overdraws.
std::string flightCostReport(const FlightCost& cost, double fasterCpuSeconds, std::size_t fasterFrames);

// Called by the frame between its passes; counts while a measurement runs.
void notePass(const char* pass);

} // namespace vxm
