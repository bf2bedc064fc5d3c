#include "battle/data/programInfo.h"

#include <string_view>

#include "vxmVersion.h"

namespace vxm {

namespace {
// An answer that could not be written (a full disk, a closed pipe) is no
// success.
int written(std::ostream& out)
{
    out.flush();
    return out ? 0 : 1;
}
} // namespace

std::optional<int> answerInfoSwitches(int argc, const char* const* argv, const ProgramInfo& info, std::ostream& out)
{
    for (int i = 1; i < argc; ++i) {
        if (!argv[i])
            continue;
        const std::string_view arg(argv[i]);
        if (arg == "--version") {
            out << info.name << " (Vexmoor) " << suiteVersion << '\n';
            return written(out);
        }
        if (arg == "--help") {
            out << "Usage: " << info.synopsis << '\n' << info.summary << "\n\n" << info.options
                << "  --help              print this text and exit\n"
                << "  --version           print the version and exit\n";
            return written(out);
        }
    }
    return std::nullopt;
}

} // namespace vxm
