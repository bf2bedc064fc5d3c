/*
 * Turns the battle into the hint line. hintSituation reads the current player's units, the
 * selection, the phase and the pointer cell through the rules' own checks into a HintSituation.
 * hintText then works from that value alone, choosing by whose turn it is, then by phase, then by
 * the selected unit's state, and the first matching case wins. wrapHint breaks the resulting
 * sentence into lines at blanks.
 */
#include "hints.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "battle/core/logicTick.h"
#include "battle/core/outcome.h"
#include "battle/core/pathField.h"
#include "battle/presentation/windowOptions.h"
#include "battle/core/turnFlow.h"
#include "battle/data/catalogue.h"
#include "battle/session/session.h"
#include "battle/session/watch.h"
#include "battle/session/watchGame.h"
#include "battle/simulation/fixedMath.h"
#include "battle/simulation/projectiles.h"
#include "battle/state/battleState.h"
#include "frame.h"
#include "overlays.h"

namespace vxm {

namespace {

const std::string endMovement = "F9: end the movement phase.";
const std::string endTurn = "F9: end your turn.";

// toPlace counts the unit being placed, so toPlace 3 reads "2 more to place" and toPlace 1 reads
// "the last to place".
std::string placementHint(const HintSituation& s)
{
    const int after = s.toPlace - 1;
    const std::string more =
        after <= 0 ? "the last to place" : std::to_string(after) + " more to place";
    return "Click a cell inside your start area to place your " + s.unit.name + " (" + more +
           "). The movement phase begins once all are placed.";
}

// Empty for Nothing and for the verdicts the attack phase gives, so movementHint falls back to its
// general instruction.
std::string pointerMoveHint(const HintSituation& s)
{
    const HintUnit& u = s.unit;
    switch (s.pointer) {
    case PointerVerdict::WayShown:
        return "Ctrl+click the cell at the end of the marked way to drive your " + u.name + " there.";
    case PointerVerdict::TooFar:
        return "Too far for this turn, Sir: your " + u.name + " has " + std::to_string(u.movesLeft) +
               " moves left and would stop where the marked way ends.";
    case PointerVerdict::NoWay:
        return "No way there for your " + u.name + ", Sir: the ground is impassable or blocked.";
    default: return {};
    }
}

// Where to look for the enemy says nothing of where it is: the battle is
// fought towards the middle, where every start point faces.
std::string noEnemyYet(const HintSituation& s, const char* what)
{
    // Empty when an enemy is seen or none stands, so the caller's text begins at its own prompt.
    return s.noEnemyInSight ? std::string("No enemy in sight") + what : std::string();
}

std::string movementHint(const HintSituation& s)
{
    if (!s.hasSelection)
        return noEnemyYet(s, ": drive towards the middle of the map. ") + "Click one of your units to select it. " +
               endMovement;
    const HintUnit& u = s.unit;
    // Checked in this order, and the first match wins. A dug-in hull also has movesLeft 0, so it
    // is tested before the spent-moves case to get its own message.
    if (u.moving)
        return "Your " + u.name + " is on the move.";
    if (u.dugIn)
        return "Your " + u.name + " is dug in and cannot move. Select another unit, or " + endMovement;
    if (u.movesLeft <= 0)
        return "Your " + u.name + " has used all its moves this turn, Sir. Select another unit, or " + endMovement;
    if (u.outOfFuel)
        return "Your " + u.name + " is out of fuel, Sir: a supply unit beside it can refuel it in the attack phase. " +
               endMovement;
    if (const std::string pointer = pointerMoveHint(s); !pointer.empty())
        return pointer;
    // A move follows the way marked at the last press of Alt, and only that.
    std::string text = "Hold Alt over a cell to mark the way there, then Ctrl+click that cell to drive your " + u.name + ".";
    if (u.supply)
        text += " Beside a unit of yours it can resupply it in the attack phase.";
    return text + " " + endMovement;
}

// Singular only for exactly 1; 0 reads "0 rounds".
std::string rounds(int n) { return std::to_string(n) + (n == 1 ? " round" : " rounds"); }

std::string supplyHint(const HintSituation& s)
{
    const HintUnit& u = s.unit;
    if (u.hasActed)
        return "Your " + u.name + " has resupplied a unit this turn. Select another unit, or " + endTurn;
    const std::string stocks =
        " (stocks: " + std::to_string(u.ammoStock) + " ammunition, " + std::to_string(u.fuelStock) + " fuel)";
    // The name in the text is whichever unit friendBeside found first around the supplier.
    if (s.pointer == PointerVerdict::FriendHere || !u.friendBeside.empty())
        return "Alt+click your " + u.friendBeside + " beside it to rearm and refuel it" + stocks + ". " + endTurn;
    return "Your " + u.name + " rearms and refuels a unit of yours beside it: drive one next to it in the movement phase. " +
           endTurn;
}

std::string gunHint(const HintSituation& s)
{
    const HintUnit& u = s.unit;
    if (u.gun.empty())
        return "Your " + u.name + " carries no gun. Select another unit, or " + endTurn;
    if (u.hasActed)
        return "Your " + u.name + " has fired this turn. Select another unit, or " + endTurn;
    // The other slot can fire only with a shell and at least one shot's rounds, so a twin gun with
    // 1 round left does not count.
    const bool otherLoaded = !u.otherShell.empty() && u.otherRounds >= u.roundsPerShot;
    // An empty slot, or fewer rounds than a shot takes, leads to switching or rearming; when
    // offering the other shell, an empty slot is called "shell".
    if (u.shell.empty() || u.rounds < u.roundsPerShot) {
        if (otherLoaded)
            return "Your " + u.name + " has no " + (u.shell.empty() ? "shell" : u.shell) +
                   " left, Sir. W: switch to " + u.otherShell + " (" + rounds(u.otherRounds) + ").";
        return "Your " + u.name + " is out of rounds, Sir: a supply unit beside it can rearm it. Select another unit, or " +
               endTurn;
    }
    if (s.pointer == PointerVerdict::OutOfRange)
        return "Out of range there, Sir: the " + u.shell + " of your " + u.gun + " carries " +
               std::to_string(s.rangeCells) + " cells. Pick a nearer cell.";
    std::string text = "Alt+click a cell to fire your " + u.gun + " (" + u.shell + ", " + rounds(u.rounds) + ").";
    if (!u.otherShell.empty())
        text += " W: the other shell.";
    return text + " " + endTurn;
}

std::string attackHint(const HintSituation& s)
{
    if (!s.hasSelection)
        return noEnemyYet(s, ". ") + "Click one of your units to select it. " + endTurn;
    return s.unit.supply ? supplyHint(s) : gunHint(s);
}

std::string yourHint(const HintSituation& s)
{
    // In movement and attack, shells in flight replace every other hint; placement ignores them.
    if (s.shellsFlying && s.phase != PlacementPhase)
        return "Shells in flight: wait for them to land before ending the phase.";
    switch (s.phase) {
    case PlacementPhase: return s.hasSelection ? placementHint(s) : std::string();
    case MovementPhase: return movementHint(s);
    case AttackPhase: return attackHint(s);
    default: return {};
    }
}

} // namespace

// Elsewhere leaves the text empty, and the card is mentioned only before some text, so no hint
// means no line at all.
std::string hintText(const HintSituation& s)
{
    std::string text;
    switch (s.turn) {
    case HintTurn::Yours: text = yourHint(s); break;
    case HintTurn::Computer: text = "The computer is playing " + s.army + ". Hold Space to hurry it."; break;
    case HintTurn::Over: text = "The battle is over. Enter: the closing screen. Ctrl+Q: quit."; break;
    case HintTurn::Elsewhere: break;
    }
    if (s.mentionCard && !text.empty())
        text = "H: every control on a card. " + text;
    return text;
}

// Words are taken between single blanks and packed greedily, and a word wider than `width` still
// gets a line of its own, unbroken. With width 10, "aaaa bbbb cccc" gives "aaaa bbbb" (9) and
// "cccc", since 9 + 1 + 4 exceeds 10.
std::vector<std::string> wrapHint(const std::string& text, std::size_t width)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        // The non-empty test keeps the first word of a line on that line whatever its length.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // After the last word, end is text.size(), so start passes it and the loop ends.
        start = end + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

namespace {

// Everything below reads the battle: the one place the hint asks the rules.

std::string nameOf(const Unit& u) { return std::string(u.name, strnlen(u.name, sizeof u.name)); }

// A unit of the player on a cell next to (x, y), wrecks included, not the
// supplier itself: what resupplyOrder accepts.
const Unit* friendBeside(int player, const Unit& supplier)
{
    // Neighbours are scanned dy then dx, each from -1 to 1, and the first match is returned.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = supplier.x + dx, y = supplier.y + dy;
            if ((dx == 0 && dy == 0) || !onMap(x, y))
                continue;
            const MapCell& cell = battle().grid[x][y];
            if (cell.unitSlot < 0 || cell.unitSlot >= slotsPerPlayer || cell.unitPlayer != player)
                continue;
            return &unitAt(player, cell.unitSlot);
        }
    return nullptr;
}

// The same distance fireOrder measures: through the fixed-point root.
float shotDistance(int dx, int dy)
{
    // Squares in double so the sum is formed before the fixed-point conversion; dx 3 and dy 4 give
    // 25 and a root of 5, within the fixed-point precision.
    const double squared = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    return static_cast<float>(fromFixed(fixedSqrt(toFixed(squared))));
}

void describeGun(HintUnit& h, const Unit& u)
{
    const int weapon = turretTypes[u.turretType].weaponIndex;
    // An invalid weapon index or shell slot leaves `gun` empty, which gunHint reports as a unit
    // carrying no gun.
    if (weapon < 0 || weapon >= weaponTypeCount || u.shellSlot < 0 || u.shellSlot > 1)
        return;
    h.gun = turretTypes[u.turretType].name;
    h.roundsPerShot = weaponTypes[weapon].barrels;
    // The slot not in use is 1 - slot. A slot without a valid shell keeps an empty name, but its
    // rounds are still copied.
    const int slot = u.shellSlot, other = 1 - slot;
    if (validShell(u.shellType[slot]))
        h.shell = shellTypes[u.shellType[slot]].name;
    h.rounds = u.ammo[slot];
    if (validShell(u.shellType[other]))
        h.otherShell = shellTypes[u.shellType[other]].name;
    h.otherRounds = u.ammo[other];
}

HintUnit describeUnit(int player, const Unit& u)
{
    HintUnit h;
    h.name = nameOf(u);
    h.moving = u.moving;
    h.hasActed = u.hasActed;
    if (validHull(u.hullType)) {
        // For example, allowance 10 and moveUsed 3.6 give 6.4, truncated to 6; the clamp keeps the
        // result between 0 and the allowance, so a dug-in hull gets 0.
        const int allowance = hullTypes[u.hullType].moveAllowance;
        h.dugIn = allowance <= 0;
        // Truncated as preparePathWindowFor sizes the window.
        h.movesLeft = std::clamp(static_cast<int>(static_cast<float>(allowance) - u.moveUsed), 0, std::max(allowance, 0));
    }
    h.outOfFuel = u.moveUsed > u.fuel; // moveStep's own refusal
    h.supply = isSupplyUnit(u);
    if (h.supply) {
        // A supply unit's two ammo slots hold its ammunition and fuel stocks.
        h.ammoStock = u.ammo[0];
        h.fuelStock = u.ammo[1];
        if (const Unit* f = friendBeside(player, u))
            h.friendBeside = nameOf(*f);
    } else if (validTurret(u.turretType)) {
        describeGun(h, u);
    }
    return h;
}

PointerVerdict moveVerdict(const Unit& u, bool altHeld)
{
    // Gives Nothing without Alt, without a path window, or with the preview on the unit's own
    // cell.
    if (!altHeld || !hasPathWindow() || (battle().pathPreviewX == u.x && battle().pathPreviewY == u.y))
        return PointerVerdict::Nothing;
    // Beyond the window no allowance left this turn reaches.
    if (std::abs(battle().pathPreviewX - battle().pathCentreX) > battle().pathRadius || std::abs(battle().pathPreviewY - battle().pathCentreY) > battle().pathRadius)
        return PointerVerdict::TooFar;
    // The way the preview marks, the one the move steps take.
    const std::vector<CellXY> way =
        pathPreviewCells(battle().pathCentreX, battle().pathCentreY, battle().pathPreviewX, battle().pathPreviewY, previewBudget(battle().selectedUnit));
    // A way of more than one cell that ends on the previewed cell can be driven. A longer way that
    // stops short has run out of allowance, and a way of one cell or none means there is no way.
    if (way.size() > 1 && way.back() == CellXY{battle().pathPreviewX, battle().pathPreviewY})
        return PointerVerdict::WayShown;
    return way.size() > 1 ? PointerVerdict::TooFar : PointerVerdict::NoWay;
}

PointerVerdict attackVerdict(const Unit& u, int player, int32_t cx, int32_t cy, int& rangeCells)
{
    if (!onMap(cx, cy) || !validHull(u.hullType) || !validTurret(u.turretType))
        return PointerVerdict::Nothing;
    // For a supplier, FriendHere is given only for one of the eight cells around it holding a unit
    // of the same player.
    if (isSupplyUnit(u)) {
        const MapCell& cell = battle().grid[cx][cy];
        const bool beside = std::abs(cx - u.x) <= 1 && std::abs(cy - u.y) <= 1 && (cx != u.x || cy != u.y);
        return beside && cell.unitSlot >= 0 && cell.unitPlayer == player ? PointerVerdict::FriendHere
                                                                         : PointerVerdict::Nothing;
    }
    const int weapon = turretTypes[u.turretType].weaponIndex;
    const int shell = u.shellSlot == 0 || u.shellSlot == 1 ? u.shellType[u.shellSlot] : -1;
    if (weapon < 0 || weapon >= weaponTypeCount || !validShell(shell))
        return PointerVerdict::Nothing;
    // A cell in reach gets no verdict: the hint needs words only for a refusal.
    if (shellReaches(shotDistance(cx - u.x, cy - u.y), weapon, shell))
        return PointerVerdict::Nothing;
    // Only for the words: the greatest whole distance the rules let through.
    int reach = 0;
    // Counts whole distances along one axis until the shell stops reaching, capped at 4 *
    // gridSize; a shell reaching 1 to 7 but not 8 gives 7.
    while (reach < 4 * gridSize && shellReaches(shotDistance(reach + 1, 0), weapon, shell))
        ++reach;
    rangeCells = reach;
    return PointerVerdict::OutOfRange;
}

// Only what the player's own units see now, as the flags the rules keep
// for the player whose turn it is.
bool noEnemyInSight(int player)
{
    // True only when some enemy unit stands on the map and none of them is visible; with no
    // standing enemy the result is false.
    bool standing = false;
    for (int p = 0; p <= battle().lastPlayer && p < playerCount; ++p)
        for (int slot = 0; slot < slotsPerPlayer && p != player; ++slot) {
            const Unit& u = unitAt(p, slot);
            if (!u.present || !u.placed || u.destroyed)
                continue;
            if (u.visible)
                return false;
            standing = true;
        }
    return standing;
}

HintTurn turnAtThisWindow()
{
    // Checked in order: a decided battle, then watching, then a computer seat (only off the net),
    // then viewing another player, then the kind of seat.
    if (battleOver())
        return HintTurn::Over;
    if (session::watchingTurns() || session::watchingGame())
        return HintTurn::Elsewhere;
    // Seen through the person's eyes; in a net game the server plays the
    // computer's seats, and no key here hurries it.
    if (isComputerPlayer(battle().currentPlayer) && windowOptions().netLink.empty())
        return HintTurn::Computer;
    if (viewingOtherPlayer())
        return HintTurn::Elsewhere;
    // A battle with no seats (the timedemo) is shown as the person's.
    const auto seat = session::seatOf(battle().currentPlayer);
    // A null seat or a PersonSeat counts as this window's player; any other kind of seat is
    // Elsewhere.
    return !seat || dynamic_cast<session::PersonSeat*>(seat.get()) ? HintTurn::Yours : HintTurn::Elsewhere;
}

} // namespace

