// What VXMServer says to systemd when it runs as a service, in systemd's
// own notify protocol (a datagram of "NAME=value" lines to the socket in
// NOTIFY_SOCKET), and how it knows its standard error goes to the journal.
// Outside a service every call here does nothing, so the same program runs
// by hand as before.
#pragma once

#include <chrono>
#include <string>

namespace vxm::server {

// Sends `state` ("READY=1", "WATCHDOG=1", ...) when a manager listens.
void notifyServiceManager(const std::string& state);

// How often the manager wants WATCHDOG=1: half its WATCHDOG_USEC, so that a
// late ping is still in time; zero when it wants none.
std::chrono::microseconds watchdogInterval();

// True when standard error is the journal's stream (JOURNAL_STREAM names
// its device and inode), which stamps every line itself.
bool logsToJournal();

} // namespace vxm::server
