/*
 * Tests the command-line reading. parseSwitches turns an argv-shaped array into an Options value
 * and touches no battle; enterSwitches then copies the battle's share of that value into whichever
 * battle is current. Most tests run a table of argument lists through parse and check the
 * resulting fields, using the argument count as the failure label. Switch names match whatever
 * their case, while the values after them keep theirs.
 */
#include "battle/session/options.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "battle/state/battleState.h"
#include "battle/state/text.h"

using namespace vxm;

namespace {

// The vector is taken by value, so putting a program name in front changes only this copy.
// parseSwitches receives the arguments in argv's shape, with the program name first and counted in
// argc.
Options parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "VXM");
    return parseSwitches(int(args.size()), args.data());
}

} // namespace

TEST(Switches, ScreenSize)
{
    Options o;
    struct Case {
        std::vector<const char*> args;
        int width, height;
    };
    // Height follows width at four to three unless a later -height sets it. 1024 gives 768, and
    // 1023 gives 767 because 767.25 is cut. Only the digits leading "12abc" count, giving 12 and
    // 9. "wide" reads as 0, and a -height given before -width is overwritten.
    const Case cases[] = {
        {{}, 640, 480},
        {{"-WIDTH", "1024"}, 1024, 768},
        {{"-width", "800", "-height", "700"}, 800, 700},
        {{"-height", "700", "-width", "800"}, 800, 600},
        {{"-width", "1023"}, 1023, 767},
        {{"-width", "12abc"}, 12, 9},
        {{"-width", "wide"}, 0, 0},
        {{"-width"}, 640, 480}, // a value switch at the end has nothing to take
    };
    // The same Options is assigned afresh on each pass, so nothing carries over from the case
    // before.
    for (const Case& c : cases) {
        o = parse(c.args);
        EXPECT_EQ(o.screenWidth, c.width) << c.args.size();
        EXPECT_EQ(o.screenHeight, c.height) << c.args.size();
    }
}

TEST(Switches, NamesAndFlags)
{
    Options o;
    // The two -army switches fill slots 0 and 1, and lastPlayer holds the index of the last one.
    // The trailing "-army" has no value, so it adds no third army. "-unknown" is passed over.
    o = parse({"-Map", "maps/Big.vxt", "-army", "a.vxa", "-ARMY", "B.vxa", "-Email", "Turn.emg", "-game", "Mod",
           "-bilinear", "-BigView", "-window", "-unknown", "-army"});
    EXPECT_EQ(o.mapName, "maps/Big.vxt");
    EXPECT_EQ(o.lastPlayer, 1);
    EXPECT_EQ(o.armyFiles[0], "a.vxa");
    EXPECT_EQ(o.armyFiles[1], "B.vxa");
    EXPECT_EQ(o.emailFile, "Turn.emg");
    EXPECT_EQ(o.gameDir, "Mod");
    EXPECT_TRUE(o.bilinearFiltering && o.bigView && o.windowed);
    EXPECT_TRUE(describesNewBattle(o));
}

TEST(Switches, MeasuringSwitches)
{
    Options o;
    struct Case {
        std::vector<const char*> args;
        int frames;
        bool literal;
        int far;
    };
    // -timedemo takes only a positive count, so "-5" and "many" leave it at 0. -farview takes 1 to
    // 128, so 0 and 129 leave it at 0. Each switch is judged on its own, as the "128" with "many"
    // case shows.
    const Case cases[] = {
        {{}, 0, false, 0},
        {{"-TimeDemo", "600", "-LiteralDraw", "-FarView", "48"}, 600, true, 48},
        {{"-timedemo", "-5", "-farview", "0"}, 0, false, 0},
        {{"-farview", "129"}, 0, false, 0}, // beyond any window worth drawing
        {{"-farview", "128", "-timedemo", "many"}, 0, false, 128},
        {{"-farview", "1", "-map", "m.vxt"}, 0, false, 1},
        {{"-map", "m.vxt", "-timedemo"}, 0, false, 0}, // nothing left to take
    };
    for (const Case& c : cases) {
        o = parse(c.args);
        EXPECT_EQ(o.timedemoFrames, c.frames) << c.args.size();
        EXPECT_EQ(o.literalDraw, c.literal) << c.args.size();
        EXPECT_EQ(o.farView, c.far) << c.args.size();
    }
    // -CompareDraw sets its own flag and leaves literalDraw off.
    o = parse({"-CompareDraw"});
    EXPECT_TRUE(o.compareDraw);
    EXPECT_FALSE(o.literalDraw);
    o = parse({});
    EXPECT_FALSE(o.compareDraw);
    o = parse({"-map", "m.vxt", "-timedemo", "10", "-army", "a.vxa"}); // the value is not taken for a map or army
    EXPECT_EQ(o.mapName, "m.vxt");
    EXPECT_EQ(o.armyFiles[0], "a.vxa");
}

