// VXM, the battle program: start-up, the main loop glue and shutdown.
#include <allegro.h>
#include <alleggl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "battle/computer/computer.h"
#include "battle/core/battleFiles.h"
#include "battle/simulation/dice.h"
#include "battle/state/battleState.h"
#include "battle/core/emailGame.h"
#include "battle/core/log.h"
#include "battle/core/logicTick.h"
#include "battle/state/messageLine.h"
#include "battle/core/pathField.h"
#include "battle/data/programInfo.h"
#include "battle/state/soundDoor.h"
#include "battle/core/turnFlow.h"
#include "battle/core/switches.h"
#include "battle/presentation/assets.h"
#include "battle/presentation/frame.h"
#include "battle/presentation/handover.h"
#include "battle/presentation/hud.h"
#include "battle/presentation/overlays.h"
#include "battle/record/hotSeat.h"
#include "battle/presentation/sound.h"
#include "battle/record/replay.h"
#include "battle/record/turnRecorder.h"
#include "battle/record/turnStart.h"
#include "battle/presentation/timedemo.h"
#include "battle/simulation/projectiles.h"
#include "battle/simulation/visibility.h"

using namespace vxm;

namespace {

void tickTimer() { timerTicks = timerTicks + 1; }
END_OF_FUNCTION(tickTimer)

// Allegro's own handler shuts the library down inside the signal, while the
// main thread may be deep in GL, and the program hangs. A logout, a closed
// terminal, Ctrl+C or a `timeout` wrapper must end the battle as Ctrl+Q does,
// so the handler only raises a flag that the loop reads.
volatile std::sig_atomic_t stopSignalled = 0;
void onStopSignal(int) { stopSignalled = 1; }
void catchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// The input adapter: Allegro's key, key_shifts and mouse state as the
// snapshot the logic tick reads.
InputSnapshot readInput()
{
    InputSnapshot in;
    for (int d = 0; d < 10; ++d)
        in.digits[d] = key[KEY_0 + d];
    in.keyS = key[KEY_S];
    in.keyW = key[KEY_W];
    in.keyF9 = key[KEY_F9];
    in.shift = key_shifts & KB_SHIFT_FLAG;
    in.ctrl = key_shifts & KB_CTRL_FLAG;
    in.alt = key_shifts & KB_ALT_FLAG;
    // The controls are laid out on a 640 x 480 screen; a larger window is
    // mapped onto it so that edge scrolling and picking follow the pointer.
    in.mouseX = SCREEN_W > 0 ? mouse_x * 640 / SCREEN_W : mouse_x;
    in.mouseY = SCREEN_H > 0 ? mouse_y * 480 / SCREEN_H : mouse_y;
    in.leftButton = mouse_b & 1;
    in.rightButton = mouse_b & 2;
    // The mickeys gather all travel since they were last read; on the tick
    // the button goes down that is free pointer travel, which must not turn
    // the view.
    static bool rightWasDown = false;
    if (in.rightButton)
        get_mouse_mickeys(&in.mickeyX, &in.mickeyY);
    if (in.rightButton && !rightWasDown)
        in.mickeyX = in.mickeyY = 0;
    rightWasDown = in.rightButton;
    const PickedCell cell = pickedCell();
    in.cursorX = cell.x;
    in.cursorY = cell.y;
    return in;
}

// Over the unit the computer acts with, the way a person would look at it,
// but only where the person watching may see it: following a unit hidden
// from them would give its position away.
void followActingUnit()
{
    const int slot = computer::actingUnit();
    if (slot < 0)
        return;
    const Unit& u = unitAt(currentPlayer, slot);
    if (!u.present || !u.placed || !shownVisible(u))
        return;
    constexpr float viewDistance = 10.0f; // at pitch 45 and height 10 the view centres this far ahead
    const float wantX = u.x + 0.5f - static_cast<float>(mapWidth / 2);
    const float wantZ = u.y + 0.5f - static_cast<float>(mapHeight / 2) + viewDistance;
    yaw = 0.0f;
    pitch = 45.0f;
    cameraHeight = 10.0f;
    cameraX += (wantX - cameraX) * 0.25f;
    cameraZ += (wantZ - cameraZ) * 0.25f;
}

// The input of the next logic tick: the person at the keyboard and mouse,
// or the computer for a player it plays. Ctrl+Q and F12 stay the person's.
int computerPlaying = -1;

InputSnapshot nextInput()
{
    if (!isComputerPlayer(currentPlayer)) {
        computerPlaying = -1;
        return readInput();
    }
    computerPlaying = currentPlayer;
    const InputSnapshot in = computer::computerTick();
    followActingUnit();
    return in;
}

// The person whose eyes the window shows while a computer plays: the last
// person who played, or before anyone has, the first person in turn order.
int lastPerson = -1;

void followViewer()
{
    if (!isComputerPlayer(currentPlayer)) {
        lastPerson = currentPlayer;
        viewPlayer = -1;
        return;
    }
    if (lastPerson < 0)
        for (int p = 0; p <= lastPlayer && lastPerson < 0; ++p)
            if (!isComputerPlayer(p))
                lastPerson = p;
    viewPlayer = lastPerson;
}

// Each hand-over, after the next player's start-of-turn reset and before an
// e-mail game saves: what the extra blocks and saves need of a turn start.
void onTurnPassed()
{
    recordHandOver(); // the record closes the turn and takes the next one's start
    if (emailFile.empty())
        autosaveHotSeat();
}

// Hot-seat play between two people: the battle waits behind the hand-over
// screen until the next player presses Enter.
bool handoverShown = false;
bool enterWasUp = false;

void considerHandover(int previousPerson)
{
    handoverShown = handoverScreen && emailFile.empty() && !isComputerPlayer(currentPlayer) && previousPerson >= 0 &&
                    previousPerson != currentPlayer;
    enterWasUp = false;
}

// Ticks that fall due behind the screen are dropped, not run later: the
// next turn begins when its player is there to play it.
void waitAtHandover()
{
    logicTicks = timerTicks;
    const bool enter = key[KEY_ENTER] || key[KEY_ENTER_PAD];
    if (enter && enterWasUp)
        handoverShown = false;
    enterWasUp = !enter;
}

// F2 in hot-seat play; once per press.
bool saveKeyHeld = false;

void readSaveKey()
{
    const bool down = key[KEY_F2];
    if (down && !saveKeyHeld && emailFile.empty())
        saveHotSeatNow();
    saveKeyHeld = down;
}

// What the loop does after a tick: the pointer, the F9 wait, a new turn.
void afterTick(const TickOutcome& outcome)
{
    if (outcome.centrePointer) {
        position_mouse(SCREEN_W / 2, SCREEN_H / 2);
        int dx, dy;
        get_mouse_mickeys(&dx, &dy); // the jump back is no turn of the view
    }
    // One press ends exactly one phase: hold everything until F9 is up.
    if (outcome.endPhaseRan)
        while (key[KEY_F9])
            rest(1);
    if (outcome.turnPassed) {
        const int previousPerson = lastPerson;
        followViewer();
        considerHandover(previousPerson);
    }
}

void runOneTick()
{
    const InputSnapshot input = nextInput();
    recordTick(input);
    const TickOutcome outcome = runLogicTick(input);
    afterTick(outcome);
    if (outcome.turnPassed && computerPlaying >= 0)
        logWrite("Computer played the turn of " + armyNames[computerPlaying].str() + "\n");
}

// Space held while the computer plays runs several of its ticks for each
// tick of the timer; the timer count moves on with them, so the loop does not
// wait for the clock to catch up.
constexpr int hurriedTicks = 4;

void runPendingTicks()
{
    while (logicTicks < timerTicks && !handoverShown) {
        const bool hurry = key[KEY_SPACE] && isComputerPlayer(currentPlayer);
        runOneTick();
        for (int extra = 1; hurry && extra < hurriedTicks && isComputerPlayer(currentPlayer); ++extra) {
            timerTicks = timerTicks + 1;
            runOneTick();
        }
    }
}

void drawFrame()
{
    if (handoverShown)
        renderHandoverScreen();
    else
        renderFrame();
    if (key[KEY_F12]) {
        saveScreenshot(handoverShown ? drawHandoverScreen : nullptr);
        while (key[KEY_F12])
            rest(1);
    }
}

// Watching the turns the file brought, through the receiver's own eyes:
// R starts it while the battle is still as the turn began, Space skips to the
// next turn, Escape stops, F held plays four times as fast.
struct Watch {
    bool active = false;
    std::size_t turn = 0;
    TurnReplay replay;
    int watcher = -1;
    int32_t shownTicks = 0;
    std::vector<ExtraBlock> extras;
    bool rLatch = false;
    bool spaceLatch = false;
    bool rightLatch = false;
    struct {
        float x, z, height, yaw, pitch;
    } camera{}; // the watcher's own
} watch;

void keepWatchCamera() { watch.camera = {cameraX, cameraZ, cameraHeight, yaw, pitch}; }

void showWatchCamera()
{
    cameraX = watch.camera.x;
    cameraZ = watch.camera.z;
    cameraHeight = watch.camera.height;
    yaw = watch.camera.yaw;
    pitch = watch.camera.pitch;
}

// The watcher looks around as in play (right button turns, Alt with it
// raises and lowers, the screen edges scroll), while the recorded input
// steers only the recorded turn; where its player looked is not shown.
void steerWatchCamera()
{
    showWatchCamera();
    const bool right = mouse_b & 2;
    int dx = 0, dy = 0;
    get_mouse_mickeys(&dx, &dy);
    if (right != watch.rightLatch) {
        watch.rightLatch = right;
        position_mouse(SCREEN_W / 2, SCREEN_H / 2);
        get_mouse_mickeys(&dx, &dy);
        dx = dy = 0;
    }
    if (right && (key_shifts & KB_ALT_FLAG)) {
        cameraHeight = std::clamp(cameraHeight - dy / 10.0f, 1.0f, 12.0f);
    } else if (right) {
        yaw = std::fmod(yaw + dx / 10.0f + 360.0f, 360.0f);
        pitch = std::clamp(pitch + dy / 10.0f, -90.0f, 90.0f);
    } else {
        const int mx = SCREEN_W > 0 ? mouse_x * 640 / SCREEN_W : mouse_x;
        const int my = SCREEN_H > 0 ? mouse_y * 480 / SCREEN_H : mouse_y;
        const float a = yaw * std::numbers::pi_v<float> / 180.0f;
        const float ahead = (my < 15 ? 0.2f : 0.0f) - (my > 465 ? 0.2f : 0.0f);
        const float aside = (mx > 625 ? 0.2f : 0.0f) - (mx < 15 ? 0.2f : 0.0f);
        cameraX += ahead * std::sin(a) + aside * std::cos(a);
        cameraZ += -ahead * std::cos(a) + aside * std::sin(a);
    }
    cameraX = std::clamp(cameraX, -static_cast<float>(mapWidth / 2), static_cast<float>(mapWidth / 2));
    cameraZ = std::clamp(cameraZ, -static_cast<float>(mapHeight / 2), static_cast<float>(mapHeight / 2));
    keepWatchCamera();
}

bool keyPressed(int k, bool& latch)
{
    const bool down = key[k];
    const bool edge = down && !latch;
    latch = down;
    return edge;
}

void startWatchTurn()
{
    std::string error;
    while (watch.turn < receivedTurns().size() && !watch.replay.begin(receivedTurns()[watch.turn], error))
        ++watch.turn;
    showWatchCamera();
}

void startWatching()
{
    if (receivedTurns().empty() || encodeBattle() != turnStartBattle()) {
        postMessage("Nothing to watch now, Sir!");
        return;
    }
    watch.active = true;
    watch.turn = 0;
    watch.watcher = currentPlayer;
    watch.extras = loadedExtraBlocks();
    watch.shownTicks = timerTicks;
    connectSoundDoor(nullptr); // sounds would tell where unseen shots fell
    setTurnPassedHook(nullptr);
    viewPlayer = watch.watcher;
    keepWatchCamera();
    startWatchTurn();
}

// The turn is put back exactly as it began, dice included, so watching
// changes nothing of it.
void stopWatching()
{
    watch.active = false;
    restoreBattle(turnStartBattle(), watch.extras);
    enterTurnStart();
    showWatchCamera();
    seedDice(currentTurnSeed());
    restartTurnRecord();
    connectSoundEffects();
    setTurnPassedHook(onTurnPassed);
    clearMessages();
    logicTicks = timerTicks;
    followViewer();
}

void watchTicks()
{
    if (keyPressed(KEY_SPACE, watch.spaceLatch)) {
        ++watch.turn;
        startWatchTurn();
    }
    const int speed = key[KEY_F] ? 4 : 1;
    while (watch.active && watch.shownTicks < timerTicks) {
        ++watch.shownTicks;
        for (int i = 0; i < speed && watch.turn < receivedTurns().size(); ++i) {
            if (watch.replay.done()) {
                ++watch.turn;
                startWatchTurn();
                continue;
            }
            const std::string emailBefore = emailFile.str();
            emailFile = Text(); // a replayed hand-over saves nothing
            watch.replay.step();
            emailFile = Text(emailBefore);
        }
        // The message line says what is shown; the recorded player's own
        // messages would tell too much.
        steerWatchCamera();
        clearMessages();
        if (watch.turn < receivedTurns().size())
            postMessage("Watching the turn of " + armyNames[receivedTurns()[watch.turn].player].str() +
                        " - Space: next turn, Escape: stop, F: faster");
        if (watch.turn >= receivedTurns().size() || key[KEY_ESC])
            stopWatching();
    }
}

void runBattleLoop()
{
    followViewer();
    if (!receivedTurns().empty())
        postMessage("Press R to watch the turns since your last, Sir!");
    while (!((key_shifts & KB_CTRL_FLAG) && key[KEY_Q]) && !quitRequested && !stopSignalled) {
        if (!watch.active && !handoverShown && keyPressed(KEY_R, watch.rLatch))
            startWatching();
        if (watch.active)
            watchTicks();
        else if (handoverShown)
            waitAtHandover();
        else
            runPendingTicks();
        drawFrame();
        readSaveKey();
        rest(1);
    }
}

using Clock = std::chrono::steady_clock;
const Clock::time_point programStart = Clock::now();

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The measuring flight: no input, no logic tick, nothing saved; the camera
// alone moves, so every run over the same battle draws the same frames.
// Compared, each pose is drawn by both renderers one right after the other,
// so that both meet the same load from whatever else the machine runs.
void runTimedemo(int32_t frames, bool compared)
{
    struct Path {
        std::vector<double> seconds;
        double cpu = 0; // processor time of every thread, the rasteriser's included
    };
    Path paths[2]; // faster, literal
    const bool literalOnly = literalDraw;
    double startUp = 0;
    int32_t drawn = 0;
    // A logout or Ctrl+C ends the flight early; what was measured is still told.
    for (; drawn < frames && !stopSignalled; ++drawn) {
        const CameraPose pose = timedemoPose(drawn, frames);
        cameraX = pose.x;
        cameraZ = pose.z;
        cameraHeight = pose.height;
        yaw = pose.yaw;
        pitch = pose.pitch;
        for (int p = 0; p < 2; ++p) {
            if (!compared && (p == 1) != literalOnly)
                continue;
            literalDraw = p == 1;
            const std::clock_t cpuBefore = std::clock();
            const Clock::time_point before = Clock::now();
            renderFrame();
            const Clock::time_point now = Clock::now();
            if (startUp == 0)
                startUp = secondsBetween(programStart, now);
            paths[p].seconds.push_back(secondsBetween(before, now));
            paths[p].cpu += static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
        }
    }
    literalDraw = literalOnly;
    char line[128];
    std::string report;
    auto add = [&report](const std::string& text) { report += text + "\n"; };
    if (drawn < frames) {
        std::snprintf(line, sizeof line, "Stopped after %d of %d frames", drawn, frames);
        add(line);
    }
    for (int p = 0; p < 2; ++p) {
        if (paths[p].seconds.empty())
            continue;
        add((compared ? (p == 0 ? "Faster: " : "Literal: ") : "") + frameRatesLine(summariseFrames(paths[p].seconds)));
        if (p == 0 || !compared) {
            std::snprintf(line, sizeof line, "%.3f seconds from start to the first frame", startUp);
            add(line);
        }
        std::snprintf(line, sizeof line, "%.2f ms of processor time a frame",
                      1000.0 * paths[p].cpu / static_cast<double>(paths[p].seconds.size()));
        add(line);
    }
    if (compared) {
        const FrameRates faster = summariseFrames(paths[0].seconds), literal = summariseFrames(paths[1].seconds);
        std::snprintf(line, sizeof line, "Faster by %.2f times the median frame rate, %.2f times less processor time",
                      literal.median > 0 ? faster.median / literal.median : 0.0,
                      paths[0].cpu > 0 ? paths[1].cpu / paths[0].cpu : 0.0);
        add(line);
    }
    std::printf("%s", report.c_str());
    std::fflush(stdout);
    logWrite("Timedemo: " + report);
}

void shutDown()
{
    clearProjectiles();
    freeEffectAssets();
    clearMessages();
    deleteFont();
    releasePathWindow();
    remove_int(tickTimer);
    remove_keyboard();
    remove_mouse();
    remove_timer();
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
}

// Tries 16, 15, 32 and 24 bits and keeps the first that works.
bool setGraphicsMode()
{
    // AllegroGL asks GLX without checking for a display; with no X server
    // there is no mode to be had.
    if (!system_driver || system_driver->id == SYSTEM_NONE) {
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, "no X display to open a window on");
        return false;
    }
    install_allegro_gl();
    allegro_gl_clear_settings();
    allegro_gl_set(AGL_Z_DEPTH, 16);
    allegro_gl_set(AGL_DOUBLEBUFFER, 1);
    allegro_gl_set(AGL_SUGGEST, AGL_Z_DEPTH | AGL_DOUBLEBUFFER);
    allegro_gl_set(AGL_RENDERMETHOD, 1);
    allegro_gl_set(AGL_SUGGEST, AGL_RENDERMETHOD);
    // Many X desktops cannot switch to a full-screen mode of this size; the
    // battle is then played in a window rather than not at all.
    std::vector<int> cards = {GFX_OPENGL_WINDOWED};
    if (!windowed)
        cards.insert(cards.begin(), GFX_OPENGL_FULLSCREEN);
    for (int card : cards)
        for (int depth : {16, 15, 32, 24}) {
            // Under X11 no GLX visual matches a 16-bit request unless the
            // colour depth is also suggested as the desktop's own.
            int desktop = desktop_color_depth();
            allegro_gl_set(AGL_COLOR_DEPTH, desktop > 0 ? desktop : depth);
            allegro_gl_set(AGL_SUGGEST, AGL_Z_DEPTH | AGL_DOUBLEBUFFER | AGL_COLOR_DEPTH);
            set_color_depth(depth);
            if (set_gfx_mode(card, screenWidth, screenHeight, 0, 0) == 0)
                return true;
        }
    return false;
}

} // namespace

