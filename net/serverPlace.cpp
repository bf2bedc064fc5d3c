/*
 * Records where a running server listens and tells whether one runs on a data folder. announce
 * takes a shared flock on server.lock once per object, keeps the descriptor open until the
 * destructor closes it, and writes server.place as a temporary file renamed over the old one, so
 * readers see only whole files. readServerPlace accepts at most 1024 bytes of "listen" and "host"
 * lines and refuses the whole file on any other line. serverRunsOn probes the lock without
 * blocking.
 */
#include "net/serverPlace.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vxm::net {

namespace fs = std::filesystem;

namespace {

constexpr const char* placeFile = "server.place";
constexpr const char* lockFile = "server.lock";
constexpr std::size_t mostPlaceBytes = 1024;

int openLock(const fs::path& dataDir) { return ::open((dataDir / lockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); }

bool validPort(const std::string& text, uint16_t& port)
{
    // Five digits at most keeps stol in range; "70000" passes this test and fails the range check
    // below, and "0" fails as below 1.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long p = std::stol(text);
    port = static_cast<uint16_t>(p);
    return p >= 1 && p <= 65535;
}

// What a name or address in the file may hold: it becomes part of a link,
// and the link's own parser judges it again.
bool plainWord(const std::string& text)
{
    if (text.size() > 253)
        return false;
    // Spaces, control characters and bytes from 0x7f up are refused, so a value cannot split a
    // line or carry non-ASCII text.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            return false;
    return true;
}

} // namespace

ServerPresence::~ServerPresence()
{
    if (lock_ >= 0)
        ::close(lock_);
}

bool ServerPresence::announce(const fs::path& dataDir, const ServerPlace& place, std::string& error)
{
    // The lock is taken only on the first call; later calls on the same object only rewrite the
    // file.
    if (lock_ < 0) {
        lock_ = openLock(dataDir);
        if (lock_ < 0 || ::flock(lock_, LOCK_SH) != 0) {
            error = "cannot lock " + (dataDir / lockFile).string() + ": " + std::strerror(errno);
            return false;
        }
    }
    const fs::path target = dataDir / placeFile;
    const fs::path temporary = dataDir / (std::string(placeFile) + ".new");
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "listen " << place.address << ' ' << place.port << '\n';
        if (!place.host.empty())
            out << "host " << place.host << '\n';
        out.flush();
        if (!out) {
            error = "cannot write " + temporary.string();
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) {
        error = "cannot write " + target.string() + ": " + ec.message();
        return false;
    }
    return true;
}

std::optional<ServerPlace> readServerPlace(const fs::path& dataDir)
{
    std::ifstream in(dataDir / placeFile);
    // One byte past the cap is read, so a longer file shows up as 1025 bytes and is refused rather
    // than cut short.
    std::string text(mostPlaceBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.empty() || text.size() > mostPlaceBytes)
        return std::nullopt;
    ServerPlace place;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key, value, port, extra;
        words >> key >> value;
        if (key == "listen" && (words >> port) && validPort(port, place.port) && plainWord(value))
            place.address = value;
        else if (key == "host" && !value.empty() && plainWord(value))
            place.host = value;
        else
            return std::nullopt;
        // Any word after the expected ones, as in "host a b", refuses the whole file.
        if (words >> extra)
            return std::nullopt;
    }
    // A file with only a host line is refused.
    if (place.address.empty())
        return std::nullopt;
    return place;
}

bool serverRunsOn(const fs::path& dataDir)
{
    const int fd = ::open((dataDir / lockFile).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // An exclusive try fails with EWOULDBLOCK while any process holds its shared lock; if it
    // succeeds instead, close releases it at once.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace vxm::net
