/*
 * Tests the map generator and its command-line front end. The Lcg cases pin its draw sequence. The
 * generator tests check a seeded map cell by cell, stage reporting, repeatability, feature counts,
 * bridge columns, what wall and road lines may overwrite, and how step budgets scale. The
 * command-line tests call runCommandLine with a per-process scratch directory, read the file back
 * with readMapFile, and compare it against an in-process MapGenerator built with the same seed and
 * settings.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/mapgen/mapGenerator.h"

using namespace vxm;

namespace {

// Cell letters of the expected maps: Grass, Road, Water, Bridge, Wall.
constexpr char letters[] = ".R~BX";

std::string row(const MapGenerator& g, int y)
{
    std::string s;
    for (int x = 0; x < g.width(); ++x) {
        int32_t c = g.cell(x, y);
        s += c >= 0 && c < 5 ? letters[c] : '?';
    }
    return s;
}

// Builds a generator of the given size with every cell set to code, so a test decides exactly
// which cells are Grass before calling addLines.
std::unique_ptr<MapGenerator> generatorFilledWith(int width, int height, int32_t code, uint32_t seed = 7)
{
    auto g = std::make_unique<MapGenerator>(seed);
    g->setSize(width, height);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            g->setCell(x, y, code);
    return g;
}

// Names the directory after the process id so concurrent test processes never share output files;
// each test that uses it calls remove_all when it reaches its end.
std::filesystem::path scratchDir()
{
    auto dir = std::filesystem::temp_directory_path() / ("vxm_mapgen_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace

// The cases fit a step of state = state * 22695477 + 1 modulo 2^32, with each draw taken as bits
// 16..30 of the new state. For seed 1 the state becomes 22695478, and 22695478 >> 16 = 346. For
// seed 0xFFFFFFFF the product wraps to 0xFEA5B1CC; its top half 0xFEA5 masked to 15 bits is 0x7EA5
// = 32421.
TEST(Lcg, DrawsFifteenBitsOfTheStateAndWrapsAtTwoToThe32)
{
    struct Case { uint32_t seed; std::vector<int> draws; uint32_t stateAfterFirst; };
    const Case cases[] = {
        {1, {346, 130, 10982, 1090, 11656}, 22695478u},
        {0, {0, 346, 130}, 1u},
        {0xFFFFFFFFu, {32421}, 0xFEA5B1CCu},
    };
    for (const Case& c : cases) {
        Lcg lcg(c.seed);
        for (std::size_t i = 0; i < c.draws.size(); ++i) {
            EXPECT_EQ(lcg.draw(), c.draws[i]) << "seed " << c.seed << " draw " << i;
            // Only the state after the first draw is pinned; later states are covered through the
            // draws they produce.
            if (i == 0) {
                EXPECT_EQ(lcg.state(), c.stateAfterFirst) << "seed " << c.seed;
            }
        }
    }
}

// Written from the description of the generator by a separate model, not
// from this code: seed 20261216, 64 x 64, Road 30, Rivers 2, Width 5, Walls 20.
TEST(MapGenerator, SeededMapMatchesTheExpectationCellByCell)
{
    // One string per row, top to bottom, in the letters of the anonymous namespace.
    const char* expected[] = {
        "....R.R......X................X.................R..R....R...RRRR",
        "....R.R......X................X.................R..R....R...R...",
        "....R.R......X................X.................R..R....R...R...",
        "....R.R......X......X.........X.................R..R....R...R...",
        "....R.R......X......X...........................R..R....R...R...",
        "....R.R......X......X...........................R..R....R...R...",
        "....R.R......X......X...........................R..R....R...R...",
        "....R.R......X......X...........................R..R....R...R...",
        "....R.R......X......X...........................R..R....R...R...",
        "....R.R......X......X...........................R..R....R...R...",
        "....R.R......X......X...........................R..R....R...R...",
        "....R.R......X......X...........................R..R....R...R...",
        "....R.R......X......X...........................R..R....R...R...",
        "....R.R......X......X...........................R..R....R...R...",
        "....R.R......X......X...........................R..R....RRRRR...",
        "....R.RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR..R....R...R...",
        "....R.R......X......X...........................R..R....R...R...",
        "....R.R......X......X...........................R..R....R...R...",
        "....R.R......X......X...........................R..R.XXXRXXXR...",
        "....R.R......X......X...........................R..R....R...R...",
        "....R.R.....XX...XXXX...........................RRRRRRRRR...R...",
        "XXX.R.R.....XX......X...........................R.......R...R...",
        "....R.R.....XX......X...........................R.......R...R...",
        "....R.R.....XX......X...........................R.......R...R...",
        "....R.RB....X.......X...........................R.......R...R...",
        "....R.BB~...X.......X...........................R.......R...R...",
        "....R~BBBBRRRRRRRRRRRRRRRRRRRRRRRRRRRBRRB.......R.......R...R...",
        "....B~BB~~~.........X.....~.........~~~~B~...~..R.......R...R...",
        "~~~~B~BB~~~~........X....~~~XXX....~~~~~B~~.~~~.R.......R...R...",
        "~~~~B~B.~~~~~~B~~~~~~~~~~~~~~.....~~~~~~B~~~~~~~R.......R...R...",
        "~~~~B~RB.~~~~~B~~~~~~~~~~~~~~~...~~~~~~~B~~~~~~~B...~...R...R...",
        "~~~~B~BB~.~~~~B~~~~~~~~~~~~~~~~.~~~~~~~~B~~~~~~~B~.~~~..R...R...",
        "~~~~B~BB~~.~~~B~~~~~~~~~~~.~~~~~~~~~~~~~B~~~~.~~B~~~~~~~B~~~B~~~",
        "~~~~B~BB~~~.~~B~~~~~~~~~~~~.~~~~~~~~~~..B~~~~..~B~~~~~~~B~~~B~~~",
        "~~~~B~BB~~~~.....~~~~~~~~~~~~~~~~~.~~....~~~~~..B~~~~~~~B~~~B~~~",
        "....R.B.~~~~~...~~~~~~~.~~~~~~~~~..XXXXXXX~~~~~.R~~~X~~~B~~~B~~~",
        "....R.R..~~~~~.~~~~~.~...~~~~~~~...X.......~~~~~R.~.X.~~B~~~B~~~",
        "....R.R...~~~~B~~~~.......~~~.~....X........~~~~B...X...B~~~B~~.",
        "....R.R....~~~B~~~........X~.......X.........~~~B~..X..~B~~~R...",
        "....R.R.....~~B~~.........X........X..........~~B~~.X.~~B~~.R...",
        "....R.R......~B~..........X........X..........X~B~~~X~~~B~..R...",
        "....R.R.......B...........X........X..........X.B~~~~~~~B...R...",
        "....R.R...................X........X......XXXXXXR~~~~~~~R...R...",
        "XXXXRXRXXXXXXXXXXXXXX.....X.....................R.~~~~~.R...R...",
        "....R.R...................X.....................R..~~~..R...R...",
        "....R.R...................X.....................RRRRBRRRRRRRR...",
        "....R.R...................X.....................R.......R...R...",
        "....R.R.........................................R.......R...R...",
        "....R.R.........................................R.......R...R...",
        "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR.......R...R...",
        "................................................R.......R...R...",
        "XXXXXXXXXXXX.....XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXRXXXXXXXRXXXRXXX",
        "................................................R.......R.X.R...",
        ".........XXXX...................................R.......R.X.R...",
        "..................................X.............RRRRRRRRRRRRR...",
        "..................................XX............R.........X.R...",
        "..................................XX............R.........X.R...",
        "..................................XX............X.........X.R...",
        "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX............X.........X.R...",
        "...........X......................XX............X.........X.R...",
        "...........X......................XX............X.........X.R...",
        "...........X......................XX............X.........X.R...",
        "XXXXXXXXXXXX......................XX............R.........X.R...",
        "...........X......................XX...........XRXXXXX....X.R...",
    };
    MapGenerator g(20261216);
    GenSettings s; // the start values are the ones above
    g.generate(s);
    // Asserted rather than expected, because the loop below reads 64 rows and would otherwise
    // index past the generated map.
    ASSERT_EQ(g.width(), 64);
    for (int y = 0; y < 64; ++y)
        EXPECT_EQ(row(g, y), expected[y]) << "row " << y;
    // With the default settings on this seed, every wall and road step found a Grass cell to start
    // on.
    EXPECT_EQ(g.abandonedSteps(), 0);
}

TEST(MapGenerator, StagesAreReportedInOrderAndTheSameSeedGivesTheSameMap)
{
    std::vector<std::string> stages;
    MapGenerator a(99), b(99);
    GenSettings s;
    s.width = 200;
    s.height = 77;
    // The callback collects each stage text in order; b is given none, which shows the callback is
    // optional.
    a.generate(s, [&](const char* text) { stages.push_back(text); });
    b.generate(s);
    EXPECT_EQ(stages, (std::vector<std::string>{"Generating: Clearing Map", "Generating: Adding Rivers",
                                                "Generating: Adding Bridges", "Generating: Adding Roads"}));
    // Two generators with the same seed and settings must agree on every cell.
    EXPECT_EQ(a.map().cells, b.map().cells);
    b.generate(s); // the generator is not reseeded between maps
    // b's second generate continues its draw sequence from where the first map left it, so its
    // cells must differ from a's first map.
    EXPECT_NE(a.map().cells, b.map().cells);
}

TEST(MapGenerator, FeatureCountsFollowTheSettings)
{
    // The three flags are the expectations: whether Water or Bridge, Wall, and Road cells appear
    // for these settings.
    struct Case { int rivers, walls, road; bool water, walls_, roads; };
    const Case cases[] = {
        {0, 0, 0, false, false, false},
        {0, 20, 0, false, true, false},
        {0, 0, 30, false, false, true},
        {3, 0, 0, true, false, false},
        {10, 100, 100, true, true, true},
    };
    for (const Case& c : cases) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            MapGenerator g(seed);
            GenSettings s;
            s.rivers = c.rivers;
            s.walls = c.walls;
            s.road = c.road;
            g.generate(s);
            int counts[5] = {};
            // Indexing counts by the code relies on every generated cell being one of the five
            // codes 0..4.
            for (int32_t code : g.map().cells)
                ++counts[code];
            std::string where = "rivers " + std::to_string(c.rivers) + " walls " + std::to_string(c.walls) +
                                " road " + std::to_string(c.road) + " seed " + std::to_string(seed);
            // Water and Bridge are counted together because bridges replace water cells, so a
            // river can survive only as bridges.
            EXPECT_EQ(counts[Water] + counts[Bridge] > 0, c.water) << where;
            EXPECT_EQ(counts[Wall] > 0, c.walls_) << where;
            EXPECT_EQ(counts[Road] > 0, c.roads) << where;
            // Bridges are checked only when there are neither rivers nor roads. With rivers alone,
            // addBridges may still turn whole columns into bridges.
            if (!c.water && !c.roads) {
                EXPECT_EQ(counts[Bridge], 0) << where;
            }
        }
    }
}

TEST(MapGenerator, BridgesTurnWholeColumnsOfWater)
{
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        MapGenerator g(seed);
        g.setSize(256, 100);
        g.clearMap();
        g.addRivers(4, 6);
        g.addBridges();
        int bridgeColumns = 0;
        for (int x = 0; x < 256; ++x) {
            bool bridge = false, water = false;
            for (int y = 0; y < 100; ++y) {
                bridge |= g.cell(x, y) == Bridge;
                water |= g.cell(x, y) == Water;
            }
            // A column holding a Bridge must hold no Water: addBridges converts every water cell
            // in the columns it picks.
            EXPECT_FALSE(bridge && water) << "seed " << seed << " column " << x;
            bridgeColumns += bridge;
        }
        // 256 / 24 is 10 in integer division, so at most 11 bridge columns are allowed on a
        // 256-wide map.
        EXPECT_LE(bridgeColumns, 256 / 24 + 1) << "seed " << seed;
    }
}

TEST(MapGenerator, LinesChangeOnlyWhatTheirRulesAllow)
{
    // Walls only on Grass; roads over Grass and Walls, Water becomes Bridge,
    // Roads and Bridges are never touched.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        MapGenerator g(seed);
        g.setSize(96, 80);
        g.clearMap();
        g.addRivers(3, 4);
        g.addBridges();
        // Snapshots are taken before and after each pass, so a wall-only pass (40, 0) and a
        // road-only pass (0, 60) are judged separately against their own rules.
        MapData before = g.map();
        g.addLines(40, 0);
        MapData walled = g.map();
        g.addLines(0, 60);
        MapData after = g.map();
        for (std::size_t i = 0; i < before.cells.size(); ++i) {
            int32_t b = before.cells[i], w = walled.cells[i], a = after.cells[i];
            // In the wall pass, the only allowed change is Grass to Wall.
            if (w != b) {
                EXPECT_TRUE(b == Grass && w == Wall) << "seed " << seed << " cell " << i;
            }
            if (a != w) {
                // In the road pass, Grass and Wall may become Road and Water may become Bridge;
                // Road and Bridge cells must be left unchanged.
                bool allowed = (w == Grass && a == Road) || (w == Wall && a == Road) || (w == Water && a == Bridge);
                EXPECT_TRUE(allowed) << "seed " << seed << " cell " << i << ": " << w << " -> " << a;
            }
        }
    }
}

TEST(MapGenerator, SecondLegLaysTheStartCellAndLegsStopAtTheFirstCellThatIsNotGrass)
{
    // Only (30, 20) is Grass: the first leg stops at once on Water, the second
    // leg lays the start cell, the next leg start finds no Grass and gives up.
    auto g = generatorFilledWith(64, 64, Water);
    g->setCell(30, 20, Grass);
    g->addLines(20, 0);
    int walls = 0;
    for (int32_t code : g->map().cells)
        walls += code == Wall;
    // The one Grass cell is the only cell that may change, so exactly one Wall proves no leg
    // crossed the surrounding Water.
    EXPECT_EQ(walls, 1);
    EXPECT_EQ(g->cell(30, 20), Wall);
    // 320 is the whole budget for 20 walls at width 64, as the next test shows. Staying below it
    // proves some steps ran before the search gave up.
    EXPECT_GT(g->abandonedSteps(), 0);
    EXPECT_LT(g->abandonedSteps(), 320);
}

TEST(MapGenerator, BudgetsScaleWithTheWidthAndEndWhenNoGrassIsLeft)
{
    // Without a Grass cell no leg can start: every step of the budget is
    // given up, and the search ends.
    struct Case { int width, height, walls, road, steps; };
    // The steps are the line count times width / 4 in integer division; height plays no part. For
    // example, 20 walls at width 64 give 20 * 16 = 320, and 30 roads at width 256 give 30 * 64 =
    // 1920. At width 65 the factor is 65 / 4 = 16, so one wall gives 16 steps. No walls and no
    // roads give 0.
    const Case cases[] = {
        {64, 64, 20, 0, 320},    {64, 64, 0, 30, 480},    {64, 64, 20, 30, 800},
        {256, 64, 20, 0, 1280},  {256, 100, 0, 30, 1920}, {64, 256, 20, 30, 800},
        {65, 64, 1, 0, 16},      {64, 64, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A map of only Wall has no Grass, so every step is given up and counted.
        auto g = generatorFilledWith(c.width, c.height, Wall);
        g->addLines(c.walls, c.road);
        EXPECT_EQ(g->abandonedSteps(), c.steps) << c.width << "x" << c.height << " walls " << c.walls << " road "
                                                << c.road;
        // With no leg started, the map must still be all Wall.
        EXPECT_EQ(g->map().cells, std::vector<int32_t>(std::size_t(c.width) * c.height, Wall));
    }
}

// Only termination and size are checked here: the default 64 x 64 map must be produced even when
// rivers leave no room for lines.
TEST(MapGenerator, FullGenerationOnCrowdedMapsEnds)
{
    GenSettings s;
    s.rivers = 10;
    s.riverWidth = 20;
    s.walls = 100;
    s.road = 100;
    for (uint32_t seed : {1u, 5u, 77u}) {
        MapGenerator g(seed);
        g.generate(s);
        EXPECT_EQ(g.map().cells.size(), 64u * 64u);
    }
}

TEST(MapGenCommandLine, WritesTheMapOfTheSeedAndTheSettings)
{
    auto dir = scratchDir();
    std::string out = (dir / "cli.vxt").string();
    std::string err;
    // The clock value 1 goes unused here because --seed is given.
    ASSERT_EQ(runCommandLine({"--width", "100", "--height", "70", "--road", "10", "--rivers", "1", "--river-width",
                              "3", "--walls", "0", "--seed", "4242", "--output", out},
                             1, err),
              0)
        << err;
    MapData written;
    std::string error;
    ASSERT_TRUE(readMapFile(out, ShortMap::Refuse, written, error)) << error;

    // Rebuilds the same map in process, so the file is compared with a known result rather than
    // with stored bytes.
    MapGenerator g(4242);
    GenSettings s;
    s.width = 100;
    s.height = 70;
    s.road = 10;
    s.rivers = 1;
    s.riverWidth = 3;
    s.walls = 0;
    g.generate(s);
    EXPECT_EQ(written.width, 100);
    EXPECT_EQ(written.height, 70);
    EXPECT_EQ(written.cells, g.map().cells);

    // Without --seed the clock value given seeds it; other options default.
    ASSERT_EQ(runCommandLine({"--output", out}, 20261216, err), 0) << err;
    ASSERT_TRUE(readMapFile(out, ShortMap::Refuse, written, error)) << error;
    MapGenerator clock(20261216);
    // GenSettings{} holds the same defaults the command line applies when no options are given.
    clock.generate(GenSettings{});
    EXPECT_EQ(written.cells, clock.map().cells);
    std::filesystem::remove_all(dir);
}

TEST(MapGenCommandLine, DroppedStepsWarnButTheMapIsWritten)
{
    auto dir = scratchDir();
    std::string out = (dir / "crowded.vxt").string();
    // Ten rivers 20 wide leave no Grass on a 64 x 64 map for a line to start.
    const std::vector<std::string> crowded = {"--rivers", "10", "--river-width", "20", "--walls", "100",
                                              "--road", "100", "--seed", "5", "--output", out};
    std::string err;
    ASSERT_EQ(runCommandLine(crowded, 1, err), 0) << err;
    GenSettings s;
    s.rivers = 10;
    s.riverWidth = 20;
    s.walls = 100;
    s.road = 100;
    MapGenerator g(5);
    g.generate(s);
    // Asserted first, so the warning check below is known to exercise the dropped-steps path and
    // not an empty message.
    ASSERT_GT(g.abandonedSteps(), 0);
    // The warning reports the exact count the generator gives for the same seed and settings, and
    // the map is still written.
    EXPECT_EQ(err, "VXMMapGen: warning: " + std::to_string(g.abandonedSteps()) +
                       " wall and road steps dropped: no Grass cell was left to start a line on");
    MapData written;
    std::string error;
    ASSERT_TRUE(readMapFile(out, ShortMap::Refuse, written, error)) << error;
    EXPECT_EQ(written.cells, g.map().cells);

    // A map made as asked says nothing.
    err.clear();
    // With seed 5 and default settings no step is dropped, so err must stay empty.
    ASSERT_EQ(runCommandLine({"--seed", "5", "--output", out}, 1, err), 0);
    EXPECT_EQ(err, "");
    std::filesystem::remove_all(dir);
}

TEST(MapGenCommandLine, HelpPrintsTheUsageAndMakesNothing)
{
    auto dir = scratchDir();
    std::string out = (dir / "never.vxt").string();
    // --help wins wherever it appears, even after other options and alongside --output, and no
    // file is created.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"--walls", "100", "--help", "--output", out}}) {
        std::string err, usage;
        // The usage text goes to the fourth argument, not to err, and the status is 0.
        EXPECT_EQ(runCommandLine(args, 1, err, &usage), 0);
        EXPECT_EQ(err, "");
        EXPECT_TRUE(usage.starts_with("Usage: VXMMapGen --output FILE")) << usage;
        for (const char* option : {"--width", "--height", "--road", "--rivers", "--river-width", "--walls", "--seed"})
            EXPECT_NE(usage.find(option), std::string::npos) << option;
        // The usage must state each range along with its default, shown here for --river-width.
        EXPECT_NE(usage.find("--river-width N: 2..20, 5 when not given"), std::string::npos) << usage;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    std::filesystem::remove_all(dir);
}

TEST(MapGenCommandLine, BadValuesAndUnwritableFilesFailWithASentence)
{
    auto dir = scratchDir();
    std::string out = (dir / "x.vxt").string();
    struct Case { std::vector<std::string> args; int status; std::string message; };
    // The ranges are: width and height 64..256, road and walls 0..100, rivers 0..10, and
    // river-width 2..20. Trailing characters and empty values are rejected. A seed must fit in 32
    // bits, so 4294967296 (2^32) is one too many. Usage errors return 2, while a file that cannot
    // be written returns 1.
    const Case cases[] = {
        {{"--width", "63", "--output", out}, 2, "--width 63 is not a number in 64..256"},
        {{"--height", "257", "--output", out}, 2, "--height 257 is not a number in 64..256"},
        {{"--road", "101", "--output", out}, 2, "--road 101 is not a number in 0..100"},
        {{"--rivers", "-1", "--output", out}, 2, "--rivers -1 is not a number in 0..10"},
        {{"--river-width", "1", "--output", out}, 2, "--river-width 1 is not a number in 2..20"},
        {{"--walls", "2x", "--output", out}, 2, "--walls 2x is not a number in 0..100"},
        {{"--walls", "", "--output", out}, 2, "--walls  is not a number in 0..100"},
        {{"--seed", "4294967296", "--output", out}, 2, "--seed 4294967296 is not a number"},
        {{"--colour", "red", "--output", out}, 2, "unknown option --colour"},
        {{"--output", out, "--width"}, 2, "--width needs a value"},
        {{"--width", "64"}, 2, "--output FILE is required"},
        {{"--output", (dir / "missing" / "x.vxt").string()}, 1, "cannot write " + (dir / "missing" / "x.vxt").string()},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(runCommandLine(c.args, 1, err), c.status) << c.message;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // Whether the failure is a bad option or an unwritable path, no output file may be left at
        // out.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.message;
    }
    std::filesystem::remove_all(dir);
}
