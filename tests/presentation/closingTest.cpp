// The closing screen's lines: the verdict, the rounds, and each army's
// figures in their columns, whatever the names.
#include <gtest/gtest.h>

#include "battle/presentation/closing.h"

using namespace vxm;

namespace {

// tally holds shots, hits, destroyed and points in that order; the screen shows them as Destroyed,
// Points, Shots, Hits. North's lost is never set and shows as 0. A victor of -1 means no one won.
BattleOutcome twoArmies(int victor, const std::string& secondName)
{
    BattleOutcome o;
    o.victor = victor;
    o.rounds = 37;
    ArmyOutcome north;
    north.player = 0;
    north.name = "North";
    north.fielded = 4;
    north.tally = {36, 30, 4, 5548};
    ArmyOutcome south;
    south.player = 1;
    south.name = secondName;
    south.fielded = 4;
    south.lost = 4;
    south.tally = {38, 25, 3, 4182};
    o.armies = {north, south};
    return o;
}

std::vector<std::string> texts(const std::vector<HudLine>& lines)
{
    std::vector<std::string> out;
    for (const HudLine& l : lines)
        out.push_back(l.text);
    return out;
}

} // namespace

// Lines are laid out in order: 0 the verdict, 1 the rounds, 2 to 8 the column heads, 9 to 15
// North's row (name, then six figures), 16 to 22 South's row, then the keys.
TEST(ClosingScreen, SaysWhoWonAndWhatEachArmyDid)
{
    const std::vector<HudLine> lines = closingLines(twoArmies(0, "South"));
    const std::vector<std::string> expected{
        "Victor: North", "The battle is over after 37 rounds",
        "Army", "Fielded", "Lost", "Destroyed", "Points", "Shots", "Hits",
        "North", "4", "0", "4", "5548", "36", "30",
        "South", "4", "4", "3", "4182", "38", "25",
        "Enter: look at the battle    Ctrl+Q: quit"};
    EXPECT_EQ(texts(lines), expected);
    // A row's figures stand on the row's line, each under its column's head.
    for (std::size_t c = 0; c < 6; ++c) {
        EXPECT_EQ(lines[10 + c].x, lines[3 + c].x);
        EXPECT_EQ(lines[10 + c].align, Align::Right);
        EXPECT_EQ(lines[10 + c].y, lines[9].y);
        // Each later army row has a smaller y than the row before it.
        EXPECT_LT(lines[17 + c].y, lines[10 + c].y);
    }
    EXPECT_EQ(closingLines(twoArmies(-1, "South")).front().text, "No one won");
}

TEST(ClosingScreen, ALongNameLeavesTheFiguresTheirRoom)
{
    const std::vector<HudLine> lines = closingLines(twoArmies(1, std::string(63, 'W')));
    EXPECT_EQ(lines.front().text, "Victor: " + std::string(63, 'W'));
    const HudLine& name = lines[16];
    const HudLine& firstFigure = lines[17];
    ASSERT_EQ(name.align, Align::Left);
    // The name's end, reckoned at glyphAdvance for each character, must fall left of where the
    // right-aligned "Fielded" head above the first figure begins.
    EXPECT_LT(name.x + float(name.text.size()) * glyphAdvance, float(rightStart(firstFigure.x, "Fielded")));
}

TEST(ClosingScreen, AfterAFirstBattleSuggestsTheNextStepBelowTheKeys)
{
    const std::vector<HudLine> plain = closingLines(twoArmies(0, "South"));
    const std::vector<HudLine> first = closingLines(twoArmies(0, "South"), true);
    ASSERT_EQ(first.size(), plain.size() + 1);
    EXPECT_EQ(first.back().text, "Next: a Quick Battle against Normal, or a friend over the net.");
    EXPECT_EQ(texts(std::vector<HudLine>(first.begin(), first.end() - 1)), texts(plain));
    // Between the keys and the last army's row, on a line of its own.
    EXPECT_GT(first.back().y, plain.back().y + 12);
    EXPECT_LT(first.back().y, plain[plain.size() - 2].y - 12);
}
