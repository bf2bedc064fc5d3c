// Where a frame's time goes on the renderer at hand: the timedemo's camera
// flight over a saved battle, each pose drawn by the faster renderer, by the
// literal one and as the fill ceiling (the terrain and the sky alone, every
// pixel filled once), all in the same run; then the overdraw of both
// renderers, counted at eight poses of the flight.
//
// Usage: vxm_frame_cost FRAMES [ONLY] -email FILE [-nounits] [-shots] [VXM switches]
//   ONLY, when given, is one of faster, literal, ceiling: only that frame is
//   drawn at each pose (for a profiler's instruction count) and no overdraw is
//   counted. -nounits leaves the units' models out, to show what they cost.
//   -shots writes two poses of the flight drawn by each renderer, as
//   frame<N>-faster.ppm and frame<N>-literal.ppm, to be looked at.
// Run it where VXM would run (basevxm/ beside it) with an X display; every
// VXM switch that changes the picture (-width, -bigview, -farview, -bilinear)
// applies.
#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <string>
#include <vector>

#include "battle/core/emailGame.h"
#include "battle/core/log.h"
#include "battle/core/logicTick.h"
#include "battle/view/view.h"
#include "battle/presentation/windowOptions.h"
#include "battle/presentation/assets.h"
#include "battle/presentation/frame.h"
#include "battle/presentation/frameCost.h"
#include "battle/presentation/hud.h"
#include "battle/presentation/model.h"
#include "battle/data/catalogue.h"
#include "battle/presentation/timedemo.h"
#include "battle/simulation/visibility.h"
#include "battle/state/battleState.h"
#include "bench/glWindow.h"

using namespace vxm;

namespace {

using Clock = std::chrono::steady_clock;

struct Path {
    const char* name;
    void (*draw)();
    bool literal;
    std::vector<double> seconds;
    double cpu = 0;
};

void drawFrame() { renderFrame(); }

// The frame of the current pose as a binary PPM, top row first.
void writeShot(const std::string& file)
{
    composeFrame();
    const int w = windowOptions().screenWidth, h = windowOptions().screenHeight;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    allegro_gl_begin();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    allegro_gl_end();
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        return;
    std::fprintf(out, "P6 %d %d 255\n", w, h);
    for (int y = h - 1; y >= 0; --y)
        std::fwrite(&pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 3], 1,
                    static_cast<std::size_t>(w) * 3, out);
    std::fclose(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::atoi(argv[1]) <= 0) {
        std::fprintf(stderr,
                     "usage: vxm_frame_cost FRAMES [faster|literal|ceiling] -email FILE [-nounits] [-shots] [VXM switches]\n");
        return 2;
    }
    const int frames = std::atoi(argv[1]);
    std::string only;
    bool noUnits = false;
    bool shots = false;
    int first = 2;
    if (argc > 2 && argv[2][0] != '-')
        only = argv[first++];
    const Clock::time_point start = Clock::now();
    if (install_allegro(SYSTEM_AUTODETECT, &errno, std::atexit) != 0 || !system_driver ||
        system_driver->id == SYSTEM_NONE) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    logCreate("LogFile.txt");
    std::vector<const char*> args = {"VXM"};
    for (int i = first; i < argc; ++i) {
        if (std::strcmp(argv[i], "-nounits") == 0)
            noUnits = true;
        else if (std::strcmp(argv[i], "-shots") == 0)
            shots = true;
        else
            args.push_back(argv[i]);
    }
    const Options options = parseSwitches(static_cast<int>(args.size()), args.data());
    enterSwitches(options);
    setWindowOptions(options);
    if (options.emailFile.empty()) {
        std::fprintf(stderr, "-email FILE is needed\n");
        return 2;
    }
    if (!bench::openGlWindow()) {
        std::fprintf(stderr, "no OpenGL window: %s\n", allegro_error);
        return 2;
    }
    setFixedGlState();
    buildFont();
    resetOccupancy();
    resetLogicTick();
    loadEffectAssets();
    std::string error;
    if (loadEmailGame(options.emailFile.str(), error) == EmailLoad::Damaged) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    loadCatalogueModels();
    loadSceneAssets();
    resetCamera(windowView(), battle().currentPlayer);
    updateVisibility();
    long triangles = 0;
    int fielded = 0;
    for (int p = 0; p < playerCount; ++p)
        for (int slot = 0; slot < slotsPerPlayer; ++slot) {
            const Unit& u = unitAt(p, slot);
            if (!u.present || !u.placed || !validHull(u.hullType) || !validTurret(u.turretType))
                continue;
            ++fielded;
            for (const Model* m : {hullTypes[u.hullType].model, turretTypes[u.turretType].model})
                triangles += m ? m->faceCount : 0;
        }
    if (noUnits) {
        for (HullType& h : hullTypes)
            h.model = nullptr;
        for (TurretType& t : turretTypes)
            t.model = nullptr;
        contactModel = nullptr;
    }
    const double startUp = std::chrono::duration<double>(Clock::now() - start).count();

    Path paths[] = {{"Faster", drawFrame, false, {}, 0},
                    {"Literal", drawFrame, true, {}, 0},
                    {"Fill ceiling", renderFillCeilingFrame, false, {}, 0}};
    std::vector<Overdraw> fasterFill, literalFill;
    for (int f = 0; f < frames; ++f) {
        windowView().camera = timedemoPose(f, frames);
        for (Path& p : paths) {
            if (!only.empty() && only != (p.literal ? "literal" : p.draw == drawFrame ? "faster" : "ceiling"))
                continue;
            setLiteralDraw(p.literal);
            const std::clock_t cpuBefore = std::clock();
            const Clock::time_point before = Clock::now();
            p.draw();
            p.seconds.push_back(std::chrono::duration<double>(Clock::now() - before).count());
            p.cpu += static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
        }
        if (only.empty() && f % std::max(frames / 8, 1) == 0) {
            setLiteralDraw(false);
            fasterFill.push_back(measureOverdraw());
            setLiteralDraw(true);
            literalFill.push_back(measureOverdraw());
        }
    }
    setLiteralDraw(false);
    if (shots)
        for (int f : {0, frames * 3 / 4})
            for (bool literal : {false, true}) {
                windowView().camera = timedemoPose(f, frames);
                setLiteralDraw(literal);
                writeShot("frame" + std::to_string(f) + (literal ? "-literal.ppm" : "-faster.ppm"));
            }
    setLiteralDraw(false);

    std::printf("%d frames at %d x %d, %.3f s to the first frame; %d units fielded, %ld triangles in their models%s\n",
                frames, options.screenWidth, options.screenHeight, startUp, fielded, triangles, noUnits ? " (left out)" : "");
    for (const Path& p : paths) {
        if (p.seconds.empty())
            continue;
        std::printf("%-13s %s, %.2f ms of processor time a frame\n", (std::string(p.name) + ":").c_str(),
                    frameRatesLine(summariseFrames(p.seconds)).c_str(),
                    1000.0 * p.cpu / static_cast<double>(p.seconds.size()));
    }
    if (only.empty()) {
        std::printf("Faster       %s\n", overdrawLine(averageOverdraw(fasterFill)).c_str());
        std::printf("Literal      %s\n", overdrawLine(averageOverdraw(literalFill)).c_str());
        const double faster = paths[0].cpu, literal = paths[1].cpu, ceiling = paths[2].cpu;
        if (faster > 0 && ceiling > 0)
            std::printf("Processor time: literal %.2f, fill ceiling %.2f times the faster frame's\n", literal / faster,
                        ceiling / faster);
    }
    freeEffectAssets();
    return 0;
}
