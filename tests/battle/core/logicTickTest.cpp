/*
 * Checks one logic tick of the battle and the steering of the window view. The fixture draws a
 * flat 64-cell map and resets the window view. Its tick helper runs the rules first, then steers
 * the view with the same input. The tests cover the start pose of the camera, turning and
 * scrolling the view, keys and clicks that act once per press, hotkeys that act on every tick
 * while held, the Alt path preview and the end-phase key.
 */
#include "battle/core/logicTick.h"
#include "battle/view/view.h"

#include <cmath>

#include "battle/core/orders.h"
#include "coreFixture.h"

using namespace vxm;
using namespace vxm::coretest;

namespace {

class LogicTick : public CoreTest {
protected:
    void SetUp() override
    {
        // The view is reset only after the map is drawn, because the start pose depends on the map
        // size: with 64 cells, camera.z starts at 64 * 0.925 - 32 = 27.2.
        CoreTest::SetUp();
        drawMap({"................................................................"}, 64);
        resetView(windowView());
    }
    // A tick at a window: the rules, then the view with the same input.
    static TickOutcome tick(const InputSnapshot& in = {})
    {
        // The rules' own centrePointer is replaced by the one from the view steering. Tests that
        // must leave the camera untouched call runLogicTick directly instead.
        TickOutcome out = runLogicTick(in);
        out.centrePointer = steerView(windowView(), in).centrePointer;
        return out;
    }
    // The mickeys turn the view, or change its height when alt is set; the mouse position stays at
    // its default.
    static InputSnapshot rightDrag(int mx, int my, bool alt = false)
    {
        InputSnapshot in;
        in.rightButton = true;
        in.mickeyX = mx;
        in.mickeyY = my;
        in.alt = alt;
        return in;
    }
};

TEST_F(LogicTick, CountersAndCameraStart)
{
    EXPECT_FLOAT_EQ(windowView().camera.x, 0.0f);
    // Camera coordinates are measured from the map centre: player 0 starts at x 0.5 * 64 - 32 = 0.
    EXPECT_FLOAT_EQ(windowView().camera.z, 64 * 0.925f - 32);
    tick();
    tick();
    // Each tick advances both the battle's logic counter and the window's frame counter by one.
    EXPECT_EQ(battle().logicTicks, 2);
    EXPECT_EQ(windowView().frameCounter, 2);
    battle().mapWidth = 37; // odd sizes take whole halves
    resetCamera(windowView(), 2);
    // Player 2 starts at 0.925 of the width, and half of 37 is taken as 18, so x = 34.225 - 18 =
    // 16.225.
    EXPECT_FLOAT_EQ(windowView().camera.x, 37 * 0.925f - 18);
}

TEST_F(LogicTick, TheRulesLeaveTheViewAlone)
{
    // A battle checked, replayed or tried out moves no window's camera,
    // whatever its input says, even across a hand-over.
    field(0, 1, mediumHull, mediumTurret, 30, 58);
    field(1, 1, mediumHull, mediumTurret, 30, 5);
    battle().phase = MovementPhase;
    // The pose is set to values the start code never gives, so any change by the rules would show.
    windowView().camera = CameraPose{3.0f, -4.0f, 7.0f, 33.0f, 20.0f};
    const View before = windowView();
    // The right drag, the S key and the mouse in the top-left corner would each move or change the
    // view if they were steered.
    InputSnapshot busy = rightDrag(100, 40);
    busy.keyS = true;
    busy.mouseX = 0;
    busy.mouseY = 0;
    runLogicTick(busy);
    InputSnapshot f9;
    f9.keyF9 = true;
    f9.mouseY = 0;
    // The empty ticks release F9 so that each run is a fresh press: the first ends the movement
    // phase, the second hands the turn to player 1.
    for (int i = 0; i < 2; ++i) {
        runLogicTick(f9);
        runLogicTick({});
    }
    // This confirms that the hand-over really happened before the view is compared.
    ASSERT_EQ(battle().currentPlayer, 1);
    const View& after = windowView();
    EXPECT_EQ(after.camera.x, before.camera.x);
    EXPECT_EQ(after.camera.z, before.camera.z);
    EXPECT_EQ(after.camera.height, before.camera.height);
    EXPECT_EQ(after.camera.yaw, before.camera.yaw);
    EXPECT_EQ(after.camera.pitch, before.camera.pitch);
    EXPECT_EQ(after.showShadows, before.showShadows);
    EXPECT_EQ(after.frameCounter, before.frameCounter);
    EXPECT_EQ(after.pickX, before.pickX);
}

TEST_F(LogicTick, EachPlayerStartsLookingTowardsTheMapCentre)
{
    // From the start points on the four edges and in the four corners.
    const float expectedYaw[playerCount] = {0.0f, 180.0f, 270.0f, 90.0f, 135.0f, 225.0f, 315.0f, 45.0f};
    for (int p = 0; p < playerCount; ++p) {
        resetCamera(windowView(), p);
        EXPECT_NEAR(windowView().camera.yaw, expectedYaw[p], 0.01f) << "player " << p;
        EXPECT_FLOAT_EQ(windowView().camera.pitch, 45.0f);
        // Scrolling forward from there closes in on the centre.
        const float before = std::hypot(windowView().camera.x, windowView().camera.z);
        // At 0.2 cells per tick, ten ticks at the top edge bring the camera 2 cells nearer the
        // centre, whichever way it faces.
        InputSnapshot top;
        top.mouseY = 0;
        for (int i = 0; i < 10; ++i)
            tick(top);
        EXPECT_NEAR(std::hypot(windowView().camera.x, windowView().camera.z), before - 2.0f, 0.05f) << "player " << p;
    }
}

TEST_F(LogicTick, TurningTheView)
{
    // 100 mickeys right in one tick turn the view by 10 degrees.
    TickOutcome out = tick(rightDrag(100, 0));
    // centrePointer is set on the tick the right button goes down and clear while it stays held.
    EXPECT_TRUE(out.centrePointer); // the button went down
    EXPECT_FLOAT_EQ(windowView().camera.yaw, 10.0f);
    EXPECT_FALSE(tick(rightDrag(0, 0)).centrePointer);

    // The yaw takes 0.1 degree per mickey: five ticks of -100 take it from 10 to -40, which wraps
    // to 320.
    for (int i = 0; i < 5; ++i)
        tick(rightDrag(-100, 0));
    EXPECT_FLOAT_EQ(windowView().camera.yaw, 320.0f); // never leaves 0..360
    // +400 mickeys add 40 degrees: 320 + 40 = 360, which wraps to 0.
    tick(rightDrag(400, 0));
    EXPECT_FLOAT_EQ(windowView().camera.yaw, 0.0f);

    // Twenty ticks would add 200 degrees to the pitch of 45; it stops at 90.
    for (int i = 0; i < 20; ++i)
        tick(rightDrag(0, 100));
    EXPECT_EQ(windowView().camera.pitch, 90.0f);
    // Forty ticks would take away 400 degrees; the pitch stops at -90.
    for (int i = 0; i < 40; ++i)
        tick(rightDrag(0, -100));
    EXPECT_EQ(windowView().camera.pitch, -90.0f);

    // Alt + right: the height instead, 50 mickeys down lower it by 5.
    windowView().camera.pitch = 45.0f;
    // With alt held, 0.1 height per mickey: the height starts at 10 and 50 mickeys lower it to 5.
    // The 30 sideways mickeys are ignored.
    tick(rightDrag(30, 50, true));
    EXPECT_FLOAT_EQ(windowView().camera.height, 5.0f);
    EXPECT_EQ(windowView().camera.pitch, 45.0f);
    EXPECT_FLOAT_EQ(windowView().camera.yaw, 0.0f);
    // Another 50 mickeys would reach 0; the height stops at 1.
    tick(rightDrag(0, 50, true));
    EXPECT_EQ(windowView().camera.height, 1.0f);
    // -500 mickeys would add 50; the height stops at 12.
    tick(rightDrag(0, -500, true));
    EXPECT_EQ(windowView().camera.height, 12.0f);
    EXPECT_EQ(windowView().pickX, 0.0f);
    EXPECT_EQ(windowView().pickY, 0.0f);

    // centrePointer is set again on the tick the button comes up.
    EXPECT_TRUE(tick().centrePointer); // the button came up
}

TEST_F(LogicTick, EdgeScrolling)
{
    struct Case {
        const char* what;
        int mouseX, mouseY;
        float yawDegrees;
        float dx, dz; // after ten ticks
    };
    // Ten ticks at 0.2 cells per tick give the 2-cell shifts. A pointer 5 pixels from an edge
    // scrolls the view; 15 pixels in does not.
    const Case cases[] = {
        {"top edge looking north", 320, 5, 0.0f, 0.0f, -2.0f},
        {"bottom edge", 320, 470, 0.0f, 0.0f, 2.0f},
        {"left edge", 5, 240, 0.0f, -2.0f, 0.0f},
        {"right edge", 630, 240, 0.0f, 2.0f, 0.0f},
        {"top-left corner: forward and left at once", 0, 0, 0.0f, -2.0f, -2.0f},
        {"top edge turned a quarter (the factor falls just short of 64)", 320, 5, 90.0f, 2.0f, -0.0245f},
        {"middle of the screen", 320, 240, 0.0f, 0.0f, 0.0f},
        {"15 pixels in is no edge", 15, 15, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // The camera is put at the centre each time so that its position after the ticks is the
        // shift itself.
        resetCamera(windowView(), 0);
        windowView().camera.x = 0.0f;
        windowView().camera.z = 0.0f;
        windowView().camera.yaw = c.yawDegrees;
        InputSnapshot in;
        in.mouseX = c.mouseX;
        in.mouseY = c.mouseY;
        for (int i = 0; i < 10; ++i)
            tick(in);
        EXPECT_NEAR(windowView().camera.x, c.dx, 0.02) << c.what;
        EXPECT_NEAR(windowView().camera.z, c.dz, 0.02) << c.what;
    }
    // The map edge holds the camera.
    windowView().camera.x = 0.0f;
    // From x 0, 200 ticks at the right edge would move the camera 40 cells; it stops at 32, half
    // of the 64-cell map.
    InputSnapshot right;
    right.mouseX = 639;
    for (int i = 0; i < 200; ++i)
        tick(right);
    EXPECT_EQ(windowView().camera.x, 32.0f);

    // Away from the edges, the tick still records a pick point from the mouse position.
    InputSnapshot at;
    at.mouseX = 480;
    at.mouseY = 60;
    tick(at);
    EXPECT_FLOAT_EQ(windowView().pickX, 0.5f);
    EXPECT_FLOAT_EQ(windowView().pickY, 0.75f);
}

TEST_F(LogicTick, KeysActOncePerPress)
{
    Unit& u = field(0, 1, mediumHull, lightTurret, 10, 10);
    arm(u, apShell, 5, heatShell, 3);
    battle().selectedUnit = 1;
    battle().phase = MovementPhase;
    // S switches the shadows and W switches the shell; holding both for five ticks acts once.
    InputSnapshot keys;
    keys.keyS = true;
    keys.keyW = true;
    for (int i = 0; i < 5; ++i)
        tick(keys);
    EXPECT_TRUE(windowView().showShadows);
    EXPECT_EQ(u.shellSlot, 1);
    // The empty tick releases the keys, so the next tick is a new press and switches both back.
    tick();
    tick(keys);
    EXPECT_FALSE(windowView().showShadows);
    EXPECT_EQ(u.shellSlot, 0);
    // Each shell switch says one line; the shadow key says nothing.
    EXPECT_EQ(messages().size(), 2u);
}

TEST_F(LogicTick, ClickActsWhenTheButtonComesUp)
{
    field(0, 1, mediumHull, mediumTurret, 10, 10);
    battle().phase = MovementPhase;
    InputSnapshot down;
    down.cursorX = 10;
    down.cursorY = 10;
    down.leftButton = true;
    // While the left button is held, nothing is selected; the click counts on release.
    for (int i = 0; i < 3; ++i)
        tick(down);
    EXPECT_EQ(battle().selectedUnit, -1);
    InputSnapshot up = down;
    up.leftButton = false;
    tick(up);
    EXPECT_EQ(battle().selectedUnit, 1);
    // Moving the released cursor to an empty cell does not deselect, because there was no new
    // press.
    up.cursorX = 20;
    tick(up); // no new click without a press
    EXPECT_EQ(battle().selectedUnit, 1);
}

TEST_F(LogicTick, HotkeysEveryTickWhileHeld)
{
    field(0, 1, mediumHull, mediumTurret, 10, 10);
    field(0, 2, mediumHull, mediumTurret, 12, 10);
    battle().phase = MovementPhase;
    battle().selectedUnit = 2;
    // Shift + digit stores the selected unit under that digit.
    InputSnapshot store;
    store.shift = true;
    store.digits[4] = true;
    tick(store);
    EXPECT_EQ(battle().hotkeys[4][0], 2);
    battle().selectedUnit = 1;
    InputSnapshot recall;
    recall.digits[4] = true;
    // Recalling a digit selects its unit and centres the path window on the unit's cell.
    tick(recall);
    EXPECT_EQ(battle().selectedUnit, 2);
    EXPECT_EQ(battle().pathCentreX, 12);
    // With two digits held, the higher digit is recalled last.
    battle().hotkeys[7][0] = 1;
    recall.digits[7] = true;
    tick(recall);
    EXPECT_EQ(battle().selectedUnit, 1);
}

TEST_F(LogicTick, AltComputesTheFieldOncePerPress)
{
    field(0, 1, mediumHull, mediumTurret, 10, 10);
    battle().phase = MovementPhase;
    click(10, 10);
    // Alt computes the path field towards the cursor cell and records that cell as the preview.
    InputSnapshot alt;
    alt.cursorX = 13;
    alt.cursorY = 10;
    alt.alt = true;
    tick(alt);
    EXPECT_EQ(battle().pathPreviewX, 13);
    // pathValue(0, 0) is the selected unit's own cell: 3 grass steps from (13, 10), at a cost of 1
    // each.
    EXPECT_FLOAT_EQ(pathValue(0, 0), 3.0f);
    alt.cursorX = 10;
    alt.cursorY = 12;
    // Alt is still held, so the new cursor cell is ignored.
    tick(alt); // still held: nothing new
    EXPECT_EQ(battle().pathPreviewX, 13);
    EXPECT_FLOAT_EQ(pathValue(0, 0), 3.0f);
    // The release makes the next Alt tick a new press; (10, 12) is 2 steps away.
    tick();
    tick(alt);
    EXPECT_EQ(battle().pathPreviewY, 12);
    EXPECT_FLOAT_EQ(pathValue(0, 0), 2.0f);
}

TEST_F(LogicTick, EndPhaseKey)
{
    field(0, 1, mediumHull, mediumTurret, 30, 58);
    field(1, 1, mediumHull, mediumTurret, 30, 5);
    InputSnapshot f9;
    f9.keyF9 = true;

    // In the placement phase F9 is ignored.
    battle().phase = PlacementPhase;
    EXPECT_FALSE(tick(f9).endPhaseRan);
    EXPECT_EQ(battle().phase, PlacementPhase);
    tick();

    battle().phase = MovementPhase;
    EXPECT_TRUE(tick(f9).endPhaseRan);
    EXPECT_EQ(battle().phase, AttackPhase);
    // Held on: the loop waits for the release, and even if it did not, one
    // press ends one phase.
    EXPECT_FALSE(tick(f9).endPhaseRan);
    // The empty tick that follows releases F9 for the next press.
    EXPECT_EQ(battle().phase, AttackPhase);
    tick();

    // Not while the selected unit drives.
    battle().selectedUnit = 1;
    // The unit stands on its target, so this tick stops it, and the F9 of the same tick then ends
    // the attack phase and passes the turn to player 1.
    unitAt(0, 1).moving = true;
    battle().moveTargetX = 30;
    battle().moveTargetY = 58; // it stands on its target: this tick stops it...
    EXPECT_TRUE(tick(f9).endPhaseRan); // ...and then the key is taken
    EXPECT_EQ(battle().currentPlayer, 1);

    // Player 1's unit is given a one-cell move. The empty tick starts its step, and a step lasts
    // eleven ticks, so the unit is still driving when F9 comes.
    unitAt(1, 1).moving = true;
    battle().selectedUnit = 1;
    battle().moveTargetX = 0;
    battle().phase = MovementPhase;
    preparePathWindowFor(1);
    computePathField(31, 5);
    battle().moveTargetX = 31;
    battle().moveTargetY = 5;
    tick();
    EXPECT_FALSE(tick(f9).endPhaseRan);
    EXPECT_EQ(battle().phase, MovementPhase);
}

} // namespace
