// The net game server: TLS connections on Asio's thread, the battle on a
// thread of its own.
//
// Players and watchers join a seat of a game with its secret; the current
// player's ticks go on to everyone else in the game at once and into the
// store a few times a second; at the end of a turn the battle thread plays
// the turn again and only a turn whose outcome matches the player's digest
// is stored, and acknowledged once it is durable. Computer seats are played
// on the battle thread and streamed like a person's. Everything a
// connection sends is bounded and checked; a fault closes that connection
// with a sentence and touches no game.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "net/tls.h"

namespace vxm::net {

inline constexpr uint16_t defaultPort = 24680;

struct ServerOptions {
    std::string address = "127.0.0.1";
    uint16_t port = defaultPort; // 0: any free port (tests)
    std::filesystem::path dataDir;
    std::string database; // empty: SQLite in the data folder
    std::string certificateFile; // both empty: the server's own
    std::string keyFile;
    // The name links should carry (--host), written beside the address
    // for the commands that make links; empty: the listen address.
    std::string linkHost;
    // Creating and listing games over the network: from this computer
    // only, unless the owner opens it to everyone.
    bool createFromAnywhere = false;
    int pingSeconds = 3;
    int deadSeconds = 10;
    int liveSaveMilliseconds = 250;
    int messagesPerSecond = 200; // sustained, per connection; bursts of four times as many
    // A game no one is connected to is let go from memory once it has been
    // idle this long, and read from the store again at the next join, so
    // that a server holds the games in use and not every game it keeps.
    // Beyond mostIdleGames idle ones, the longest idle go at once.
    int idleSeconds = 60;
    std::size_t mostIdleGames = 1000;
    // Open connections at most (each holds its TLS state and buffers);
    // beyond it a new one is closed at once.
    std::size_t mostConnections = 10000;
    // Threads for the games' work (turn checks, the computer's turns,
    // creations, loads); 0: one a core.
    int threads = 0;
    // Where the figures are served for Prometheus (GET /metrics); an empty
    // address: not at all.
    std::string metricsAddress;
    uint16_t metricsPort = 0;
    std::function<void(const std::string&)> log;
    // On SIGHUP (when run with signals) the options are asked for again;
    // false with a sentence keeps the ones in use. What can change while
    // games go on does: the certificate, the links' host, --open, --idle and
    // the connection cap; the rest waits for a restart, and the log says so.
    std::function<bool(ServerOptions&, std::string&)> reread;
    // A service manager's states, told on the network thread: WATCHDOG=1
    // every watchdogEvery (when above zero), so that a network thread that
    // hangs is noticed; RELOADING=1 and READY=1 around a reload; STOPPING=1.
    std::function<void(const std::string&)> tellManager;
    std::chrono::microseconds watchdogEvery{0};
};

class Server {
public:
    explicit Server(ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the store, makes or loads the key, listens, loads the games in
    // play. False with a sentence.
    bool start(std::string& error);
    // Serves until stop() (or SIGINT/SIGTERM when `signals`).
    void run(bool signals);
    void stop();

    uint16_t port() const;
    const Fingerprint& fingerprint() const;

    struct Impl; // the connections reach it too

private:
    std::unique_ptr<Impl> impl_;
};

// The database address a data folder uses by default.
std::string defaultDatabase(const std::filesystem::path& dataDir);

} // namespace vxm::net
