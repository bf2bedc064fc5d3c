// The view frame's codec: views come through whole and as changes, changes
// stay small, and a frame that is cut, damaged or makes an impossible view
// is refused with a sentence that names what is wrong.
#include <cmath>
#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "net/sealed/viewFrame.h"

using namespace vxm;
using namespace vxm::sealed;

namespace {

// A small view with one of everything.
ArmyView sampleView()
{
    ArmyView v;
    v.sequence = 7;
    v.army = 1;
    v.mapWidth = 12;
    v.mapHeight = 10;
    // The terrain vector holds 120 cells, mapWidth 12 times mapHeight 10, with one cell changed so
    // the terrain is not uniform.
    std::vector<int32_t> terrain(120, 0);
    terrain[5] = 4;
    v.terrain = std::make_shared<const std::vector<int32_t>>(terrain);
    // Eight army names are given, and only the first two are filled in.
    v.armyNames = {"Blue", "Red", "", "", "", "", "", ""};
    v.lastPlayer = 1;
    v.currentPlayer = 1;
    v.roundNumber = 3;
    v.phase = AttackPhase;
    // Selecting slot 2 matches the tank's slot below, and it lies in the army's own turn because
    // currentPlayer equals army 1; the "selection outside the turn" case breaks this by setting
    // currentPlayer to 0.
    v.selectedUnit = 2;
    v.hotkeys.fill(-1);
    OwnUnit tank;
    tank.slot = 2;
    tank.unit.present = tank.unit.placed = true;
    tank.unit.hullType = 1;
    tank.unit.turretType = 4;
    // The tank stands at 3, 4 on the 12 by 10 map; the cases below move a contact onto this cell,
    // or move the tank to x = 12, the first column past the map.
    tank.unit.x = 3;
    tank.unit.y = 4;
    tank.unit.fuel = 70.0f;
    tank.unit.shellType[0] = 2;
    tank.unit.shellType[1] = -1;
    std::snprintf(tank.unit.name, sizeof tank.unit.name, "Tank");
    v.ownUnits = {tank};
    Contact c;
    // The refusal sentences below name this contact as contact 4; player 0 is an enemy of army 1.
    c.id = 4;
    c.player = 0;
    c.x = 8;
    c.y = 8;
    c.hullType = 3;
    c.turretType = 4;
    // The contact is identified, so its hull and turret types may be shown; clearing only this
    // flag is one of the refused cases.
    c.identified = true;
    v.contacts = {c};
    // There is a single smoke entry here; the out-of-order case appends {2, 2, 5} after it.
    v.smoke = {{6, 6, 5}};
    v.shells = {{6.5f, 1.0f, 6.5f, 2, 1.0f}};
    v.sounds = {{"EXP.wav", 6.5f, 0.0f, 6.5f}};
    v.messages = {{"Hit Front, Sir!", 90}};
    return v;
}

std::optional<ArmyView> decode(const FrameBytes& f, const ArmyView* previous, std::string& error)
{
    return decodeViewFrame(f.data(), f.size(), previous, error);
}

TEST(ViewFrame, ComesThroughWholeAndAsChanges)
{
    const ArmyView first = sampleView();
    std::string error;
    // Passing no previous view makes a whole frame that decodes without any held view.
    const FrameBytes whole = encodeViewFrame(nullptr, first);
    std::optional<ArmyView> got = decode(whole, nullptr, error);
    ASSERT_TRUE(got) << error;
    EXPECT_TRUE(*got == first);

    // The tank rolls half a cell, the contact leaves sight, another comes,
    // the shell bursts: only that travels.
    ArmyView next = first;
    next.sequence = 8;
    next.sounds.clear();
    next.ownUnits[0].unit.stepProgress = 0.5f;
    next.ownUnits[0].unit.moving = true;
    // Changing the id means the old contact 4 goes and a new contact 5 comes. Setting its types to
    // unknownType keeps the unidentified contact valid, unlike the refused case where only
    // identified is cleared.
    next.contacts[0].id = 5;
    next.contacts[0].identified = false;
    next.contacts[0].hullType = next.contacts[0].turretType = unknownType;
    next.shells[0].burstScale = 2.1f;
    const FrameBytes change = encodeViewFrame(&first, next);
    // The base is the decoded view, not first, so the change is applied to what a receiving
    // program would actually hold.
    got = decode(change, &*got, error);
    ASSERT_TRUE(got) << error;
    EXPECT_TRUE(*got == next);
    EXPECT_LT(change.size(), 80u);

    // Nothing changed at all: a handful of bytes.
    ArmyView same = next;
    same.sequence = 9;
    const FrameBytes idle = encodeViewFrame(&next, same);
    // Only the sequence moved from 8 to 9, and the frame must stay within 8 bytes.
    EXPECT_LE(idle.size(), 8u);
    got = decode(idle, &*got, error);
    ASSERT_TRUE(got) << error;
    EXPECT_TRUE(*got == same);
}

TEST(ViewFrame, EveryCutFrameIsRefused)
{
    const ArmyView v = sampleView();
    const FrameBytes whole = encodeViewFrame(nullptr, v);
    // Every prefix is tried, from 0 bytes up to one byte short of the whole frame, and each must
    // be refused with a non-empty error.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        std::string error;
        EXPECT_FALSE(decodeViewFrame(whole.data(), n, nullptr, error)) << n << " bytes";
        EXPECT_FALSE(error.empty());
    }
    // One trailing zero byte after a complete frame is enough for it to be refused.
    FrameBytes longer = whole;
    longer.push_back(0);
    std::string error;
    EXPECT_FALSE(decode(longer, nullptr, error));
    EXPECT_EQ(error, "the view frame's end is followed by more bytes");
}

