/*
 * Carries out the generation stages on a fixed maxMapSize-square cell array and drives the
 * window-less mode. generate() runs the stages in an order each one relies on: clear to Grass, lay
 * rivers of Water across the columns from x 0 to the last, turn a few whole columns of that Water
 * into Bridge, then walls on Grass and roads that turn Water into Bridge. Every random choice
 * comes from the one Lcg in a fixed sequence, so seed and settings fix the map. The command-line
 * half reads option/value pairs against settingRanges and reports each problem as one sentence.
 */
#include "tools/mapgen/mapGenerator.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

namespace vxm {

namespace {
// Only the even entries are used: lines run along the axes.
constexpr int dirX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
// A draw k in 0..3 picks entry 2k: (0,1), (1,0), (0,-1), (-1,0).
constexpr int dirY[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// The draw that ends a leg.
constexpr int legEnd = 9;
// Draw pairs tried per cell of the map before a leg start gives up: enough
// to find a single Grass cell left on a full map with near certainty.
constexpr int legStartTriesPerCell = 16;
} // namespace

// The line being drawn. x and y are its current cell and sx and sy its step. x0 and y0 hold its
// start cell, and bx and by the reverse step kept for the second leg. legPending is true between
// the two legs, and d holds the last draw, with legEnd asking for a new leg.
struct MapGenerator::LineState {
    int x = 0, y = 0;
    int sx = 0, sy = 0;
    int x0 = 0, y0 = 0;
    int bx = 0, by = 0;
    bool legPending = false;
    // Starts at legEnd, so the first step of addLines begins a leg.
    int d = legEnd;
};

void MapGenerator::setSize(int width, int height)
{
    width_ = width;
    height_ = height;
}

void MapGenerator::generate(const GenSettings& settings, const StageReport& stage)
{
    // An empty StageReport, as runCommandLine passes, is skipped.
    auto report = [&](const char* text) {
        if (stage)
            stage(text);
    };
    // The settings' size replaces any earlier setSize, so every stage below works on it.
    setSize(settings.width, settings.height);
    report("Generating: Clearing Map");
    clearMap();
    report("Generating: Adding Rivers");
    addRivers(settings.rivers, settings.riverWidth);
    report("Generating: Adding Bridges");
    addBridges();
    report("Generating: Adding Roads");
    addLines(settings.walls, settings.road);
}

void MapGenerator::clearMap()
{
    for (int x = 0; x < width_; ++x)
        for (int y = 0; y < height_; ++y)
            cells_[x][y] = Grass;
}

void MapGenerator::addRivers(int rivers, int riverWidth)
{
    // Draws 0, 1 and 2 set the drift to -1, 0 and +1, and draws 3..9 keep it, so a river runs
    // straight or slants for stretches. Because the drift lives outside the loop, a new river
    // starts on the slope the last one ended with.
    int riverDrift = 0; // carried from one river to the next
    for (int r = 0; r < rivers; ++r) {
        int y = random_.draw() % height_;
        for (int x = 0; x < width_; ++x) {
            int c = random_.draw() % 10;
            if (c <= 2)
                riverDrift = c - 1;
            // The band covers rows y..y+riverWidth-1; for example y 10 and width 5 give rows
            // 10..14. Rows that drifted off the map are skipped.
            for (int i = 0; i < riverWidth; ++i)
                if (y + i >= 0 && y + i < height_)
                    cells_[x][y + i] = Water;
            y += riverDrift;
        }
    }
}

void MapGenerator::addBridges()
{
    // One bridge per 24 columns plus one: 64 wide gives 3 and 256 gives 11. A column drawn twice
    // yields fewer distinct bridges.
    int bridges = width_ / 24 + 1;
    for (int b = 0; b < bridges; ++b) {
        int x = random_.draw() % width_;
        // Every Water cell in the column, across all rivers, becomes Bridge.
        for (int y = 0; y < height_; ++y)
            if (cells_[x][y] == Water)
                cells_[x][y] = Bridge;
    }
}

bool MapGenerator::startLeg(LineState& line)
{
    if (line.legPending) {
        line.legPending = false;
        line.sx = line.bx;
        line.sy = line.by;
        // Placed one step before the start because addLines steps before it writes. Example: start
        // (10,10) with a first leg heading (0,1) gives a step of (0,-1) and x,y of (10,11), so the
        // second leg's first step lands on (10,10), a cell the first leg never wrote.
        line.x = line.x0 - line.sx;
        line.y = line.y0 - line.sy;
        return true;
    }
    // A map without Grass would keep the search going forever.
    long tries = long(width_) * height_ * legStartTriesPerCell;
    for (;;) {
        line.x = random_.draw() % width_;
        line.y = random_.draw() % height_;
        if (cells_[line.x][line.y] == Grass)
            break;
        if (--tries == 0)
            return false;
    }
    // The first leg leaves from here; the start cell and the reverse step are kept so the next
    // call can send the second leg the other way.
    line.legPending = true;
    line.x0 = line.x;
    line.y0 = line.y;
    int k = random_.draw() % 4;
    line.sx = dirX[2 * k];
    line.sy = dirY[2 * k];
    line.bx = -line.sx;
    line.by = -line.sy;
    return true;
}

void MapGenerator::addLines(int walls, int road)
{
    abandonedSteps_ = 0;
    // The budgets scale with the map width only: walls 20 and road 30 on a 64-wide map give 320
    // and 480 steps.
    int wallSteps = walls * width_ / 4;
    int roadSteps = road * width_ / 4;
    // One LineState serves both loops, so the road loop carries on any leg the wall loop left
    // open.
    LineState line;

    while (wallSteps > 0) {
        --wallSteps;
        if (line.d == legEnd && !startLeg(line)) {
            // The +1 counts the step just taken off the budget. After a failed start the wall loop
            // stops, and the road loop tries its own start.
            abandonedSteps_ += wallSteps + 1;
            break;
        }
        // A draw of 9, one chance in 10, ends the wall leg after this step.
        line.d = random_.draw() % 10;
        line.x += line.sx;
        line.y += line.sy;
        // A wall leg stops at the map edge or at any cell that is not Grass, so walls never cross
        // Water, Bridge or other walls.
        if (!inside(line.x, line.y) || cells_[line.x][line.y] != Grass)
            line.d = legEnd;
        else
            cells_[line.x][line.y] = Wall;
    }

    while (roadSteps > 0) {
        --roadSteps;
        if (line.d == legEnd && !startLeg(line)) {
            abandonedSteps_ += roadSteps + 1;
            break;
        }
        // These draws are 0..7 and never equal legEnd, so a road leg ends only at the edge or on
        // Road or Bridge.
        line.d = random_.draw() % 8;
        line.x += line.sx;
        line.y += line.sy;
        if (!inside(line.x, line.y)) {
            line.d = legEnd;
            continue;
        }
        // Water becomes Bridge and any other cell, Grass or Wall, becomes Road; meeting Road or
        // Bridge ends the leg without writing.
        int32_t& c = cells_[line.x][line.y];
        if (c == Road || c == Bridge)
            line.d = legEnd;
        else
            c = c == Water ? Bridge : Road;
    }
}

MapData MapGenerator::map() const
{
    // Copies only the width x height corner; cells beyond it in the store are left out.
    MapData out(width_, height_);
    for (int x = 0; x < width_; ++x)
        for (int y = 0; y < height_; ++y)
            out.at(x, y) = cells_[x][y];
    return out;
}

namespace {
bool parseNumber(const std::string& text, long long low, long long high, long long& out)
{
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, out);
    // from_chars must consume the whole text, so "12x" fails, and it takes no leading "+". The
    // range check follows.
    return ec == std::errc() && end == last && !text.empty() && out >= low && out <= high;
}
} // namespace

bool wantsCommandLine(int argc, char** argv)
{
    // Any argument starting with "--" selects the window-less mode, including one that
    // runCommandLine then rejects as unknown.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--", 2) == 0)
            return true;
    return false;
}

std::string commandLineUsage()
{
    std::string text = "Usage: VXMMapGen --output FILE [--seed S]";
    // Built from settingRanges, so the option names, ranges and defaults shown all come from one
    // table.
    for (const SettingRange& r : settingRanges)
        text += std::string(" [--") + r.option + " N]";
    text += "\nMakes a random map and writes it to FILE, without opening a window.\n";
    GenSettings defaults;
    for (const SettingRange& r : settingRanges)
        text += std::string("  --") + r.option + " N: " + std::to_string(r.low) + ".." + std::to_string(r.high) +
                ", " + std::to_string(defaults.*(r.field)) + " when not given\n";
    text += "  --seed S: 0..4294967295, the clock when not given; a seed gives the same map every time\n"
            "  --help: this text\n"
            "Without options the generator opens its window.\n";
    return text;
}

std::string droppedStepsNote(int steps)
{
    return std::to_string(steps) + " wall and road steps dropped: no Grass cell was left to start a line on";
}

int runCommandLine(const std::vector<std::string>& args, uint32_t now, std::string& err, std::string* out)
{
    // "--help" anywhere, even in a value's position, wins over every other argument.
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        if (out)
            *out = commandLineUsage();
        return 0;
    }
    GenSettings settings;
    uint32_t seed = now;
    std::string output;
    // Arguments are read as option/value pairs, so "--width 100 --output a.vxt" makes two pairs;
    // an option given again overrides the earlier value.
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const std::string& option = args[i];
        // An option left without a value is an error, even a known one.
        if (i + 1 >= args.size()) {
            err = "VXMMapGen: " + option + " needs a value";
            return 2;
        }
        const std::string& value = args[i + 1];
        if (option == "--output") {
            output = value;
            continue;
        }
        if (option == "--seed") {
            long long n;
            if (!parseNumber(value, 0, 4294967295LL, n)) {
                err = "VXMMapGen: --seed " + value + " is not a number in 0..4294967295";
                return 2;
            }
            seed = uint32_t(n);
            continue;
        }
        const SettingRange* range = nullptr;
        // The option must match "--" plus a table name exactly.
        for (const SettingRange& r : settingRanges)
            if (option == std::string("--") + r.option)
                range = &r;
        if (!range) {
            err = "VXMMapGen: unknown option " + option;
            return 2;
        }
        long long n;
        if (!parseNumber(value, range->low, range->high, n)) {
            err = "VXMMapGen: " + option + " " + value + " is not a number in " + std::to_string(range->low) +
                  ".." + std::to_string(range->high);
            return 2;
        }
        // The range check above keeps the value within int.
        settings.*(range->field) = int(n);
    }
    // Exit status 2 marks a usage problem, 1 a failed write and 0 a written map.
    if (output.empty()) {
        err = "VXMMapGen: --output FILE is required";
        return 2;
    }
    auto generator = std::make_unique<MapGenerator>(seed);
    generator->generate(settings);
    std::string error;
    if (!writeMapFile(output, generator->map(), error)) {
        err = "VXMMapGen: cannot write " + error;
        return 1;
    }
    // The map is written and usable, only sparser than asked for: a warning.
    if (generator->abandonedSteps() > 0)
        err = "VXMMapGen: warning: " + droppedStepsNote(generator->abandonedSteps());
    return 0;
}

} // namespace vxm
