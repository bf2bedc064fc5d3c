#include "logicTick.h"

#include <cmath>
#include <numbers>

#include "battle/state/battleState.h"
#include "battle/state/messageLine.h"
#include "battle/core/orders.h"
#include "battle/core/pathField.h"
#include "battle/core/turnFlow.h"
#include "battle/simulation/fixedMath.h"
#include "battle/simulation/projectiles.h"

namespace vxm {

thread_local constinit float cameraX = 0.0f;
thread_local constinit float cameraZ = 0.0f;
thread_local constinit float cameraHeight = 10.0f;
thread_local constinit float yaw = 0.0f;
thread_local constinit float pitch = 45.0f;
thread_local constinit bool showShadows = false;
thread_local constinit float pickX = 0.0f;
thread_local constinit float pickY = 0.0f;
volatile int32_t timerTicks = 0;
thread_local constinit int viewPlayer = -1;
thread_local constinit int32_t frameCounter = 0;

namespace {

constexpr float scrollPerTick = 0.2f; // four cells a second
constexpr int edgeBand = 15;

// The library's table sine and cosine of a binary angle, as floats.
float tableSin(double binaryAngle) { return static_cast<float>(fromFixed(fixedSin(toFixed(binaryAngle)))); }
float tableCos(double binaryAngle) { return static_cast<float>(fromFixed(fixedCos(toFixed(binaryAngle)))); }

void hotkeyKeys(const InputSnapshot& in)
{
    for (int d = 0; d < 10; ++d) {
        if (!in.digits[d])
            continue;
        if (in.shift)
            storeHotkey(d);
        else
            recallHotkey(d);
    }
}

// True on the tick a key goes down.
bool pressed(bool down, bool& latch)
{
    bool edge = down && !latch;
    latch = down;
    return edge;
}

void scrollCamera(int mouseX, int mouseY)
{
    double a = yaw * degreesToBinary;
    if (mouseY < edgeBand) {
        cameraX += scrollPerTick * tableSin(a);
        cameraZ -= scrollPerTick * tableCos(a);
    }
    if (mouseY > 480 - edgeBand) {
        cameraX -= scrollPerTick * tableSin(a);
        cameraZ += scrollPerTick * tableCos(a);
    }
    if (mouseX < edgeBand) {
        cameraX -= scrollPerTick * tableSin(a + 64.0f);
        cameraZ += scrollPerTick * tableCos(a + 64.0f);
    }
    if (mouseX > 640 - edgeBand) {
        cameraX += scrollPerTick * tableSin(a + 64.0f);
        cameraZ -= scrollPerTick * tableCos(a + 64.0f);
    }
}

// Right button: turn the view (or, with Alt, raise and lower it) while held,
// scroll at the screen edges while up. On the tick the button goes either way
// the pointer is put back in the middle, and that is where it counts as being.
void cameraControls(const InputSnapshot& in, TickOutcome& out)
{
    int mouseX = in.mouseX;
    int mouseY = in.mouseY;
    if (in.rightButton != battle().latched.right) {
        battle().latched.right = in.rightButton;
        out.centrePointer = true;
        mouseX = 320;
        mouseY = 240;
    }
    if (in.rightButton) {
        if (in.alt) {
            cameraHeight -= in.mickeyY / 10.0f;
        } else {
            yaw += in.mickeyX / 10.0f;
            pitch += in.mickeyY / 10.0f;
        }
        pickX = 0.0f;
        pickY = 0.0f;
    } else {
        scrollCamera(mouseX, mouseY);
        pickX = (mouseX - 320) / 320.0f;
        pickY = (240 - mouseY) / 240.0f;
    }
}

void normaliseCamera()
{
    if (!std::isfinite(yaw))
        yaw = 0.0f;
    if (std::fabs(yaw) >= 720.0f)
        yaw = std::fmod(yaw, 360.0f); // a wild flick of the mouse: no long loop
    while (yaw < 0.0f)
        yaw += 360.0f;
    while (yaw >= 360.0f)
        yaw -= 360.0f;
    if (!(pitch < 90.0f))
        pitch = 90.0f; // also catches a NaN
    if (pitch < -90.0f)
        pitch = -90.0f;
    const float halfWidth = static_cast<float>(battle().mapWidth / 2);
    const float halfHeight = static_cast<float>(battle().mapHeight / 2);
    cameraX = std::fmax(-halfWidth, std::fmin(cameraX, halfWidth));
    cameraZ = std::fmax(-halfHeight, std::fmin(cameraZ, halfHeight));
    if (!(cameraHeight < 12.0f))
        cameraHeight = 12.0f;
    if (cameraHeight < 1.0f)
        cameraHeight = 1.0f;
}

bool selectedUnitMoving()
{
    const Unit* u = selectedRecord();
    return u && u->moving;
}

// The view looks along (sin yaw, -cos yaw) in world X and Z, the way edge
// scrolling moves forward; from the start point that is towards the middle of
// the map, where the battle will be, rather than off a map edge.
float yawTowardsCentre(float x, float z)
{
    if (x == 0.0f && z == 0.0f)
        return 0.0f;
    float degrees = static_cast<float>(std::atan2(-static_cast<double>(x), static_cast<double>(z)) * 180.0 / std::numbers::pi);
    return degrees < 0.0f ? degrees + 360.0f : degrees;
}

} // namespace

CameraPose cameraPose() { return {cameraX, cameraZ, cameraHeight, yaw, pitch}; }

void setCameraPose(const CameraPose& pose)
{
    cameraX = pose.x;
    cameraZ = pose.z;
    cameraHeight = pose.height;
    yaw = pose.yaw;
    pitch = pose.pitch;
}

void resetCamera(int player)
{
    const PlayerLook& start = playerLooks[player >= 0 && player < playerCount ? player : 0];
    cameraX = battle().mapWidth * start.startX - static_cast<float>(battle().mapWidth / 2);
    cameraZ = battle().mapHeight * start.startY - static_cast<float>(battle().mapHeight / 2);
    cameraHeight = 10.0f;
    yaw = yawTowardsCentre(cameraX, cameraZ);
    pitch = 45.0f;
}

void resetLogicTick()
{
    resetCamera(0);
    showShadows = false;
    battle().outlets->quitRequested = false;
    pickX = pickY = 0.0f;
    battle().logicTicks = frameCounter = 0;
    battle().pathPreviewX = battle().pathPreviewY = 0;
    battle().latched = InputLatches{};
    takeDefeatsAsAnnounced();
}

TickOutcome steerCamera(const InputSnapshot& in)
{
    TickOutcome out;
    cameraControls(in, out);
    normaliseCamera();
    return out;
}

TickOutcome runLogicTick(const InputSnapshot& in)
{
    TickOutcome out;
    const int32_t turnsBefore = battle().turnsPassed;
    battle().logicTicks += 1;
    frameCounter += 1;
    advanceMessageClock();

    hotkeyKeys(in);
    if (pressed(in.keyS, battle().latched.s))
        showShadows = !showShadows;
    if (pressed(in.keyW, battle().latched.w))
        switchShell();

    if (in.leftButton) {
        battle().latched.left = true;
    } else if (battle().latched.left) {
        battle().latched.left = false;
        clickAt(in.cursorX, in.cursorY, Modifiers{in.shift, in.ctrl, in.alt});
    }

    cameraControls(in, out);
    normaliseCamera();

    if (pressed(in.alt, battle().latched.alt)) {
        computePathField(in.cursorX, in.cursorY);
        battle().pathPreviewX = in.cursorX;
        battle().pathPreviewY = in.cursorY;
    }

    if (selectedUnitMoving())
        moveStep(battle().selectedUnit);

    if (!in.keyF9) {
        battle().latched.f9 = false;
    } else if (!battle().latched.f9 && battle().phase != PlacementPhase && !selectedUnitMoving()) {
        battle().latched.f9 = true;
        endPhase();
        out.endPhaseRan = true;
    }

    updateProjectiles();
    announceDefeats();
    out.turnPassed = battle().turnsPassed != turnsBefore;
    return out;
}

} // namespace vxm
