// Where a running server is reached, as it tells the commands that share
// its data folder.
//
// A server writes the address it listens on (the port it really got) and
// the host name it was given for links into "server.place" in its data
// folder, and holds "server.lock" there (a shared lock, so that servers
// sharing one database and folder may run side by side) for as long as it
// runs. `--create` and `--import` make links from the place, so that a game
// made in another shell reaches the server that runs; `--restore` refuses
// while the lock is held. The lock dies with the process, so a killed
// server never leaves a folder that looks busy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vxm::net {

struct ServerPlace {
    std::string address; // as given to --listen, without brackets
    uint16_t port = 0;
    std::string host; // the name in links; empty: none was given
};

// Held by a running server; the lock goes with the object.
class ServerPresence {
public:
    ServerPresence() = default;
    ~ServerPresence();
    ServerPresence(const ServerPresence&) = delete;
    ServerPresence& operator=(const ServerPresence&) = delete;

    // Takes the shared lock and writes the place (a whole new file renamed
    // over the old). False with a sentence.
    bool announce(const std::filesystem::path& dataDir, const ServerPlace& place, std::string& error);

private:
    int lock_ = -1;
};

// The place the last server on this folder wrote; nullopt when none did or
// the file is not one a server wrote.
std::optional<ServerPlace> readServerPlace(const std::filesystem::path& dataDir);

// Whether a server holds the folder's lock now.
bool serverRunsOn(const std::filesystem::path& dataDir);

} // namespace vxm::net
