// The answers every program of the suite gives to --help and --version.
//
// They are looked for before anything else starts (no library, no display,
// no log), so a player can ask a program what it is from any terminal, and
// the answer goes to standard output with exit status 0 as command-line
// programs are expected to do.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>

namespace vxm {

struct ProgramInfo {
    std::string_view name;     // "VXM", "VXMSetup", ...
    std::string_view synopsis; // the line after "Usage: "
    std::string_view summary;  // what the program is, a sentence or two
    std::string_view options;  // one line per option, indented; may be empty
};

// When an argument after the program name is exactly "--help" or
// "--version", prints the answer to `out` and returns the exit status to end
// with; otherwise nothing. The first of the two that appears wins.
std::optional<int> answerInfoSwitches(int argc, const char* const* argv, const ProgramInfo& info, std::ostream& out);

} // namespace vxm
