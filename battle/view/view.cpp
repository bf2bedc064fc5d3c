/*
 * Steers a View from input snapshots. With the right button held, pointer motion turns the camera
 * or changes its height. Otherwise, a pointer near an edge of the 640 by 480 screen scrolls the
 * camera, and the pointer sets the pick point. After each steer the camera is normalised into its
 * ranges and clamped to the bound battle's map, the only battle state read here. Each thread has
 * its own View.
 */
#include "battle/view/view.h"

#include <cmath>
#include <numbers>

#include "battle/state/battleState.h"
#include "battle/simulation/fixedMath.h"

namespace vxm {

volatile int32_t timerTicks = 0;

namespace {

thread_local constinit View window;

constexpr float scrollPerTick = 0.2f; // four cells a second
constexpr int edgeBand = 15;

// The library's table sine and cosine of a binary angle, as floats.
float tableSin(double binaryAngle) { return static_cast<float>(fromFixed(fixedSin(toFixed(binaryAngle)))); }
float tableCos(double binaryAngle) { return static_cast<float>(fromFixed(fixedCos(toFixed(binaryAngle)))); }

void scrollCamera(CameraPose& c, int mouseX, int mouseY)
{
    double a = c.yaw * degreesToBinary;
    // At yaw 0, tableSin gives 0 and tableCos gives 1, so a pointer in the top 15 rows lowers z by
    // 0.2 each tick. The side edges use the angle plus 64 binary units.
    if (mouseY < edgeBand) {
        c.x += scrollPerTick * tableSin(a);
        c.z -= scrollPerTick * tableCos(a);
    }
    if (mouseY > 480 - edgeBand) {
        c.x -= scrollPerTick * tableSin(a);
        c.z += scrollPerTick * tableCos(a);
    }
    if (mouseX < edgeBand) {
        c.x -= scrollPerTick * tableSin(a + 64.0f);
        c.z += scrollPerTick * tableCos(a + 64.0f);
    }
    if (mouseX > 640 - edgeBand) {
        c.x += scrollPerTick * tableSin(a + 64.0f);
        c.z -= scrollPerTick * tableCos(a + 64.0f);
    }
}

void cameraControls(View& view, const InputSnapshot& in, TickOutcome& out)
{
    int mouseX = in.mouseX;
    int mouseY = in.mouseY;
    // On the tick the button changes state, this tick uses the screen centre. Nothing
    // edge-scrolls, and on release the pick starts at 0,0.
    if (in.rightButton != view.rightHeld) {
        view.rightHeld = in.rightButton;
        out.centrePointer = true;
        mouseX = 320;
        mouseY = 240;
    }
    CameraPose& c = view.camera;
    if (in.rightButton) {
        if (in.alt) {
            // Ten mickeys make one unit, so 30 mickeys sideways turn the view 3 degrees.
            c.height -= in.mickeyY / 10.0f;
        } else {
            c.yaw += in.mickeyX / 10.0f;
            c.pitch += in.mickeyY / 10.0f;
        }
        view.pickX = 0.0f;
        view.pickY = 0.0f;
    } else {
        scrollCamera(c, mouseX, mouseY);
        // x 0 gives -1 and x 640 gives 1. y 0 gives 1, so up is positive.
        view.pickX = (mouseX - 320) / 320.0f;
        view.pickY = (240 - mouseY) / 240.0f;
    }
}

void normaliseCamera(CameraPose& c)
{
    if (!std::isfinite(c.yaw))
        c.yaw = 0.0f;
    // fmod brings a huge yaw such as 1000 down to 280 before the loops run.
    if (std::fabs(c.yaw) >= 720.0f)
        c.yaw = std::fmod(c.yaw, 360.0f); // a wild flick of the mouse: no long loop
    while (c.yaw < 0.0f)
        c.yaw += 360.0f;
    while (c.yaw >= 360.0f)
        c.yaw -= 360.0f;
    if (!(c.pitch < 90.0f))
        c.pitch = 90.0f; // also catches a NaN
    if (c.pitch < -90.0f)
        c.pitch = -90.0f;
    // Integer halving: a width of 65 keeps x within -32..32.
    const float halfWidth = static_cast<float>(battle().mapWidth / 2);
    const float halfHeight = static_cast<float>(battle().mapHeight / 2);
    c.x = std::fmax(-halfWidth, std::fmin(c.x, halfWidth));
    c.z = std::fmax(-halfHeight, std::fmin(c.z, halfHeight));
    // As with pitch, the negated test also sets a NaN height to 12.
    if (!(c.height < 12.0f))
        c.height = 12.0f;
    if (c.height < 1.0f)
        c.height = 1.0f;
}

// The view looks along (sin yaw, -cos yaw) in world X and Z, the way edge
// scrolling moves forward; from the start point that is towards the middle of
// the map, where the battle will be, rather than off a map edge.
float yawTowardsCentre(float x, float z)
{
    if (x == 0.0f && z == 0.0f)
        return 0.0f;
    // A start at x 10, z 0 gives atan2(-10, 0) of -90 degrees, stored as 270. Forward is then (-1,
    // 0), back towards the centre.
    float degrees = static_cast<float>(std::atan2(-static_cast<double>(x), static_cast<double>(z)) * 180.0 / std::numbers::pi);
    return degrees < 0.0f ? degrees + 360.0f : degrees;
}

} // namespace

View& windowView() { return window; }

void resetCamera(View& view, int player)
{
    // A player out of range uses player 0's start.
    const PlayerLook& start = playerLooks[player >= 0 && player < playerCount ? player : 0];
    CameraPose& c = view.camera;
    // startX scales the width. Width 64 and startX 0.25 give cell 16, which is -16 from the
    // centre.
    c.x = battle().mapWidth * start.startX - static_cast<float>(battle().mapWidth / 2);
    c.z = battle().mapHeight * start.startY - static_cast<float>(battle().mapHeight / 2);
    c.height = 10.0f;
    c.yaw = yawTowardsCentre(c.x, c.z);
    c.pitch = 45.0f;
}

void resetView(View& view)
{
    view = View{};
    resetCamera(view, 0);
}

TickOutcome steerCamera(View& view, const InputSnapshot& in)
{
    TickOutcome out;
    cameraControls(view, in, out);
    normaliseCamera(view.camera);
    return out;
}

TickOutcome steerView(View& view, const InputSnapshot& in)
{
    view.frameCounter += 1;
    // Toggles only on the press, so holding S flips shadows once.
    if (in.keyS && !view.shadowKeyHeld)
        view.showShadows = !view.showShadows;
    view.shadowKeyHeld = in.keyS;
    return steerCamera(view, in);
}

} // namespace vxm
