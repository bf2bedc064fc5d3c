/*
 * Measures what a frame costs the rasteriser. measureOverdraw draws the current frame twice
 * through countedFrame, first with every depth test passing and then with GL_LEQUAL. During each
 * draw the file-level `counting` points at a PassQueries, so every notePass call from the frame
 * ends the previous occlusion query and opens one for the named pass. Sample counts are divided by
 * the window's pixel count and summed pass by pass into an Overdraw, which averageOverdraw
 * combines and overdrawLine formats. measurePose times renderFillCeilingFrame at each pose and
 * takes both renderers' overdraw at regular poses, and flightCostReport turns the gathered
 * FlightCost into text.
 */
#include "frameCost.h"

#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "battle/core/logicTick.h"
#include "battle/view/view.h"
#include "battle/presentation/windowOptions.h"
#include "frame.h"
#include "scene.h"
#include "terrain.h"
#include "timedemo.h"

namespace vxm {

namespace {

// The passes of the frame being counted, each with its own query; null
// while nothing is measured, so that a normal frame pays one test a pass.
struct PassQueries {
    // Parallel to `queries`: entry i names the pass whose fragments query i counts.
    std::vector<std::string> names;
    std::vector<GLuint> queries;
    // True while a samples-passed query has been begun and not yet ended; only one can be active
    // at a time, which is why next() closes first.
    bool open = false;

