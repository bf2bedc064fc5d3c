// VXM, the battle program: the Allegro window and its input, graphics
// set-up, signals and the loop. What happens in the battle is decided by the
// session (battle/session); this file only connects it to a window.
#include <allegro.h>
#include <alleggl.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "battle/core/log.h"
#include "battle/core/logicTick.h"
#include "battle/view/view.h"
#include "battle/core/pathField.h"
#include "vxm/netplay/netPlay.h"
#include "battle/presentation/assets.h"
#include "battle/presentation/controlsCard.h"
#include "battle/presentation/frame.h"
#include "battle/presentation/hud.h"
#include "battle/presentation/overlays.h"
#include "battle/presentation/sound.h"
#include "battle/presentation/timedemo.h"
#include "battle/presentation/windowOptions.h"
#include "battle/presentation/windowScreen.h"
#include "battle/session/play.h"
#include "battle/session/session.h"
#include "battle/simulation/projectiles.h"
#include "battle/state/messageLine.h"

using namespace vxm;

namespace {

const std::chrono::steady_clock::time_point programStart = std::chrono::steady_clock::now();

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

// The window as the session's desk: Allegro's key, key_shifts and mouse
// state as the snapshot a tick reads, with the cell the view picked.
class AllegroDesk : public session::Desk {
public:
    InputSnapshot readInput() override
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
        if (in.rightButton)
            get_mouse_mickeys(&in.mickeyX, &in.mickeyY);
        if (in.rightButton && !rightWasDown_)
            in.mickeyX = in.mickeyY = 0;
        rightWasDown_ = in.rightButton;
        const PickedCell cell = pickedCell();
        in.cursorX = cell.x;
        in.cursorY = cell.y;
        return in;
    }

    session::DeskKeys readKeys() override
    {
        return {key[KEY_ENTER] || key[KEY_ENTER_PAD], static_cast<bool>(key[KEY_SPACE]), static_cast<bool>(key[KEY_F2]),
                static_cast<bool>(key[KEY_R]),     static_cast<bool>(key[KEY_ESC]),   static_cast<bool>(key[KEY_F]),
                static_cast<bool>(key[KEY_TAB]),   static_cast<bool>(key[KEY_LEFT]),  static_cast<bool>(key[KEY_RIGHT])};
    }

    void afterTick(const TickOutcome& outcome) override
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
    }

private:
    bool rightWasDown_ = false;
};

// H shows and hides the controls card; a key of the view only, read here
// rather than by the rules, and not while the chat line takes the keys.
void readViewKeys()
{
    static bool cardKeyWasDown = false;
    const bool cardKey = key[KEY_H] && !netplay::typingChat();
    if (cardKey && !cardKeyWasDown && session::screenShowing() == session::Screen::Battle)
        toggleControlsCard();
    cardKeyWasDown = cardKey;
}

void drawFrame()
{
    readViewKeys();
    renderWindowScreen();
    if (key[KEY_F12]) {
        saveWindowScreenshot();
        while (key[KEY_F12])
            rest(1);
    }
}

void runBattleLoop()
{
    AllegroDesk desk;
    netplay::beginPlay(desk, windowOptions().handoverScreen);
    while (!((key_shifts & KB_CTRL_FLAG) && key[KEY_Q]) && !battle().outlets->quitRequested && !stopSignalled) {
        netplay::playDue();
        drawFrame();
        rest(1);
    }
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
    if (!windowOptions().windowed)
        cards.insert(cards.begin(), GFX_OPENGL_FULLSCREEN);
    for (int card : cards)
        for (int depth : {16, 15, 32, 24}) {
            // Under X11 no GLX visual matches a 16-bit request unless the
            // colour depth is also suggested as the desktop's own.
            int desktop = desktop_color_depth();
            allegro_gl_set(AGL_COLOR_DEPTH, desktop > 0 ? desktop : depth);
            allegro_gl_set(AGL_SUGGEST, AGL_Z_DEPTH | AGL_DOUBLEBUFFER | AGL_COLOR_DEPTH);
            set_color_depth(depth);
            if (set_gfx_mode(card, windowOptions().screenWidth, windowOptions().screenHeight, 0, 0) == 0)
                return true;
        }
    return false;
}

// The window's clock starts once the battle's effects are loaded.
void startClock()
{
    show_os_cursor(MOUSE_CURSOR_NONE);
    LOCK_VARIABLE(timerTicks);
    LOCK_FUNCTION(tickTimer);
    install_int(tickTimer, 50);
    loadEffectAssets();
}

} // namespace

int main(int argc, char** argv)
{
    // Answered before Allegro starts, so they need no display.
    if (std::optional<int> answered = answerInfoSwitches(argc, argv, battleProgramInfo(), std::cout))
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
        logWrite(netplay::loggedArgument(argv[i]) + " ");
    logWrite("\n");
    logWrite("Command Line: ");
    Options options = parseSwitches(argc, argv);
    enterSwitches(options);
    setWindowOptions(options);
    logWrite("Complete\n");
    const session::Opening opening = session::openingFromSwitches(options);
    if (opening == session::Opening::Nothing && !netplay::netGame())
        return 0;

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

    if (!netplay::loadBattle(options, opening, {startClock, loadCatalogueModels, loadSceneAssets}))
        return 0;
    if (options.timedemoFrames > 0)
        runTimedemo(options.timedemoFrames, options.compareDraw, programStart, stopSignalled);
    else
        runBattleLoop();
    shutDown();
    return 0;
}
END_OF_MAIN()
