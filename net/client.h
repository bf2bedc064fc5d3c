// The headless client of a net game: one seat of one game through its
// invitation link. The battle program, the tests and the benchmarks all
// speak to the server through it.
//
// It runs its own network thread and never blocks its caller: a game loop
// calls poll() each frame and takes what came. It pins the server's
// certificate to the link's fingerprint, joins, answers pings, notices a
// dead link within ten seconds and connects again by itself, backing off
// from a tenth of a second to one second, so that it is back within moments
// of the link returning. The ticks of the seat's turn are kept until the
// server accepts the turn and sent again after a reconnect from the tick
// the server holds, with the turn's end if it was not yet answered.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/record/turnRecord.h"
#include "net/link.h"
#include "net/protocol.h"

namespace vxm::net {

struct ClientOptions {
    std::chrono::milliseconds firstRetry{100};
    std::chrono::milliseconds longestRetry{1000};
    // Before the first join: how long to keep trying before "cannot reach".
    std::chrono::milliseconds giveUpFirst{5000};
    int deadSeconds = 10;
    int pingSeconds = 3;
};

// Why a client stopped for good.
enum class ClientFault {
    None,
    Unreachable,      // "Cannot reach the server, Sir!"
    KeyMismatch,      // "The server's key does not match the invitation, Sir!"
    Refused,          // "The server refused this invitation, Sir!"
    NoSuchGame,       // "This game no longer exists on the server, Sir!"
    WrongVersion,
};

struct ClientEvent {
    enum class Kind {
        Message, // `message` came from the server (Welcome, Ticks, TurnStarted, Chat, ...)
        Lost,    // the link dropped; reconnecting
        Ended,   // stopped for good: see `fault` and `sentence`
    };
    Kind kind = Kind::Message;
    Message message = Pong{};
    ClientFault fault = ClientFault::None;
    std::string sentence;
};

class Client {
public:
    explicit Client(InvitationLink link, ClientOptions options = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void start();
    void stop();

    // The next event, or nothing; never waits.
    std::optional<ClientEvent> poll();
    // The next event within `timeout`, or nothing.
    std::optional<ClientEvent> wait(std::chrono::milliseconds timeout);

    // Ticks of this seat's turn `turn`, following those already sent.
    void sendTicks(int64_t turn, const std::vector<TickRun>& runs);
    void endTurn(int64_t turn, const std::array<uint8_t, digestSize>& digest);
    void chat(const std::string& text);

    // Cuts the link as a network fault would (tests).
    void dropLink();
    bool joined() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// One request of the launcher's kind (CreateGame, ListGames) and its answer,
// on a connection of its own. With `pin`, the server's certificate must
// match it; without, the fingerprint seen is returned in `seen`.
bool requestOnce(const std::string& host, uint16_t port, const std::array<uint8_t, 32>* pin, const Message& request,
                 Message& reply, std::array<uint8_t, 32>& seen, std::string& error);

// How the game of a seat's link stands, asked without joining and from any
// computer: the link's secret is the right to ask. False with a sentence;
// `fault` tells a refused link, a game gone, a server out of reach or with
// another key, as a join would (None: another failure).
bool askGameStatus(const InvitationLink& link, GameStatus& status, ClientFault& fault, std::string& error);

// The player's sentence for a fault.
std::string faultSentence(ClientFault fault);

} // namespace vxm::net