    void close()
    {
        if (open)
            glEndQueryARB(GL_SAMPLES_PASSED_ARB);
        open = false;
    }
    void next(const char* pass)
    {
        close();
        GLuint q = 0;
        glGenQueriesARB(1, &q);
        // When no query name is generated, the pass is not recorded and nothing is begun, so its
        // fragments appear in no count.
        if (q == 0)
            return;
        names.emplace_back(pass);
        queries.push_back(q);
        glBeginQueryARB(GL_SAMPLES_PASSED_ARB, q);
        open = true;
    }
    // Fragments of each pass, in drawing order; the queries are freed.
    std::vector<std::pair<std::string, double>> collect()
    {
        close();
        std::vector<std::pair<std::string, double>> out;
        for (std::size_t i = 0; i < queries.size(); ++i) {
            GLuint samples = 0;
            // GL_QUERY_RESULT_ARB waits until the result is available, so collecting stalls until
            // the frame's drawing has finished.
            glGetQueryObjectuivARB(queries[i], GL_QUERY_RESULT_ARB, &samples);
            out.emplace_back(names[i], static_cast<double>(samples));
        }
        if (!queries.empty())
            glDeleteQueriesARB(static_cast<GLsizei>(queries.size()), queries.data());
        queries.clear();
        names.clear();
        return out;
    }
};

// Set only inside countedFrame, to a PassQueries on its stack; null otherwise, so notePass does
// nothing outside a measurement.
PassQueries* counting = nullptr;

std::vector<std::pair<std::string, double>> countedFrame(GLenum depthFunc)
{
    PassQueries passes;
    allegro_gl_begin();
    glDepthFunc(depthFunc);
    allegro_gl_end();
    counting = &passes;
    composeFrame();
    counting = nullptr;
    allegro_gl_begin();
    auto counts = passes.collect();
    // Leaves the depth function at GL_LEQUAL whichever test was measured, the same test the second
    // measurement uses as the frame's own.
    glDepthFunc(GL_LEQUAL);
    allegro_gl_end();
    return counts;
}

// Finds a pass by name or appends it with zero fill, so passes keep the order they were first seen
// in, and a name repeated within one frame adds into a single entry.
PassFill& passNamed(Overdraw& o, const std::string& name)
{
    for (PassFill& p : o.passes)
        if (p.pass == name)
            return p;
    o.passes.push_back({name, 0, 0});
    return o.passes.back();
}

} // namespace

void notePass(const char* pass)
{
    if (counting)
        counting->next(pass);
}

Overdraw measureOverdraw()
{
    Overdraw o;
    const int32_t width = windowOptions().screenWidth, height = windowOptions().screenHeight;
    // Without the extension, or with an empty window that would make the divisor zero, the result
    // stays unmeasured.
    if (!allegro_gl_extensions_GL.ARB_occlusion_query || width <= 0 || height <= 0)
        return o;
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    // Passing every depth test, every fragment a pass sends is counted,
    // whether the frame's own test would keep it or not.
    for (const auto& [pass, samples] : countedFrame(GL_ALWAYS)) {
        // Fragments a pixel: 1382400 samples in a 1280 x 720 window (921600 pixels) give 1.5.
        passNamed(o, pass).rasterised += samples / pixels;
        o.rasterised += samples / pixels;
    }
    for (const auto& [pass, samples] : countedFrame(GL_LEQUAL)) {
        passNamed(o, pass).written += samples / pixels;
        o.written += samples / pixels;
    }
    o.measured = true;
    return o;
}

// Only measured entries count. A pass missing from some of them adds zero there but is still
// divided by n, so 2.0 in one of two measurements averages 1.0. With none measured, the result is
// a default, unmeasured Overdraw.
Overdraw averageOverdraw(const std::vector<Overdraw>& measured)
{
    Overdraw sum;
    int n = 0;
    for (const Overdraw& o : measured) {
        if (!o.measured)
            continue;
        ++n;
        for (const PassFill& p : o.passes) {
            PassFill& s = passNamed(sum, p.pass);
            s.rasterised += p.rasterised;
            s.written += p.written;
        }
        sum.rasterised += o.rasterised;
        sum.written += o.written;
    }
    if (n == 0)
        return {};
    for (PassFill& p : sum.passes) {
        p.rasterised /= n;
        p.written /= n;
    }
    sum.rasterised /= n;
    sum.written /= n;
    sum.measured = true;
    return sum;
}

std::string overdrawLine(const Overdraw& o)
{
    if (!o.measured)
        return "Overdraw not measured: the driver has no occlusion queries";
    char part[128];
    std::snprintf(part, sizeof part, "Overdraw: %.2f fragments rasterised and %.2f written a pixel (", o.rasterised,
                  o.written);
    std::string line = part;
    for (std::size_t i = 0; i < o.passes.size(); ++i) {
        std::snprintf(part, sizeof part, "%s%s %.2f/%.2f", i ? ", " : "", o.passes[i].pass.c_str(),
                      o.passes[i].rasterised, o.passes[i].written);
        line += part;
    }
    return line + ")";
}

void renderFillCeilingFrame()
{
    const bool literal = windowOptions().literalDraw;
    // Forces the faster renderer for the ceiling and restores the window's own setting after the
    // flip.
    setLiteralDraw(false);
    allegro_gl_begin();
    computeDrawnWindow();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    loadCameraProjection();
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat eye[] = {windowView().camera.x, windowView().camera.height, windowView().camera.z, 1.0f};
    glLightfv(GL_LIGHT1, GL_POSITION, eye);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    drawTerrain();
    drawSky(true);
    glFlush();
    allegro_gl_end();
    allegro_gl_flip();
    setLiteralDraw(literal);
}

void measurePose(FlightCost& cost, int32_t frame, int32_t frames)
{
    const std::clock_t cpuBefore = std::clock();
    const auto before = std::chrono::steady_clock::now();
    renderFillCeilingFrame();
    cost.ceilingSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
    cost.ceilingCpu += static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    // Overdraw is taken only every (frames / 8)-th frame, or every frame when frames is below 8.
    // For 100 frames that means frames 0, 12, ..., 96: nine poses.
    if (frame % std::max(frames / 8, 1) != 0)
        return;
    const bool literal = windowOptions().literalDraw;
    setLiteralDraw(false);
    cost.faster.push_back(measureOverdraw());
    setLiteralDraw(true);
    cost.literal.push_back(measureOverdraw());
    setLiteralDraw(literal);
}

std::string flightCostReport(const FlightCost& cost, double fasterCpuSeconds, std::size_t fasterFrames)
{
    std::string report;
    char line[160];
    if (!cost.ceilingSeconds.empty()) {
        // Compares average processor time per ceiling frame with the faster renderer's. For
        // example, 4 ms against 10 ms prints 40 %, and the figure is 0 when no faster frames were
        // counted.
        const double perFrame = cost.ceilingCpu / static_cast<double>(cost.ceilingSeconds.size());
        const double faster = fasterFrames ? fasterCpuSeconds / static_cast<double>(fasterFrames) : 0.0;
        report += "Fill ceiling (terrain and sky alone): " + frameRatesLine(summariseFrames(cost.ceilingSeconds)) + "\n";
        std::snprintf(line, sizeof line, "%.2f ms of processor time a frame, %.0f %% of the faster frame's\n",
                      1000.0 * perFrame, faster > 0 ? 100.0 * perFrame / faster : 0.0);
        report += line;
    }
    if (!cost.faster.empty())
        report += "Faster " + overdrawLine(averageOverdraw(cost.faster)) + "\n";
    if (!cost.literal.empty())
        report += "Literal " + overdrawLine(averageOverdraw(cost.literal)) + "\n";
    return report;
}

} // namespace vxm
