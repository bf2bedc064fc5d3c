/*
 * Entry point of the random map generator. Info switches are answered first. Any argument starting
 * with "--" then selects the window-less mode: runCommandLine gets the arguments after the program
 * name, its output goes to standard output, any error or warning goes to standard error, and its
 * status becomes the exit code. Without such an argument the Qt window opens in the game folder.
 */
#include <ctime>
#include <iostream>

#include <QApplication>

#include "battle/data/programInfo.h"
#include "tools/common/gameFolder.h"
#include "tools/mapgen/Main.h"

namespace {
const vxm::ProgramInfo mapGenInfo{
    "VXMMapGen", "VXMMapGen [--width W] [--height H] [--road R] [--rivers N] [--river-width W]\n"
                 "                 [--walls W] [--seed S] --output FILE",
    "The Vexmoor random map generator. Without options it opens its window (working in the\n"
    "player's game folder, $XDG_DATA_HOME/vexmoor, when started outside a folder holding\n"
    "basevxm); with them it writes one map file without a window. The same seed and settings\n"
    "always give the same map.",
    "  --width W, --height H  map size, 64..256\n"
    "  --road R               amount of road\n"
    "  --rivers N             number of rivers\n"
    "  --river-width W        width of the rivers\n"
    "  --walls W              amount of walls\n"
    "  --seed S               the generator's seed (default: the clock)\n"
    "  --output FILE          the map file to write\n"};
} // namespace

int main(int argc, char** argv)
{
    if (std::optional<int> answered = vxm::answerInfoSwitches(argc, argv, mapGenInfo, std::cout))
        return *answered;
    // The clock in seconds, cut to 32 bits, seeds the window and the command line when no --seed
    // is given; two runs started in the same second get the same seed.
    uint32_t now = uint32_t(std::time(nullptr));
    // Scripts and tests make maps without a window (and without a display).
    if (vxm::wantsCommandLine(argc, argv)) {
        std::string error, output;
        int status = vxm::runCommandLine(std::vector<std::string>(argv + 1, argv + argc), now, error, &output);
        std::cout << output;
        if (!error.empty())
            std::cerr << error << '\n';
        return status;
    }
    QApplication app(argc, argv);
    vxm::startInGameFolder(QStringLiteral("vexmoor-mapgen"), QStringLiteral("Vexmoor Random Map Generator"));
    vxm::TForm1 Form1(now);
    Form1.show();
    return app.exec();
}