TEST(ViewFrame, ImpossibleViewsAreRefusedWithTheirFault)
{
    struct Case {
        const char* name;
        std::function<void(ArmyView&)> spoil;
        const char* error;
    };
    const Case cases[] = {
        {"two units on a cell", [](ArmyView& v) { v.contacts[0].x = 3, v.contacts[0].y = 4; },
         "the view frame makes a view that stands two units on cell 3, 4"},
        {"an enemy in the army's colours", [](ArmyView& v) { v.contacts[0].player = 1; },
         "the view frame makes a view that shows contact 4 as player 1, not an enemy"},
        {"an unidentified contact's type", [](ArmyView& v) { v.contacts[0].identified = false; },
         "the view frame makes a view that shows contact 4 with parts it cannot show"},
        {"a unit off the map", [](ArmyView& v) { v.ownUnits[0].unit.x = 12; },
         "the view frame makes a view that has its unit in slot 2 off the map"},
        {"a hull beyond the catalogue", [](ArmyView& v) { v.ownUnits[0].unit.hullType = 9; },
         "the view frame's unit's hull is 9, outside 0 to 8"},
        {"fuel that is no number", [](ArmyView& v) { v.ownUnits[0].unit.fuel = NAN; },
         "the view frame's unit's fuel is not a finite number"},
        {"a selection outside the turn", [](ArmyView& v) { v.currentPlayer = 0; },
         "the view frame makes a view that selects a unit outside the army's turn"},
        {"a sound that is not a sample", [](ArmyView& v) { v.sounds[0].sample = "../../etc/passwd"; },
         "the view frame makes a view that plays a sound by a name that is not a sample's"},
        {"smoke out of order", [](ArmyView& v) { v.smoke = {{6, 6, 5}, {2, 2, 5}}; },
         "the view frame makes a view that lists smoke out of order"},
        {"a control character", [](ArmyView& v) { v.messages[0].text = "Hit\x1b[2J"; },
         "the view frame's message holds a control character"},
    };
    for (const Case& c : cases) {
        ArmyView v = sampleView();
        c.spoil(v);
        std::string error;
        // Each spoiled view is still encoded as a whole frame, and only the decoder is expected to
        // refuse it, with exactly the listed sentence.
        EXPECT_FALSE(decode(encodeViewFrame(nullptr, v), nullptr, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(ViewFrame, AChangeAppliesOnlyToTheViewItNames)
{
    const ArmyView first = sampleView();
    ArmyView next = first;
    next.sequence = 8;
    const FrameBytes change = encodeViewFrame(&first, next);
    std::string error;
    // The change is based on sequence 7, and with no held view the decoder refuses it by naming
    // that base.
    EXPECT_FALSE(decode(change, nullptr, error));
    EXPECT_EQ(error, "the view frame's base sequence 7 names a view this program does not hold");
    ArmyView older = first;
    // A held view with sequence 6 is not the base 7 that the change names.
    older.sequence = 6;
    EXPECT_FALSE(decode(change, &older, error));
    EXPECT_EQ(error, "the view frame's base sequence 7 is not the view this program holds");
    ArmyView otherArmy = first;
    // The sequence matches, but the army differs, so the change is refused for that reason
    // instead.
    otherArmy.army = 0;
    EXPECT_FALSE(decode(change, &otherArmy, error));
    EXPECT_EQ(error, "the view frame's army is not the army of the view before");

    // A change that drops a contact the program never had.
    ArmyView gone = first;
    gone.sequence = 8;
    gone.contacts.clear();
    ArmyView heldWithout = first;
    // The held view has contact 3 where the frame drops contact 4, so the removal names a contact
    // the holder never had.
    heldWithout.contacts[0].id = 3;
    EXPECT_FALSE(decode(encodeViewFrame(&first, gone), &heldWithout, error));
    EXPECT_EQ(error, "the view frame's contact gone 4 is not a contact of the view before, in order");
}

} // namespace
