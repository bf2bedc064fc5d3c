/*
 * Reads what a service manager puts in the environment and answers it. notifyServiceManager sends
 * one datagram to the socket named by NOTIFY_SOCKET, watchdogInterval turns WATCHDOG_USEC into a
 * ping period, and logsToJournal compares JOURNAL_STREAM with the device and inode of descriptor
 * 2. The three share no state and need no call order, and each quietly does nothing, or returns
 * zero or false, when its variables are missing or malformed.
 */
#include "server/serviceManager.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vxm::server {

void notifyServiceManager(const std::string& state)
{
    const char* socketPath = std::getenv("NOTIFY_SOCKET");
    if (!socketPath || !*socketPath)
        return;
    std::string path = socketPath;
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    // A path that fills sun_path exactly is refused, so the zeroed struct always keeps a byte past
    // the name; only filesystem ("/...") and abstract ("@...") names are sent to.
    if (path.size() >= sizeof to.sun_path || (path[0] != '/' && path[0] != '@'))
        return;
    if (path[0] == '@')
        path[0] = '\0'; // an abstract socket
    // The address length passed below counts only the name's bytes, which an abstract name needs
    // because it has no terminating NUL.
    std::memcpy(to.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // Never waits: a manager that does not read must not hold the network
    // thread, which tells it from there.
    ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to),
             static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size()));
    ::close(fd);
}

std::chrono::microseconds watchdogInterval()
{
    const char* usec = std::getenv("WATCHDOG_USEC");
    const char* pid = std::getenv("WATCHDOG_PID");
    // Meant for another process (a wrapper that started this one).
    if (!usec || (pid && std::strtol(pid, nullptr, 10) != ::getpid()))
        return std::chrono::microseconds(0);
    char* end = nullptr;
    const long long every = std::strtoll(usec, &end, 10);
    // Trailing text such as "30s", zero or a negative value means no pings; WATCHDOG_USEC=30000000
    // gives a 15 s period.
    if (*end != '\0' || every <= 0)
        return std::chrono::microseconds(0);
    return std::chrono::microseconds(every / 2);
}

bool logsToJournal()
{
    const char* stream = std::getenv("JOURNAL_STREAM");
    struct stat s {};
    if (!stream || ::fstat(2, &s) != 0)
        return false;
    unsigned long long device = 0, inode = 0;
    char extra = 0;
    // The %c catches trailing text: "8:123" scans 2 fields and is compared, while "8:123x" scans 3
    // and is refused.
    if (std::sscanf(stream, "%llu:%llu%c", &device, &inode, &extra) != 2)
        return false;
    return device == static_cast<unsigned long long>(s.st_dev) && inode == static_cast<unsigned long long>(s.st_ino);
}

} // namespace vxm::server