HintSituation hintSituation(bool altHeld, int32_t cursorX, int32_t cursorY, bool mentionCard)
{
    HintSituation s;
    s.turn = turnAtThisWindow();
    const int player = std::clamp(battle().currentPlayer, 0, playerCount - 1);
    s.army = battle().armyNames[player].str();
    s.phase = battle().phase;
    s.shellsFlying = projectilesInFlight();
    s.mentionCard = mentionCard;
    // Looked for only on the person's own turn.
    s.noEnemyInSight = s.turn == HintTurn::Yours && noEnemyInSight(player);
    for (int slot = 0; slot < slotsPerPlayer; ++slot) {
        const Unit& u = unitAt(player, slot);
        // Present units not yet placed, the selected one included.
        s.toPlace += u.present && !u.placed ? 1 : 0;
    }
    const Unit* u = selectedRecordOfCurrent();
    // During placement an unplaced selection counts; in later phases the unit must stand on the
    // map.
    if (!u || !u->present || u->destroyed || (battle().phase != PlacementPhase && !u->placed))
        return s;
    s.hasSelection = true;
    s.unit = describeUnit(player, *u);
    // The pointer verdict is asked only in the movement and attack phases, and rangeCells is
    // written only when the attack verdict is OutOfRange.
    if (battle().phase == MovementPhase)
        s.pointer = moveVerdict(*u, altHeld);
    else if (battle().phase == AttackPhase)
        s.pointer = attackVerdict(*u, player, cursorX, cursorY, s.rangeCells);
    return s;
}

} // namespace vxm
