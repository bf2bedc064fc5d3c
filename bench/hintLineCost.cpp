// What the hint line costs a frame, measured in one run: the timedemo's
// camera flight over the training battle's placement (a three-line hint,
// the longest the battle shows), each pose drawn with the hint line and
// without it, one right after the other, so that both meet the same load
// from the rest of the machine. Each frame is finished (glFinish) before
// its clock stops, so the software rasteriser's share is counted too.
// Prints both figures, processor time and median wall time a frame, and
// their difference. bench/hintLine runs it beside the plain timedemo.
//
// Usage: vxm_hint_line_cost FRAMES [VXM switches]   (run where VXM runs,
// basevxm/ beside it, with an X display)
#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "battle/core/log.h"
#include "battle/presentation/windowOptions.h"
#include "battle/presentation/assets.h"
#include "battle/presentation/frame.h"
#include "battle/presentation/hud.h"
#include "battle/presentation/timedemo.h"
#include "battle/session/session.h"
#include "bench/glWindow.h"
#include "battle/view/view.h"

using namespace vxm;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int warmUpFrames = 10;

struct Path {
    std::vector<double> seconds;
    double cpu = 0;
};

void drawFinished()
{
    composeFrame();
    allegro_gl_begin();
    glFinish();
    allegro_gl_end();
}

// One function a kind, never inlined, so that a profiler counts each kind's
// instructions apart: under valgrind --tool=callgrind, with LP_NUM_THREADS=0
// so that the rasteriser works inside glFinish, their inclusive counts are
// the load-free figure bench/hintLine prints.
void hintLine(bool shown)
{
    Options o = windowOptions();
    o.showHints = shown;
    setWindowOptions(o);
}

[[gnu::noinline]] void frameWithHintLine()
{
    hintLine(true);
    drawFinished();
}

[[gnu::noinline]] void frameWithoutHintLine()
{
    hintLine(false);
    drawFinished();
}

void timeFrame(Path& path, bool hints)
{
    const std::clock_t cpuBefore = std::clock();
    const Clock::time_point before = Clock::now();
    if (hints)
        frameWithHintLine();
    else
        frameWithoutHintLine();
    path.seconds.push_back(std::chrono::duration<double>(Clock::now() - before).count());
    path.cpu += static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    allegro_gl_flip();
}

double medianMs(std::vector<double> s)
{
    std::sort(s.begin(), s.end());
    return s.empty() ? 0.0 : 1000.0 * s[s.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::atoi(argv[1]) <= 0) {
        std::fprintf(stderr, "usage: vxm_hint_line_cost FRAMES [VXM switches]\n");
        return 2;
    }
    const int frames = std::atoi(argv[1]);
    if (install_allegro(SYSTEM_AUTODETECT, &errno, std::atexit) != 0 || !system_driver ||
        system_driver->id == SYSTEM_NONE) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    logCreate("LogFile.txt");
    std::vector<const char*> args = {"VXM", "-training"};
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    Options options = parseSwitches(static_cast<int>(args.size()), args.data());
    enterSwitches(options);
    setWindowOptions(options);
    if (!bench::openGlWindow()) {
        std::fprintf(stderr, "no OpenGL window: %s\n", allegro_error);
        return 2;
    }
    setFixedGlState();
    buildFont();
    if (!session::loadBattle(options, session::openingFromSwitches(options),
                             {loadEffectAssets, loadCatalogueModels, loadSceneAssets})) {
        std::fprintf(stderr, "the training battle did not load: see LogFile.txt\n");
        return 1;
    }
    Path with, without;
    // The first frames of each kind build the software rasteriser's shaders
    // and upload the textures: tens of milliseconds once, which would be
    // counted to whichever kind comes first.
    for (int f = 0; f < warmUpFrames; ++f) {
        windowView().camera = timedemoPose(f, frames);
        for (bool hints : {true, false}) {
            hintLine(hints);
            drawFinished();
            allegro_gl_flip();
        }
    }
    for (int f = 0; f < frames; ++f) {
        windowView().camera = timedemoPose(f, frames);
        // Taking turns at who goes first keeps a cache warmed by the other
        // from favouring one.
        if (f % 2 == 0) {
            timeFrame(with, true);
            timeFrame(without, false);
        } else {
            timeFrame(without, false);
            timeFrame(with, true);
        }
    }
    const double n = frames;
    const double cpuWith = 1000.0 * with.cpu / n, cpuWithout = 1000.0 * without.cpu / n;
    const double wallWith = medianMs(with.seconds), wallWithout = medianMs(without.seconds);
    std::printf("%d poses, %dx%d\n", frames, options.screenWidth, options.screenHeight);
    std::printf("With the hint line:    %.3f ms of processor time a frame, median %.3f ms a frame\n", cpuWith, wallWith);
    std::printf("Without the hint line: %.3f ms of processor time a frame, median %.3f ms a frame\n", cpuWithout,
                wallWithout);
    std::printf("The hint line costs %+.3f ms of processor time a frame, %+.3f ms median\n", cpuWith - cpuWithout,
                wallWith - wallWithout);
    return 0;
}
END_OF_MAIN()
