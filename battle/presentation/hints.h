// The hint line: what the person at the window can do now, for the phase and
// the selection as they stand, drawn over the message line.
//
// The words come from a HintSituation, a plain value that hintSituation()
// reads from the battle in one place with the rules' own checks (the orders'
// conditions, the path field, the shell's reach), so that a hint never
// promises what the rules refuse. hintText() is pure: the table test gives
// it situations built from battle states, with no window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxm {

// The selected unit, as the hint speaks of it.
struct HintUnit {
    std::string name;
    bool moving = false;
    bool dugIn = false;     // a hull without a movement allowance
    int movesLeft = 0;      // whole cost units left, as the path window is sized
    bool outOfFuel = false; // spent more than its tank held: the move step refuses
    bool hasActed = false;  // fired or resupplied this turn
    bool supply = false;    // rearms and refuels a unit beside it
    int ammoStock = 0, fuelStock = 0;
    std::string friendBeside; // a supply unit's neighbour of the same army; empty when none
    std::string gun;          // the turret; empty for a unit without a weapon
    std::string shell;        // in the slot in use; empty when the slot has none
    int rounds = 0;
    int roundsPerShot = 1; // a twin gun takes two
    std::string otherShell;   // the other slot's; empty when none
    int otherRounds = 0;
};

// What the cell under the pointer would do with the order at hand.
enum class PointerVerdict {
    Nothing,    // nothing to say about it
    WayShown,   // Alt held: the way there is marked and ends on the cell
    TooFar,     // Alt held: the way stops short, the allowance spent
    NoWay,      // Alt held: no way there at all
    OutOfRange, // the shell in use does not carry that far
    FriendHere, // a supply unit's neighbour of the same army under the pointer
};

enum class HintTurn {
    Yours,     // the person at this window plays
    Computer,  // the computer plays this turn here
    Elsewhere, // someone elsewhere, a record being watched: no hint
    Over,      // the battle is decided
};

struct HintSituation {
    HintTurn turn = HintTurn::Yours;
    std::string army; // whose turn it is
    int32_t phase = 0;
    int toPlace = 0; // units still off the map, the one to place included
    bool hasSelection = false;
    HintUnit unit;
    PointerVerdict pointer = PointerVerdict::Nothing;
    int rangeCells = 0; // how far the shell in use carries, whole cells
    bool shellsFlying = false;
    bool noEnemyInSight = false; // enemy units stand on the map and the player sees none of them
    bool mentionCard = false; // the start of a first battle: say what H does
};

// The hint in words; empty when there is nothing to say.
std::string hintText(const HintSituation& s);

// The text broken at blanks into lines of at most `width` characters.
std::vector<std::string> wrapHint(const std::string& text, std::size_t width);
inline constexpr std::size_t hintWidth = 68; // what fits on the 640-wide virtual screen

// The battle as it stands, seen from this window. `altHeld` and the cursor
// cell are the view's (the path field is asked only while Alt shows it);
// `mentionCard` passes through.
HintSituation hintSituation(bool altHeld, int32_t cursorX, int32_t cursorY, bool mentionCard);

} // namespace vxm
