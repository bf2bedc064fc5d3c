/*
 * Builds the closing screen's text as HudLines on the 640 x 480 virtual screen and draws them in
 * white, tinting the verdict and each army's name in that army's player colour. closingLines fixes
 * the order of the lines, and drawClosingScreen finds the lines to tint by their index in that
 * order. Drawing also records that a battle of the person's own reached its end, but only after
 * the next-step suggestion has been decided.
 */
#include "closing.h"

#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

#include <algorithm>

#include "battle/presentation/windowOptions.h"
#include "battle/session/watchGame.h"
#include "battle/state/battleState.h"
#include "firstBattle.h"

namespace vxm {

namespace {

// Heights count upward from the bottom of the virtual screen, so each later row gets a smaller y.
constexpr float verdictY = 410.0f;
constexpr float headY = 330.0f;
constexpr float firstRowY = 300.0f;
constexpr float rowStep = 26.0f;
constexpr float keysY = 50.0f;
constexpr float nextStepY = 80.0f;
constexpr float nameX = 16.0f;
// Longer names are cut so that the figures keep their columns.
constexpr std::size_t nameRoom = 24;

// Each figure is right-aligned at its column's right edge, so numbers of any width line up under
// the head.
struct Column {
    float right; // figures end here
    const char* head;
};
constexpr Column columns[] = {{300, "Fielded"}, {352, "Lost"}, {444, "Destroyed"},
                              {516, "Points"},  {574, "Shots"}, {624, "Hits"}};

} // namespace

std::vector<HudLine> closingLines(const BattleOutcome& o, bool suggestNext)
{
    std::vector<HudLine> lines;
    // A victor index outside the armies, such as -1, means no one won.
    const bool won = o.victor >= 0 && o.victor < int(o.armies.size());
    lines.push_back({Align::Centre, 320, verdictY,
                     won ? "Victor: " + o.armies[std::size_t(o.victor)].name : std::string("No one won")});
    lines.push_back({Align::Centre, 320, verdictY - 30,
                     "The battle is over after " + std::to_string(o.rounds) + (o.rounds == 1 ? " round" : " rounds")});
    lines.push_back({Align::Left, nameX, headY, "Army"});
    for (const Column& c : columns)
        lines.push_back({Align::Right, c.right, headY, c.head});
    // Army rows go down by rowStep, so four armies sit at 300, 274, 248 and 222.
    float y = firstRowY;
    for (const ArmyOutcome& a : o.armies) {
        lines.push_back({Align::Left, nameX, y, a.name.substr(0, nameRoom)});
        const int32_t figures[] = {a.fielded, a.lost, a.tally.unitsDestroyed, a.tally.pointsDestroyed,
                                   a.tally.shotsFired, a.tally.hits};
        for (std::size_t i = 0; i < std::size(columns); ++i)
            lines.push_back({Align::Right, columns[i].right, y, std::to_string(figures[i])});
        y -= rowStep;
    }
    lines.push_back({Align::Centre, 320, keysY, "Enter: look at the battle    Ctrl+Q: quit"});
    if (suggestNext)
        lines.push_back({Align::Centre, 320, nextStepY, nextStepLine});
    return lines;
}

void drawClosingScreen()
{
    beginTextScreen();
    const BattleOutcome outcome = battleOutcome();
    // A battle watched again is no battle of the person's own.
    const bool played = !session::watchingGame();
    // firstBattle is asked here, before noteBattleFinished writes the marker, so this closing
    // screen still counts as a first battle's.
    const std::vector<HudLine> lines = closingLines(outcome, played && windowOptions().showHints && firstBattle());
    if (played)
        noteBattleFinished();
    const std::size_t perArmy = 1 + std::size(columns);
    const std::size_t firstRow = 3 + std::size(columns);
    const std::size_t pastRows = firstRow + outcome.armies.size() * perArmy;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The verdict and each army's name in the army's colour.
        int player = -1;
        if (i == 0 && outcome.victor >= 0)
            player = outcome.victor;
        if (i >= firstRow && i < pastRows && (i - firstRow) % perArmy == 0)
            player = outcome.armies[(i - firstRow) / perArmy].player;
        if (player >= 0) {
            // The clamp keeps the index inside playerLooks whatever player number the outcome
            // holds.
            const PlayerLook& look = playerLooks[std::clamp(player, 0, playerCount - 1)];
            glColor3f(look.red, look.green, look.blue);
        } else {
            glColor3f(1.0f, 1.0f, 1.0f);
        }
        drawHudLine(lines[i]);
    }
    endTextScreen();
}

void renderClosingScreen()
{
    drawClosingScreen();
    allegro_gl_flip();
}

} // namespace vxm
