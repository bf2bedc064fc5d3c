// The command line comes from the launcher, a shell script or a desktop
// entry someone else wrote. The input is the argument list with NUL between
// the arguments.
#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "battle/state/battleState.h"
#include "battle/session/options.h"

// -training looks its armies up in the game's folders, through Allegro's
// file helpers, as the battle program does once Allegro is in.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    install_allegro(SYSTEM_NONE, &errno, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args{"VXM"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(char(data[i]));
        }
    }
    args.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);

    // "-net -" reads its link from standard input: the same bytes stand in
    // for it, so that a fuzz run never waits on the terminal.
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    const vxm::Options o = vxm::parseSwitches(int(args.size()), argv.data(), input);
    // A ninth army is counted but has nowhere to go; a new battle is only
    // described by one to eight.
    if (vxm::describesNewBattle(o) && (o.lastPlayer < 0 || o.lastPlayer > 7))
        __builtin_trap();
    for (int p = 0; p <= o.lastPlayer && p < 8; ++p)
        (void)o.armyFiles[p].size();
    return 0;
}
