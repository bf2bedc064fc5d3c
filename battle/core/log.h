// The progress log, "LogFile.txt" in the working directory.
//
// Every write opens the file, appends and closes it again, so that the log is
// complete up to the last line even when the program dies right after.
#pragma once

#include <string>
#include <string_view>

namespace vxm {

void logCreate(const std::string& path);
void logWrite(std::string_view text);

// While one is alive nothing is written: for work that would only repeat
// what the log already says, such as a game file decoded again to replay it.
class LogSilence {
public:
    LogSilence();
    ~LogSilence();
    LogSilence(const LogSilence&) = delete;
    LogSilence& operator=(const LogSilence&) = delete;
};

// Local time as "9:5:7" and local date as "3/2/2001": no leading zeros.
std::string timeText();
std::string dateText();

} // namespace vxm
