// A net game at the window (VXM -net LINK): one seat of a game a VXMServer
// holds. The battle comes from the server as the current turn began, with
// that turn's ticks so far; the dice of every turn come from the server.
// On the player's own turn they play as in hot-seat and each tick goes to
// the server as it is played; on anyone else's turn (a person elsewhere or
// the server's computer) the ticks are played here as they arrive, drawn
// through the player's own eyes. A dropped link is taken up again by the
// client; a fault that cannot be mended ends the program with its sentence.
//
// Without -net every call here is the session's own, so the battle program
// calls these in place of the session's and nothing else changes.
#pragma once

#include <string>

#include "battle/session/play.h"
#include "battle/session/session.h"

namespace vxm::netplay {

// -net was given (even in a build without net play, which then says so).
bool netGame();

bool loadBattle(const Options& options, session::Opening opening, const session::Loading& loading);
void beginPlay(session::Desk& desk, bool handoverScreen);
void playDue();
// The chat line is open: the keys are writing, not playing or showing.
bool typingChat();

// A command-line argument as the log may show it: an invitation link's
// secret is the right to play its seat and never reaches a file.
inline std::string loggedArgument(const std::string& argument)
{
    const std::size_t key = argument.find("key=");
    if (argument.rfind("vexmoor://", 0) != 0 || key == std::string::npos)
        return argument;
    const std::size_t end = argument.find('#', key);
    return argument.substr(0, key + 4) + "..." + (end == std::string::npos ? "" : argument.substr(end));
}

} // namespace vxm::netplay