TEST(Switches, WhatDescribesANewBattle)
{
    Options o;
    o = parse({"-army", "a.vxa"});
    EXPECT_FALSE(describesNewBattle(o)); // no map
    o = parse({"-map", "m.vxt"});
    EXPECT_FALSE(describesNewBattle(o)); // no army
    std::vector<const char*> nine = {"-map", "m.vxt"};
    for (int i = 0; i < 9; ++i) {
        nine.push_back("-army");
        nine.push_back("a.vxa");
    }
    // Nine -army switches carry lastPlayer to 8, and describesNewBattle turns that count down even
    // with a map present.
    o = parse(nine);
    EXPECT_EQ(o.lastPlayer, 8); // counted, never stored
    EXPECT_FALSE(describesNewBattle(o));
}

TEST(Switches, ComputerPlayersHandOverScreenAndLoad)
{
    Options o;
    struct Case {
        std::vector<const char*> args;
        uint32_t computers;
    };
    // Each -cpu N sets bit N of computerPlayers. "0" and "3" give 0b1001, and naming 7 twice sets
    // the same bit once. Only 0 to 7 are players. "1x" is refused whole, unlike a width, which
    // keeps its leading digits.
    const Case cases[] = {
        {{}, 0u},
        {{"-cpu", "0", "-CPU", "3"}, 0b1001u},
        {{"-cpu", "7", "-cpu", "7"}, 0b10000000u},
        {{"-cpu", "8"}, 0u},  // no such player
        {{"-cpu", "-1"}, 0u},
        {{"-cpu", "1x"}, 0u},
        {{"-cpu"}, 0u},       // nothing to take
    };
    for (const Case& c : cases) {
        o = parse(c.args);
        EXPECT_EQ(o.computerPlayers, c.computers) << c.args.size();
    }
    // Without switches, the hand-over screen is shown and no file is loaded.
    o = parse({});
    EXPECT_TRUE(o.handoverScreen);
    EXPECT_TRUE(o.loadFile.empty());
    o = parse({"-NoScreen", "-load", "saves/Skirmish.emg", "-cpu", "1"});
    EXPECT_FALSE(o.handoverScreen);
    EXPECT_EQ(o.loadFile, "saves/Skirmish.emg");
    EXPECT_EQ(o.computerPlayers, 0b10u);
}

