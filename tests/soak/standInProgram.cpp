// Stands in for the battle program in the check of its long run, behaving as
// its first argument says: "plays" runs until SIGTERM and then ends with
// status 0, "ends" ends at once, "deaf" ignores SIGTERM, "crashes" dies of
// SIGTERM, "grows" holds 260 MB and otherwise plays.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
volatile sig_atomic_t stop = 0;
void onTerm(int) { stop = 1; }
} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "ends")
        return 0;
    if (mode == "deaf")
        signal(SIGTERM, SIG_IGN);
    else if (mode != "crashes")
        signal(SIGTERM, onTerm);
    if (mode == "grows") {
        constexpr std::size_t size = std::size_t(260) << 20;
        char* held = static_cast<char*>(std::malloc(size));
        if (!held)
            return 3;
        std::memset(held, 1, size); // resident, not only reserved
        if (held[size / 2] != 1)
            return 4;
    }
    for (int i = 0; i < 600 && !stop; ++i) // a minute at most, whatever happens
        usleep(100000);
    return 0;
}