namespace {
const ProgramInfo battleInfo{
    "VXM",
    "VXM -map NAME -army FILE [-army FILE ...] [SWITCH ...]\n"
    "       VXM -email FILE [SWITCH ...]",
    "Plays one Vexmoor battle, hot-seat or one turn of an e-mail game. Data is looked up in the\n"
    "game directory, then in basevxm in the working directory, then in the installed basevxm;\n"
    "LogFile.txt and screenshots are written to the working directory.",
    "  -map NAME           the map, from maps/ of the game directory or of basevxm\n"
    "  -army FILE          an army file, once per player in player order (one to eight)\n"
    "  -email FILE         an e-mail game: continues FILE if it exists, else starts it\n"
    "  -game DIR           a game directory whose files override those of basevxm\n"
    "  -window             play in a window rather than full screen\n"
    "  -width N            screen width; the height becomes three quarters of it\n"
    "  -height N           screen height\n"
    "  -bilinear           filter textures bilinearly\n"
    "  -bigview            draw more of the map around the camera\n"
    "  -cpu N              player N (0..7, in -army order) is played by the computer\n"
    "  -load FILE          resume a saved game as hot-seat play\n"
    "  -noscreen           hand the turn over without the screen between players\n"
    "  -timedemo N         fly the camera for N frames and print the frame rates\n"
    "  -literaldraw        draw the simple, slower way, for comparison\n"
    "  -farview R          draw the terrain in detail out to R cells (1..128)\n"};
} // namespace

