#include "frame.h"

#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "battle/state/battleState.h"
#include "battle/core/logicTick.h"
#include "battle/view/view.h"
#include "battle/core/pathField.h"
#include "battle/presentation/windowOptions.h"
#include "battle/core/turnFlow.h"
#include "battle/data/catalogue.h"
#include "battle/simulation/visibility.h"
#include "controlsCard.h"
#include "firstBattle.h"
#include "frameCost.h"
#include "hints.h"
#include "hud.h"
#include "overlays.h"
#include "scene.h"
#include "terrain.h"
#include "units.h"

namespace vxm {

void setFixedGlState() { initScene(); }

namespace {

bool viewerSees[unitTableSize];
bool viewerIdentifies[unitTableSize];

std::size_t entryOf(const Unit& u) { return static_cast<std::size_t>(&u - battle().units); }

// The shown player's sight, taken once a frame.
void updateViewerSight()
{
    if (viewingOtherPlayer())
        sightOf(windowView().viewPlayer, viewerSees, viewerIdentifies);
}

// The hint of this frame: none while switched off or while the card, which
// says more, is up. The card is mentioned until it was first opened, during
// the first turn of a first battle.
std::vector<std::string> hintLinesNow(bool altHeld)
{
    if (!windowOptions().showHints || controlsCardShown())
        return {};
    const bool mentionCard = battle().turnsPassed == 0 && !controlsCardEverShown() && firstBattle();
    const PickedCell cell = pickedCell();
    return wrapHint(hintText(hintSituation(altHeld, cell.x, cell.y, mentionCard)), hintWidth);
}

} // namespace

void composeFrame()
{
    // Keys that only change what is shown are read here, not by the rules.
    const bool altHeld = key_shifts & KB_ALT_FLAG;
    const bool sightKey = key[KEY_V];
    const bool panelKey = key[KEY_F1];
    const Unit* selected = selectedRecordOfCurrent();
    const bool selectedMoving = selected && selected->moving;

    updateViewerSight();
    allegro_gl_begin();
    computeDrawnWindow();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    loadCameraProjection();
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The light sits at the eye and moves with the camera.
    const GLfloat eye[] = {windowView().camera.x, windowView().camera.height, windowView().camera.z, 1.0f};
    glLightfv(GL_LIGHT1, GL_POSITION, eye);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);

    // The faster path draws the same pixels but fills each of them about once
    // where the design's order fills most two or three times: the smoke and
    // the units first, so that the ground they hide fails the depth test
    // before it is textured, then the terrain and last the sky, only where
    // nothing else was drawn. Where two of them meet at the very same depth
    // (a unit's roof level with the top of the smoke round it) the later one
    // shows, so smoke, units and terrain keep the design's order among
    // themselves, and the terrain is pushed back a little to lose its ties as
    // it did when it came first. The path preview is blended over everything
    // but the units, which must cover it; while it shows, the units keep
    // their place after it.
    const bool preview = altHeld && selected;
    const bool unitsFirst = !windowOptions().literalDraw && !preview;
    if (unitsFirst) {
        notePass("smoke");
        drawSmoke();
        notePass("units");
        drawUnits();
        notePass("terrain");
        drawTerrain();
        notePass("sky");
        drawSky(true);
    } else if (windowOptions().literalDraw) {
        notePass("sky");
        drawSky();
        notePass("terrain");
        drawTerrain();
        notePass("smoke");
        drawSmoke();
    } else {
        notePass("terrain");
        drawTerrain();
        notePass("smoke");
        drawSmoke();
        notePass("sky");
        drawSky(true);
    }
    notePass("shadows");
    if (preview)
        drawPathPreview(battle().pathPreviewX, battle().pathPreviewY, previewBudget(battle().selectedUnit));
    drawUnitShadows();
    if (!unitsFirst) {
        notePass("units");
        drawUnits();
    }
    if (battle().phase != PlacementPhase && selected && selected->placed) {
        drawSelectionBox(selected->x, selected->y);
        if (sightKey && !selectedMoving)
            drawSightArcs(battle().selectedUnit);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    notePass("effects");
    if (!selectedMoving)
        pickCell();
    drawProjectiles();
    if (battle().phase == PlacementPhase && !viewingOtherPlayer())
        drawPlacementZone();
    notePass("overlay");
    drawHud(panelKey, hintLinesNow(altHeld));
    if (controlsCardShown())
        drawControlsCard();
    glFlush();
    allegro_gl_end();
}

bool viewingOtherPlayer() { return windowView().viewPlayer >= 0 && windowView().viewPlayer < playerCount && windowView().viewPlayer != battle().currentPlayer; }

const Unit* selectedRecordOfCurrent()
{
    if (viewingOtherPlayer())
        return nullptr;
    if (battle().selectedUnit < 0 || battle().selectedUnit >= slotsPerPlayer || battle().currentPlayer < 0 || battle().currentPlayer >= playerCount)
        return nullptr;
    return &unitAt(battle().currentPlayer, battle().selectedUnit);
}

void updateShownSight() { updateViewerSight(); }

bool shownProjectile(float x, float y) { return !viewingOtherPlayer() || closeSightCovers(windowView().viewPlayer, x, y); }

bool shownVisible(const Unit& u)
{
    const std::size_t e = entryOf(u);
    return viewingOtherPlayer() && e < unitTableSize ? viewerSees[e] : u.visible;
}

bool shownIdentified(const Unit& u)
{
    const std::size_t e = entryOf(u);
    return viewingOtherPlayer() && e < unitTableSize ? viewerIdentifies[e] : u.identified;
}

void renderFrame()
{
    composeFrame();
    allegro_gl_flip();
}

std::string nextScreenshotName()
{
    for (int n = 1;; ++n) {
        std::string name = "shot" + std::to_string(n) + ".bmp";
        if (!exists(name.c_str()))
            return name;
    }
}

bool saveScreenshot(void (*draw)())
{
    const int w = windowOptions().screenWidth, h = windowOptions().screenHeight;
    if (w <= 0 || h <= 0)
        return false;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    // The back buffer is undefined after a flip and the front buffer of a
    // window cannot always be read back, so the frame is drawn once more
    // from the same state and read before it is shown.
    if (draw)
        draw();
    else
        composeFrame();
    allegro_gl_begin();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    allegro_gl_end();
    BITMAP* shot = create_bitmap_ex(24, w, h);
    if (!shot)
        return false;
    for (int y = 0; y < h; ++y) {
        // GL rows run bottom-up, bitmap rows top-down.
        const unsigned char* row = &pixels[static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w) * 3];
        for (int x = 0; x < w; ++x)
            putpixel(shot, x, y, makecol24(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
    }
    std::string name = nextScreenshotName();
    bool saved = save_bmp(name.c_str(), shot, nullptr) == 0;
    destroy_bitmap(shot);
    return saved;
}

} // namespace vxm
