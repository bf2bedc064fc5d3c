/*
 * Turns command-line switches into an Options value, and copies the ones the battle needs into the
 * battle state. parseSwitches lowercases each switch name and sets the flag switches directly. A
 * switch that takes a value consumes the next argument, and -net can read its link from a line of
 * the given input stream. -training overwrites the map, armies and seat 1's computer settings
 * after every switch has been read. enterSwitches takes the finished Options and hands over the
 * computer players, their levels, the last player and the game folder.
 */
#include "battle/session/options.h"

#include <allegro.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "battle/core/dataFiles.h"
#include "battle/state/battleState.h"

namespace vxm {

void enterSwitches(const Options& options)
{
    battle().computerPlayers = options.computerPlayers;
    // battle().computerLevels must hold at least as many entries as options.computerLevels, since
    // std::copy writes without a bound.
    std::copy(options.computerLevels.begin(), options.computerLevels.end(), battle().computerLevels);
    battle().lastPlayer = options.lastPlayer;
    battle().gameDir = options.gameDir;
}

namespace {

void parseComputerLevel(Options& o, std::string value)
{
    for (char& c : value)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The value must be a seat digit, a colon and a level word, lowercased first: "1:Hard" sets
    // seat 1 to HardLevel. Any other shape, or an unknown level word, is ignored.
    if (value.size() < 3 || value[1] != ':' || value[0] < '0' || value[0] >= '0' + playerCount)
        return;
    const std::string level = value.substr(2);
    const int player = value[0] - '0';
    if (level == "easy")
        o.computerLevels[player] = EasyLevel;
    else if (level == "normal")
        o.computerLevels[player] = NormalLevel;
    else if (level == "hard")
        o.computerLevels[player] = HardLevel;
}

// One line, its end and surrounding blanks dropped; reading stops a little
// past the longest link, so that endless input costs nothing.
std::string readLinkLine(std::istream& input)
{
    std::string line;
    char c = 0;
    // At most longestNetLinkLine + 1 characters are read; the rest of a longer line stays in the
    // stream.
    while (line.size() <= static_cast<std::size_t>(longestNetLinkLine) && input.get(c) && c != '\n')
        line += c;
    const std::size_t first = line.find_first_not_of(" \t\r");
    // A blank or empty line gives back netLinkFromInput itself.
    if (first == std::string::npos)
        return netLinkFromInput;
    return line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
}

// The armies live in basevxm, found where the map is; player 1 is the
// computer at its easiest.
void setUpTrainingBattle(Options& o)
{
    o.mapName = trainingMap;
    // Every army slot is cleared first, so armies given by -army do not survive a training battle.
    for (Text& f : o.armyFiles)
        f = "";
    for (int p = 0; p < 2; ++p)
        o.armyFiles[p] = lookupDataPath(trainingArmies[p], o.gameDir);
    o.lastPlayer = 1;
    o.computerPlayers |= 1u << 1; // -cpu 0 as well makes it a demo
    o.computerLevels[1] = EasyLevel;
}

} // namespace

Options parseSwitches(int argc, const char* const* argv, std::istream& input)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A value switch given as the last argument has no value. Flag switches are matched before
        // this test, so they work in any position.
        bool hasValue = i + 1 < argc;
        const char* value = hasValue ? argv[i + 1] : "";

        if (name == "-bilinear") {
            o.bilinearFiltering = true;
        } else if (name == "-bigview") {
            o.bigView = true;
        } else if (name == "-window") {
            o.windowed = true;
        } else if (name == "-noscreen") {
            o.handoverScreen = false;
        } else if (name == "-literaldraw") {
            o.literalDraw = true;
        } else if (name == "-comparedraw") {
            o.compareDraw = true;
        } else if (name == "-nohints") {
            o.showHints = false;
        } else if (name == "-training") {
            o.trainingBattle = true;
        } else if (!hasValue) {
            continue; // a value switch with nothing after it
        } else if (name == "-width") {
            o.screenWidth = std::atoi(value);
            // -width also sets the height at 4:3, computed in 64 bits, so 1024 gives 768. A later
            // -height overrides it, and an earlier one is overwritten.
            o.screenHeight = static_cast<int32_t>(static_cast<int64_t>(o.screenWidth) * 3 / 4);
            ++i;
        } else if (name == "-height") {
            o.screenHeight = std::atoi(value);
            ++i;
        } else if (name == "-map") {
            o.mapName = value;
            ++i;
        } else if (name == "-army") {
            // Each -army takes the seat after the current lastPlayer. Past seat 7 the file is
            // dropped but lastPlayer still counts up, which describesNewBattle then refuses.
            ++o.lastPlayer;
            if (o.lastPlayer < 8)
                o.armyFiles[o.lastPlayer] = value;
            ++i;
        } else if (name == "-email") {
            o.emailFile = value;
            ++i;
        } else if (name == "-net") {
            o.netLink = std::string(value) == netLinkFromInput ? readLinkLine(input) : std::string(value);
            ++i;
        } else if (name == "-game") {
            o.gameDir = value;
            ++i;
        } else if (name == "-cpu") {
            // Anything but a player number is ignored, as an unknown switch is.
            const std::string n = value;
            if (n.size() == 1 && n[0] >= '0' && n[0] < '0' + playerCount)
                o.computerPlayers |= 1u << (n[0] - '0');
            ++i;
        } else if (name == "-cpulevel") {
            parseComputerLevel(o, value);
            ++i;
        } else if (name == "-load") {
            o.loadFile = value;
            ++i;
        } else if (name == "-watch") {
            o.watchFile = value;
            ++i;
        } else if (name == "-timedemo") {
            // A count that is no positive number plays the battle instead.
            o.timedemoFrames = std::max(std::atoi(value), 0);
            ++i;
        } else if (name == "-farview") {
            const int32_t r = std::atoi(value);
            // An out-of-range value turns far view off (0), and so does text that atoi reads as 0.
            o.farView = r >= 1 && r <= maxFarView ? r : 0;
            ++i;
        }
    }
    if (o.trainingBattle)
        setUpTrainingBattle(o);
    return o;
}

bool continuesFromEmailFile(const Options& options)
{
    // exists is Allegro's file check; a named e-mail file that is not there means a new battle
    // rather than a continued one.
    return !options.emailFile.empty() && exists(options.emailFile.c_str());
}

bool describesNewBattle(const Options& options)
{
    // A new battle needs a map and a last player from seat 0 to 7.
    return !options.mapName.empty() && options.lastPlayer >= 0 && options.lastPlayer < 8;
}

} // namespace vxm