// "-net -" takes the link from standard input, so that the key never shows in
// the process's arguments; "-net LINK" still works for people who type it.
TEST(Switches, NetLinkFromArgumentOrInput)
{
    Options o;
    const std::string link = "vexmoor://127.0.0.1:24680/g1/0?key=K#F";
    struct Case {
        std::vector<const char*> args;
        std::string input;
        std::string expected;
        std::string leftInInput;
    };
    const std::string endless(100000, 'x');
    // leftInInput shows how much of standard input the parse consumed. "-net LINK" reads none of
    // it. "-net -" reads one line with its end, even "\r\n", and skips leading blanks. After a
    // blank first line the link stays "-". Endless input is cut at Text::capacity, and reading
    // stops after longestNetLinkLine + 1 characters.
    const Case cases[] = {
        {{"-net", link.c_str()}, "untouched\n", link, "untouched\n"},
        {{"-NET", "-"}, link + "\n", link, ""},
        {{"-net", "-", "-window"}, "  " + link + "\r\nnext line\n", link, "next line\n"},
        {{"-net", "-"}, link, link, ""},                 // no end of line
        {{"-net", "-"}, "", "-", ""},                    // nothing came: refused by name later
        {{"-net", "-"}, " \t\r\n" + link + "\n", "-", link + "\n"}, // only the first line counts
        {{"-net", "-"}, endless, endless.substr(0, Text::capacity), endless.substr(longestNetLinkLine + 1)},
    };
    for (const Case& c : cases) {
        std::vector<const char*> args = c.args;
        args.insert(args.begin(), "VXM");
        std::istringstream input(c.input);
        o = parseSwitches(int(args.size()), args.data(), input);
        EXPECT_EQ(o.netLink.str(), c.expected) << c.input.substr(0, 40);
        // The rest of the stream is read out to see what parseSwitches left behind.
        std::string rest((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rest, c.leftInInput) << c.input.substr(0, 40);
    }
}

TEST(Switches, HintsAndTheTrainingBattle)
{
    Options o;
    o = parse({});
    EXPECT_TRUE(o.showHints);
    EXPECT_FALSE(o.trainingBattle);
    o = parse({"-NoHints"});
    EXPECT_FALSE(o.showHints);
    // The training battle takes the place of any map and armies given, and
    // seats the easy computer as the second player.
    o = parse({"-army", "North.vxa", "-training", "-map", "Town.vxt", "-army", "South.vxa", "-army", "East.vxa"});
    EXPECT_TRUE(o.trainingBattle && o.showHints);
    EXPECT_EQ(o.mapName, "Training.vxt");
    EXPECT_EQ(o.lastPlayer, 1);
    EXPECT_EQ(o.armyFiles[0], "basevxm/training/Recruits.vxa");
    EXPECT_EQ(o.armyFiles[1], "basevxm/training/Sparring.vxa");
    EXPECT_TRUE(o.armyFiles[2].empty());
    EXPECT_EQ(o.computerPlayers, 0b10u);
    EXPECT_EQ(o.computerLevels[1], EasyLevel);
    EXPECT_TRUE(describesNewBattle(o));
    // A -cpu with the training battle adds its bit to the training's computer player: player 0
    // plus player 1 gives 0b11.
    o = parse({"-training", "-cpu", "0"});
    EXPECT_EQ(o.computerPlayers, 0b11u);
}

// The command line is a value: reading it touches no battle, and only what a
// battle keeps of it (who the computer plays, how well, the armies counted,
// the game directory) goes into the one it is entered into.
TEST(Switches, OnlyTheBattlesPartGoesIntoTheBattleItIsEnteredInto)
{
    // A copy taken before parsing proves that parsing alone changed nothing in the battle.
    const Battle before = battle();
    const Options o = parse({"-map", "m.vxt", "-army", "a.vxa", "-army", "b.vxa", "-cpu", "1", "-cpulevel", "1:hard",
                             "-game", "Mod", "-window", "-email", "t.emg"});
    EXPECT_EQ(battle().computerPlayers, before.computerPlayers);
    EXPECT_EQ(battle().lastPlayer, before.lastPlayer);
    EXPECT_EQ(battle().gameDir, before.gameDir);

    ScratchBattle other(ScratchBattle::Fresh);
    enterSwitches(o);
    EXPECT_EQ(battle().computerPlayers, 0b10u);
    EXPECT_EQ(battle().computerLevels[1], HardLevel);
    // "1:hard" names only player 1. The other players keep NormalLevel.
    EXPECT_EQ(battle().computerLevels[0], NormalLevel);
    EXPECT_EQ(battle().lastPlayer, 1);
    EXPECT_EQ(battle().gameDir, "Mod");
    EXPECT_EQ(processBattle.gameDir, before.gameDir) << "the process's battle is another";
    // Entering default Options resets every field it sets, so switches replace what a battle held
    // instead of merging with it.
    enterSwitches(Options{});
    EXPECT_EQ(battle().computerPlayers, 0u);
    EXPECT_EQ(battle().computerLevels[1], NormalLevel);
    EXPECT_EQ(battle().lastPlayer, -1);
    EXPECT_TRUE(battle().gameDir.empty());
}
