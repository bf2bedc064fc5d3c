// Watching a whole battle again from its first turn (VXM -watch FILE): the
// battle's history (battle/record/battleHistory.h) is played turn by turn
// from its opening, on a copy of the battle it was read into (which the
// window then shows), with no sound and no save, through the eyes of one army
// while the battle is undecided (Tab picks the next army) and with every
// unit revealed once it is over. Space pauses, F held plays four times as
// fast, the left and right arrow keys step a turn back or forth, Escape
// ends the program. The watcher steers a camera of their own.
#pragma once

#include <string>

#include "battle/core/logicTick.h"
#include "battle/data/binaryIo.h"

namespace vxm::session {

// Reads the game file and its history and puts the battle at its opening.
// False, with the reason in `error`, when the file cannot be read or holds
// no history.
bool loadWatchedGame(const std::string& file, std::string& error);
// The same for a game file's whole stream that came another way (a
// finished net game from its server); `name` stands for it in sentences.
bool watchGameStream(const Bytes& stream, const std::string& name, std::string& error);
bool watchingGame();

// What the watcher pressed since the last step (`fast` is held).
struct WatchControls {
    bool pause = false;
    bool fast = false;
    bool back = false;
    bool forth = false;
    bool eyes = false;
    bool quit = false;
};

// One step of the window's clock: the watcher's own input steers the camera.
TickOutcome watchGameStep(const InputSnapshot& look, const WatchControls& controls);

// Where the watch stands: the turn being played (the count of turns at the
// end), how many there are, and whose eyes are shown.
std::size_t watchedTurn();
std::size_t watchedTurnCount();
int watchEyes();

// Back to no watch (tests).
void stopWatchingGame();

} // namespace vxm::session