int main(int argc, char** argv)
{
    // Answered before Allegro starts, so they need no display.
    if (std::optional<int> answered = answerInfoSwitches(argc, argv, battleInfo, std::cout))
        return *answered;
    useInstalledData();

    // Without an X server the autodetected system driver fails; the battle
    // then goes on without one and ends at the graphics mode, as it must.
    if (install_allegro(SYSTEM_AUTODETECT, &errno, std::atexit) != 0)
        install_allegro(SYSTEM_NONE, &errno, std::atexit);
    catchStopSignals();
    logCreate("LogFile.txt");
    logWrite("Started Log " + timeText() + " " + dateText() + "\n");

    logWrite("Checking Args...");
    for (int i = 0; i < argc; ++i)
        logWrite(std::string(argv[i]) + " ");
    logWrite("\n");
    logWrite("Command Line: ");
    parseSwitches(argc, argv);
    logWrite("Complete\n");

    // A saved game goes on as hot-seat play: no e-mail turn is saved and
    // the program does not end at the hand-over.
    const bool resumed = !loadFile.empty();
    if (resumed)
        emailFile = "";
    const bool continued = resumed || continuesFromEmailFile();
    if (!continued && !describesNewBattle()) {
        logWrite("No map on command line\n");
        return 0;
    }

    logWrite("Initiating Graphics Mode...");
    if (!setGraphicsMode()) {
        allegro_message("Error setting graphics mode:\n%s\n", allegro_error);
        return -1;
    }
    allegro_gl_unset_allegro_mode();
    logWrite("Complete\n");

    install_keyboard();
    install_mouse();
    install_timer();
    install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr); // without a device the battle goes on silently

    logWrite("Starting GL\n");
    setFixedGlState();
    logWrite("Building Fonts\n");
    buildFont();

    if (!continued) {
        logWrite("Loading Maps\n");
        if (!loadMap(mapName.str()))
            return 0;
    }
    resetOccupancy();
    resetLogicTick();

    show_os_cursor(MOUSE_CURSOR_NONE);
    LOCK_VARIABLE(timerTicks);
    LOCK_FUNCTION(tickTimer);
    install_int(tickTimer, 50);

    loadEffectAssets();

    if (!emailFile.empty()) {
        logWrite("Loading E-Mail File...");
        std::string error;
        const EmailLoad loaded = loadEmailGame(emailFile.str(), error);
        if (loaded == EmailLoad::Damaged) {
            logWrite("\n" + error + "\n");
            return 0;
        }
        logWrite("Complete\n");
        if (loaded == EmailLoad::Loaded) {
            std::string warning;
            computer::restoreFromGameFile(warning);
            logWrite(warning);
        }
    }
    if (resumed) {
        logWrite("Loading Saved Game...");
        std::string error;
        if (loadHotSeatGame(loadFile.str(), error) != HotSeatLoad::Loaded) {
            logWrite("\n" + error + "\n");
            return 0;
        }
        logWrite("Complete\n");
        std::string warning;
        computer::restoreFromGameFile(warning);
        logWrite(warning);
    } else {
        setHotSeatMapName(mapName.str());
    }
    computer::attachToGameFile();

    logWrite("Loading Models...");
    loadCatalogueModels();
    logWrite("Complete\n");

    if (!continued && !loadArmies())
        return 0;

    loadSceneAssets();

    resetCamera(currentPlayer);
    nextUnitToPlace();
    updateVisibility();
    takeDefeatsAsAnnounced();
    captureTurnStart();
    startRecording(continued, continued && !resumed);
    setTurnPassedHook(onTurnPassed);

    if (timedemoFrames > 0)
        runTimedemo(timedemoFrames, compareDraw);
    else
        runBattleLoop();
    shutDown();
    return 0;
}
END_OF_MAIN()
