/*
 * Reads the battle program's command line into the thread-local switches and into the battle
 * state's computerPlayers, computerLevels and lastPlayer. resetSwitches restores every default,
 * and parseSwitches makes one pass over the arguments: a flag sets its bool, and a value switch
 * consumes the argument after it. -training is applied only after the pass, so it replaces any
 * -map and -army wherever it appears. parseSwitches only sets, ORs or increments, so a fresh parse
 * needs resetSwitches first. continuesFromEmailFile and describesNewBattle then read the result to
 * decide how the battle begins.
 */
#include "switches.h"

#include <allegro.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "battle/core/dataFiles.h"
#include "battle/state/battleState.h"

namespace vxm {

thread_local Text mapName;
thread_local Text armyFiles[8];
thread_local Text emailFile;
thread_local Text netLink;
thread_local bool bilinearFiltering = false;
thread_local bool bigView = false;
thread_local bool windowed = false;
thread_local int32_t screenWidth = 640;
thread_local int32_t screenHeight = 480;
thread_local bool handoverScreen = true;
thread_local Text loadFile;
thread_local Text watchFile;
thread_local int32_t timedemoFrames = 0;
thread_local bool literalDraw = false;
thread_local bool compareDraw = false;
thread_local int32_t farView = 0;
thread_local bool showHints = true;
thread_local bool trainingBattle = false;

void resetSwitches()
{
    mapName = "";
    for (Text& f : armyFiles)
        f = "";
    emailFile = "";
    netLink = "";
    gameDir = "";
    bilinearFiltering = bigView = windowed = false;
    screenWidth = 640;
    screenHeight = 480;
    battle().computerPlayers = 0;
    std::fill(std::begin(battle().computerLevels), std::end(battle().computerLevels), NormalLevel);
    handoverScreen = true;
    loadFile = "";
    watchFile = "";
    timedemoFrames = 0;
    literalDraw = compareDraw = false;
    farView = 0;
    showHints = true;
    trainingBattle = false;
    // Starting at -1 lets the first -army raise it to 0, player 0's file, while describesNewBattle
    // reads -1 as no army given.
    battle().lastPlayer = -1;
}

namespace {

// Lower-cased first, so "2:Hard" sets player 2 to HardLevel; the first character must be a digit
// below playerCount, and a bad form or unknown level leaves that player's level unchanged.
void parseComputerLevel(std::string value)
{
    for (char& c : value)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (value.size() < 3 || value[1] != ':' || value[0] < '0' || value[0] >= '0' + playerCount)
        return;
    const std::string level = value.substr(2);
    const int player = value[0] - '0';
    if (level == "easy")
        battle().computerLevels[player] = EasyLevel;
    else if (level == "normal")
        battle().computerLevels[player] = NormalLevel;
    else if (level == "hard")
        battle().computerLevels[player] = HardLevel;
}

// One line, its end and surrounding blanks dropped; reading stops a little
// past the longest link, so that endless input costs nothing.
std::string readLinkLine(std::istream& input)
{
    std::string line;
    char c = 0;
    // At most longestNetLinkLine + 1 characters (1025) are taken; the rest of an overlong line
    // stays unread, and end of input ends the line as a newline does.
    while (line.size() <= static_cast<std::size_t>(longestNetLinkLine) && input.get(c) && c != '\n')
        line += c;
    const std::size_t first = line.find_first_not_of(" \t\r");
    // An empty or all-blank line, or no input at all, gives back "-", the switch's own value.
    if (first == std::string::npos)
        return netLinkFromInput;
    // "  abc\r" gives first = 2 and last non-blank index 4, so the length is 3 and the result
    // "abc".
    return line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
}

// The armies live in basevxm, found where the map is; player 1 is the
// computer at its easiest.
void setUpTrainingBattle()
{
    mapName = trainingMap;
    // All eight are cleared, so armies from earlier -army switches beyond the second do not
    // linger; lastPlayer 1 then means exactly two armies.
    for (Text& f : armyFiles)
        f = "";
    for (int p = 0; p < 2; ++p)
        armyFiles[p] = lookupDataPath(trainingArmies[p]);
    battle().lastPlayer = 1;
    battle().computerPlayers |= 1u << 1; // -cpu 0 as well makes it a demo
    battle().computerLevels[1] = EasyLevel;
}

} // namespace

void parseSwitches(int argc, const char* const* argv, std::istream& input)
{
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The flag switches are tested before !hasValue, so they work even as the last argument.
        bool hasValue = i + 1 < argc;
        const char* value = hasValue ? argv[i + 1] : "";

        if (name == "-bilinear") {
            bilinearFiltering = true;
        } else if (name == "-bigview") {
            bigView = true;
        } else if (name == "-window") {
            windowed = true;
        } else if (name == "-noscreen") {
            handoverScreen = false;
        } else if (name == "-literaldraw") {
            literalDraw = true;
        } else if (name == "-comparedraw") {
            compareDraw = true;
        } else if (name == "-nohints") {
            showHints = false;
        } else if (name == "-training") {
            trainingBattle = true;
        } else if (!hasValue) {
            // An unknown name that has a following argument falls through every branch without
            // ++i, so that argument is examined as a switch name next round.
            continue; // a value switch with nothing after it
        } else if (name == "-width") {
            screenWidth = std::atoi(value);
            // -width also sets the height to three quarters of it, computed in 64 bits: 800 gives
            // 600. A later -height overrides this, while an earlier one is overwritten.
            screenHeight = static_cast<int32_t>(static_cast<int64_t>(screenWidth) * 3 / 4);
            ++i;
        } else if (name == "-height") {
            screenHeight = std::atoi(value);
            ++i;
        } else if (name == "-map") {
            mapName = value;
            ++i;
        } else if (name == "-army") {
            // Every -army raises lastPlayer, even past the eighth; a ninth makes it 8, its file is
            // dropped, and describesNewBattle then refuses the battle.
            ++battle().lastPlayer;
            if (battle().lastPlayer < 8)
                armyFiles[battle().lastPlayer] = value;
            ++i;
        } else if (name == "-email") {
            emailFile = value;
            ++i;
        } else if (name == "-net") {
            // Only the exact value "-" reads from input; any other value is the link itself.
            netLink = std::string(value) == netLinkFromInput ? readLinkLine(input) : std::string(value);
            ++i;
        } else if (name == "-game") {
            gameDir = value;
            ++i;
        } else if (name == "-cpu") {
            // Anything but a player number is ignored, as an unknown switch is.
            const std::string n = value;
            // "-cpu 3" sets bit 3 (value 8); "-cpu 12" is two characters and ignored.
            if (n.size() == 1 && n[0] >= '0' && n[0] < '0' + playerCount)
                battle().computerPlayers |= 1u << (n[0] - '0');
            ++i;
        } else if (name == "-cpulevel") {
            parseComputerLevel(value);
            ++i;
        } else if (name == "-load") {
            loadFile = value;
            ++i;
        } else if (name == "-watch") {
            watchFile = value;
            ++i;
        } else if (name == "-timedemo") {
            // A count that is no positive number plays the battle instead.
            timedemoFrames = std::max(std::atoi(value), 0);
            ++i;
        } else if (name == "-farview") {
            const int32_t r = std::atoi(value);
            // Anything outside 1..maxFarView falls to 0: "-farview 200" keeps the usual window.
            farView = r >= 1 && r <= maxFarView ? r : 0;
            ++i;
        }
    }
    if (trainingBattle)
        setUpTrainingBattle();
}

bool continuesFromEmailFile()
{
    return !emailFile.empty() && exists(emailFile.c_str());
}

bool describesNewBattle()
{
    // lastPlayer 0..7 means one to eight -army switches were given.
    return !mapName.empty() && battle().lastPlayer >= 0 && battle().lastPlayer < 8;
}

} // namespace vxm
