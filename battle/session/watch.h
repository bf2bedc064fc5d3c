// Watching the turns a game file brought, through the receiver's own eyes:
// each recorded turn is played again tick by tick from its start, on a copy
// of the battle that the window shows meanwhile, with no sound and no save,
// while the watcher steers their own camera. When it stops, the receiver's
// turn begins again as it began, dice included, so watching changes nothing
// of it.
#pragma once

#include <cstdint>

#include "battle/core/logicTick.h"

namespace vxm::session {

// False (and "Nothing to watch now, Sir!") unless the file brought turns and
// the battle still stands as the receiver's turn began.
bool startWatching(int watcher);
bool watchingTurns();
// Back to the battle at once, as Escape does: before anything replaces the
// battle itself (a net game's turn arriving), which the watched copy shown
// meanwhile would otherwise receive.
void stopWatchingTurns();

// One step of the window's clock while watching: `ticks` recorded ticks are
// played (four with F held), `skip` moves on to the next turn, `stop` ends.
// `look` is the watcher's own input, which steers only their camera.
// Returns what the watcher's camera asks of the pointer.
TickOutcome watchStep(const InputSnapshot& look, int ticks, bool skip, bool stop);

} // namespace vxm::session
