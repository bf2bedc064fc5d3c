// Random map generation: rivers that wander from west to east, bridges on a
// few columns, then straight walls and roads laid in two legs from a start
// cell on Grass.
//
// The draws come from the tool's own 32-bit linear congruential generator so
// that a seed gives the same map on every machine; the form and the command
// line both run the same generate().
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "battle/data/mapFile.h"

namespace vxm {

class Lcg {
public:
    explicit Lcg(uint32_t seed = 0) : state_(seed) {}
    void seed(uint32_t seed) { state_ = seed; }
    uint32_t state() const { return state_; }
    // 0..32767
    int draw()
    {
        state_ = state_ * 22695477u + 1u;
        return int((state_ >> 16) & 0x7FFFu);
    }

private:
    uint32_t state_;
};

// The scroll bars' ranges and start values.
struct GenSettings {
    int width = 64;      // 64..256
    int height = 64;     // 64..256
    int road = 30;       // 0..100
    int rivers = 2;      // 0..10
    int riverWidth = 5;  // 2..20
    int walls = 20;      // 0..100
};

struct SettingRange {
    const char* option; // command-line name, without "--"
    int GenSettings::*field;
    int low, high;
};
inline constexpr std::array<SettingRange, 6> settingRanges = {{
    {"width", &GenSettings::width, 64, 256},
    {"height", &GenSettings::height, 64, 256},
    {"road", &GenSettings::road, 0, 100},
    {"rivers", &GenSettings::rivers, 0, 10},
    {"river-width", &GenSettings::riverWidth, 2, 20},
    {"walls", &GenSettings::walls, 0, 100},
}};

class MapGenerator {
public:
    explicit MapGenerator(uint32_t seed) : random_(seed) {}

    Lcg& random() { return random_; }

    // Each stage names itself through `stage` before it runs.
    using StageReport = std::function<void(const char* text)>;
    void generate(const GenSettings& settings, const StageReport& stage = {});

    // The stages, open to tests; width and height are those of the last
    // setSize() or generate().
    void setSize(int width, int height);
    void clearMap();
    void addRivers(int rivers, int riverWidth);
    void addBridges();
    void addLines(int walls, int road);

    int width() const { return width_; }
    int height() const { return height_; }
    int32_t cell(int x, int y) const { return cells_[std::size_t(x)][std::size_t(y)]; }
    void setCell(int x, int y, int32_t code) { cells_[std::size_t(x)][std::size_t(y)] = code; }
    // The width x height corner, as a map file holds it.
    MapData map() const;

    // Steps lost because no Grass cell was left for a leg start (0 normally).
    int abandonedSteps() const { return abandonedSteps_; }

private:
    struct LineState;
    bool inside(int x, int y) const { return x >= 0 && x < width_ && y >= 0 && y < height_; }
    bool startLeg(LineState& line);

    Lcg random_;
    int width_ = 64;
    int height_ = 64;
    int abandonedSteps_ = 0;
    std::array<std::array<int32_t, maxMapSize>, maxMapSize> cells_{};
};

// The window-less mode: parses "--width W --height H --road R --rivers N
// --river-width K --walls L --seed S --output FILE", generates and writes the
// map. Problems go to `err` as one sentence; the result is the exit status.
// A map written with dropped steps is a success with a warning in `err`.
// "--help" puts the usage text into `out` and does nothing else.
// `now` seeds the generator when no --seed is given.
int runCommandLine(const std::vector<std::string>& args, uint32_t now, std::string& err, std::string* out = nullptr);

std::string commandLineUsage();

// How the form and the command line word lost steps.
std::string droppedStepsNote(int steps);

// True when the arguments ask for the window-less mode.
bool wantsCommandLine(int argc, char** argv);

} // namespace vxm
