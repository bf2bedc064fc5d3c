// A build without net play: -net is refused with a sentence, the rest is the
// session's own.
#include "vxm/netplay/netPlay.h"

#include "battle/core/log.h"
#include "battle/presentation/windowOptions.h"

namespace vxm::netplay {

bool netGame() { return !windowOptions().netLink.empty(); }

bool loadBattle(const Options& options, session::Opening opening, const session::Loading& loading)
{
    if (netGame()) {
        logWrite("This build of the battle program has no net play\n");
        return false;
    }
    return session::loadBattle(options, opening, loading);
}

void beginPlay(session::Desk& desk, bool handoverScreen) { session::beginPlay(desk, handoverScreen); }

void playDue() { session::playDue(); }

bool typingChat() { return false; }

} // namespace vxm::netplay
