// A program that does nothing but save, over and over, through one of the
// real save paths, alternating between the two contents of saveSubjects.h, so
// that the kill test can stop it at any moment of a save.
//
// Usage: saveVictim email|hotseat|autosave|map|army PATH [COUNT [HELD]]
// (no COUNT or a negative one: until killed; HELD, 0 or 1, is the variant the
// file holds now, so that the first save always changes it). The autosave goes where the battle puts it,
// below the working directory: PATH must end in that place. Its standard
// output says "b" as each save begins and "e" as it ends, so that the test
// aims its kills by the victim's own progress, however fast the machine is.
#include <allegro.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "battle/record/hotSeat.h"
#include "battle/record/turnStart.h"
#include "saveSubjects.h"

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    if (install_allegro(SYSTEM_NONE, &errno, nullptr) != 0)
        return 2;
    const std::string kind = argv[1], path = argv[2];
    const long count = argc > 3 ? std::atol(argv[3]) : -1;
    const int held = argc > 4 ? std::atoi(argv[4]) % 2 : 0;
    int which = 0;
    // An extra block after the design's, as the record and computer
    // libraries add them, so that the whole file is what a kill can cut.
    vxm::addExtraBlockSource([&which](std::vector<vxm::ExtraBlock>& blocks) {
        vxm::Bytes data(which == 0 ? 4000 : 90000, uint8_t(0x40 + which));
        vxm::putInt32(data.data(), 1);
        blocks.push_back({250, data});
    });
    if (kind == "autosave") {
        if (!path.ends_with(vxm::autosavePath))
            return 2;
        std::filesystem::current_path(path.substr(0, path.size() - vxm::autosavePath.size()));
    }
    for (long i = 0; count < 0 || i < count; ++i) {
        // The first save writes the variant the file does not hold yet.
        which = int((held + 1 + i) % 2);
        std::string error;
        bool saved = false;
        (void)!::write(1, "b", 1);
        if (kind == "email") {
            vxm::test::setBattleVariant(which);
            saved = vxm::saveEmailGame(path, error);
        } else if (kind == "hotseat" || kind == "autosave") {
            vxm::test::setBattleVariant(which);
            vxm::captureTurnStart();
            saved = kind == "hotseat" ? vxm::saveHotSeatGame(path, std::time_t(1700000000), error)
                                      : vxm::autosaveHotSeat();
            if (!saved)
                error = "the autosave failed";
        } else if (kind == "map") {
            saved = vxm::writeMapFile(path, vxm::test::mapVariant(which), error);
        } else if (kind == "army") {
            saved = vxm::writeArmyFile(path, vxm::test::armyVariant(which), error);
        } else {
            return 2;
        }
        if (!saved) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        (void)!::write(1, "e", 1);
    }
    return 0;
}
