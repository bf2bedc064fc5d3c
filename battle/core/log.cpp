/*
 * Appends progress text to one log file, reopening it on each write. logCreate sets the path and
 * empties the file; until it has run, or while a LogSilence lives on the calling thread, logWrite
 * drops its text.
 */
#include "log.h"

#include <cstdio>
#include <ctime>

namespace vxm {

namespace {
std::string logPath;
// A count rather than a flag, so nested silences only lift when the outermost one ends.
thread_local int silences = 0; // a silence covers the work of its own thread only

std::tm localNow()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills this local struct instead of a shared static one.
    localtime_r(&now, &local);
    return local;
}
} // namespace

void logCreate(const std::string& path)
{
    logPath = path;
    if (FILE* f = std::fopen(logPath.c_str(), "w")) {
        std::fputs("Log file started\n", f);
        std::fclose(f);
    }
}

void logWrite(std::string_view text)
{
    if (logPath.empty() || silences > 0)
        return;
    if (FILE* f = std::fopen(logPath.c_str(), "a")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

LogSilence::LogSilence() { ++silences; }
LogSilence::~LogSilence() { --silences; }

std::string timeText()
{
    std::tm t = localNow();
    return std::to_string(t.tm_hour) + ":" + std::to_string(t.tm_min) + ":" + std::to_string(t.tm_sec);
}

std::string dateText()
{
    std::tm t = localNow();
    return std::to_string(t.tm_mday) + "/" + std::to_string(t.tm_mon + 1) + "/" + std::to_string(t.tm_year + 1900);
}

} // namespace vxm
