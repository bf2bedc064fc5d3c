// A build without net play: -net is refused with a sentence, the rest is the
// session's own.
#include "vxm/netplay/netPlay.h"

#include "battle/core/log.h"
#include "battle/core/switches.h"

namespace vxm::netplay {

bool netGame() { return !netLink.empty(); }

bool loadBattle(session::Opening opening, const session::Loading& loading)
{
    if (netGame()) {
        logWrite("This build of the battle program has no net play\n");
        return false;
    }
    return session::loadBattle(opening, loading);
}

void beginPlay(session::Desk& desk, bool handoverScreen) { session::beginPlay(desk, handoverScreen); }

void playDue() { session::playDue(); }

bool typingChat() { return false; }

} // namespace vxm::netplay
