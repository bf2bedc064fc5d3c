// Text placement on the virtual 640 x 480 screen and the F1 unit panel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "battle/state/battleState.h"
#include "battle/presentation/hud.h"

namespace vxm {
namespace {

// The expectations fit glyph = byte - 32 + 128 * set for bytes 32 to 127. For example, 'A' (65) in
// set 1 gives 33 + 128 = 161. Control bytes, newline, zero and bytes from 128 up give -1, the
// value for a byte that draws nothing.
TEST(HudTest, GlyphsOfBothSetsAndBytesThatDrawNothing)
{
    struct Case {
        char c;
        int set;
        int glyph;
    };
    const Case cases[] = {
        {' ', 0, 0},   {'A', 0, 33},  {'~', 0, 94}, {'\x7f', 0, 95}, {' ', 1, 128}, {'A', 1, 161},
        {'\x1f', 0, -1}, {'\n', 1, -1}, {'\0', 0, -1}, {'\x80', 0, -1}, {'\xe9', 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(glyphFor(c.c, c.set), c.glyph) << int(static_cast<unsigned char>(c.c)) << " set " << c.set;
}

// The expectations fit 9 units per character: 636 - 20 * 9 = 456, 320 - 6 * 9 / 2 = 293 and 320 -
// 4 * 9 / 2 = 302.
TEST(HudTest, CentredAndRightAlignedStarts)
{
    // A 20-character caption ending at 636 starts at 456.
    EXPECT_EQ(rightStart(636, "Attack phase - North"), 456);
    // Six characters centred on 320 start at 293 (truncated).
    EXPECT_EQ(centredStart(320, "Panzer"), 293);
    EXPECT_EQ(centredStart(320, "Tank"), 302);
    // An empty caption has no width, so it starts at its right edge.
    EXPECT_EQ(rightStart(636, ""), 636);
}

// Returns the first line with this alignment and exactly this y, or null if there is none. The
// pointer points into the vector and is only valid while that vector lives.
const HudLine* lineAt(const std::vector<HudLine>& lines, Align align, float y)
{
    for (const HudLine& l : lines)
        if (l.align == align && l.y == y)
            return &l;
    return nullptr;
}

// Each armour slot f gets a different pair: {1.0 - 0.1 f, 5 + f} on the hull and {0.5, 2 + f} on
// the turret. That way every panel line shows which slot it was read from.
Unit panelUnit(int32_t hull, int32_t turret)
{
    Unit u{};
    u.hullType = hull;
    u.turretType = turret;
    for (int f = 0; f < 6; ++f) {
        u.hullArmour[f] = {1.0f - 0.1f * f, 5.0f + f};
        u.turretArmour[f] = {0.5f, 2.0f + f};
    }
    u.hullSdc = 0.75f;
    u.turretSdc = 1.0f;
    u.fuel = 72.0f;
    u.moveUsed = 1.5f;
    u.x = 12;
    u.y = 40;
    std::strcpy(u.name, "Tiger");
    return u;
}

// Lines step down by 10 from 466 in three columns. The values show the panel reads slot 0 as
// front, 2 as back, 3 as left, 1 as right and 4 as top: hull FA has AC 5.0 (5 + 0), while RA has
// 6.0 (5 + 1). Slot 5 is not listed. The first figure of each pair is printed as SDC and the
// second as AC.
TEST(HudTest, PanelListsArmourFrontBackLeftRightTop)
{
    Unit u = panelUnit(1, 0); // medium hull, medium turret (95 mm gun)
    u.shellType[0] = 1;
    u.shellType[1] = -1;
    u.ammo[0] = 17;
    u.ammo[1] = 3;
    u.shellSlot = 0;
    auto lines = unitPanelLines(u);
    struct Expect {
        Align align;
        float y;
        const char* text;
    };
    // Fuel Left is fuel minus moveUsed: 72 - 1.5 = 70.50.
    const Expect expected[] = {
        {Align::Left, 466, "Medium Turret"},
        {Align::Left, 456, "FA - AC:2.0 SDC:0.50"},
        {Align::Left, 446, "BA - AC:4.0 SDC:0.50"},
        {Align::Left, 436, "LA - AC:5.0 SDC:0.50"},
        {Align::Left, 426, "RA - AC:3.0 SDC:0.50"},
        {Align::Left, 416, "TA - AC:6.0 SDC:0.50"},
        {Align::Left, 396, "95mm Smooth Bore"},
        {Align::Left, 386, "shell: Standard AP Round ammo: 17"},
        {Align::Right, 466, "Medium Tank Hull"},
        {Align::Right, 456, "FA - AC:5.0 SDC:1.00"},
        {Align::Right, 446, "BA - AC:7.0 SDC:0.80"},
        {Align::Right, 436, "LA - AC:8.0 SDC:0.70"},
        {Align::Right, 426, "RA - AC:6.0 SDC:0.90"},
        {Align::Right, 416, "TA - AC:9.0 SDC:0.60"},
        {Align::Centre, 466, "Tiger"},
        {Align::Centre, 456, "Fuel Left 70.50L"},
        {Align::Centre, 436, "Position 12:40"},
        {Align::Centre, 426, "Hull SDC: 0.75"},
        {Align::Centre, 416, "Turret SDC: 1.00"},
    };
    for (const Expect& e : expected) {
        const HudLine* l = lineAt(lines, e.align, e.y);
        ASSERT_NE(l, nullptr) << e.text;
        EXPECT_EQ(l->text, e.text);
    }
    // The count check rules out any extra line. Centre 446 is left blank between the fuel line and
    // the position line.
    EXPECT_EQ(lines.size(), std::size(expected));
    EXPECT_EQ(lineAt(lines, Align::Centre, 446), nullptr);

    // The empty second slot shows as none rather than indexing the catalogue.
    u.shellSlot = 1;
    EXPECT_EQ(lineAt(unitPanelLines(u), Align::Left, 386)->text, "shell: none ammo: 3");
}

TEST(HudTest, SupplyUnitShowsStocksAndNoWeapon)
{
    // A supply turret replaces the gun lines. Slot 0 ammo is shown as ammo stocks and slot 1 as
    // fuel stocks, and the gun line at 396 is absent.
    Unit u = panelUnit(7, refuelTurret); // the Refuel Truck
    u.ammo[0] = 120;
    u.ammo[1] = 480;
    auto lines = unitPanelLines(u);
    EXPECT_EQ(lineAt(lines, Align::Left, 466)->text, "Refuel Unit");
    EXPECT_EQ(lineAt(lines, Align::Right, 466)->text, "Refuel Truck");
    EXPECT_EQ(lineAt(lines, Align::Left, 386)->text, "Ammo Stocks: 120   Fuel Stocks: 480");
    EXPECT_EQ(lineAt(lines, Align::Left, 396), nullptr);
}

TEST(HudTest, UnterminatedNameAndBadCatalogueIndexesAreSafe)
{
    Unit u = panelUnit(99, -5);
    // With no terminator in name, the panel is expected to give exactly 64 of its characters. Hull
    // type 99 and turret type -5 give no title line in the left or right column.
    std::memset(u.name, 'x', sizeof u.name);
    auto lines = unitPanelLines(u);
    EXPECT_EQ(lineAt(lines, Align::Centre, 466)->text, std::string(64, 'x'));
    EXPECT_EQ(lineAt(lines, Align::Left, 466), nullptr);
    EXPECT_EQ(lineAt(lines, Align::Right, 466), nullptr);
}

} // namespace
} // namespace vxm
