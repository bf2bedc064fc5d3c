/*
 * The VXMServer program parses its command line into Arguments, with a settings file spliced in
 * where --config stands. It then either runs one administration action on the data folder's store
 * (create, list, import, export, backup or restore) and exits, or starts a Server with the parsed
 * options and runs it. Creating and importing print invitation links built from the server's
 * certificate fingerprint and from where the server listens. The running server is given a logging
 * function, a way to read its command line and settings again, and hooks to the service manager.
 * Bad arguments exit with 2, a failed action with 1.
 */
#include <allegro.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "battle/core/dataFiles.h"
#include "battle/data/binaryIo.h"
#include "battle/data/programInfo.h"
#include "battle/record/digestStore.h"
#include "net/battleHost.h"
#include "net/gameSetup.h"
#include "net/link.h"
#include "net/protocol.h"
#include "net/server.h"
#include "net/serverPlace.h"
#include "net/store/gameStore.h"
#include "net/store/storeBackup.h"
#include "server/serviceManager.h"

using namespace vxm;
using namespace vxm::net;
namespace fs = std::filesystem;

namespace {

// The name, usage, summary and option help that answerInfoSwitches prints in main.
const ProgramInfo serverInfo{
    "VXMServer",
    "VXMServer [--listen ADDRESS:PORT] [--data DIR] [--database URL] [--cert FILE --key FILE] [--open]\n"
    "                 [--idle SECONDS] [--most-connections N] [--threads N] [--host NAME]\n"
    "                 [--metrics ADDRESS:PORT] [--config FILE]\n"
    "       VXMServer --create --map MAP --army FILE [--army FILE ...] [--cpu N [--cpulevel N:LEVEL] ...]\n"
    "                 [--turn-limit HOURS] [--lockstep]\n"
    "       VXMServer --list | --import FILE.emg | --export GAME FILE.emg | --backup FILE | --restore FILE",
    "The Vexmoor net game server: players connect with their invitation links, watch each other's\n"
    "turns live and come back later; every turn is played again and checked before it is stored.\n"
    "The administration commands work on the same data while a server runs.",
    "  --config FILE          settings a line, \"name = value\" for --name value (listen, host, database,\n"
    "                         cert, key, open = yes, idle, most-connections, metrics); read again on SIGHUP\n"
    "  --listen ADDRESS:PORT  where to listen (default 127.0.0.1:24680: this computer only;\n"
    "                         0.0.0.0:24680 or [::]:24680 for the LAN or the internet)\n"
    "  --data DIR             the server's folder (default: the game folder's server/)\n"
    "  --database URL         sqlite:PATH (default: games.sqlite in the data folder) or\n"
    "                         postgresql://... to share one database between servers\n"
    "  --cert FILE --key FILE a certificate from an authority instead of the server's own\n"
    "  --open                 create and list games for anyone who connects, not only this computer\n"
    "  --idle SECONDS         let go from memory a game no one has joined for this long (default 60)\n"
    "  --most-connections N   connections open at once at most (default 10000)\n"
    "  --threads N            threads checking and playing turns, a game's work in order\n"
    "                         (default: one a core)\n"
    "  --metrics ADDRESS:PORT serve the server's figures for Prometheus at /metrics (default: not served;\n"
    "                         a port alone is 127.0.0.1's)\n"
    "  --create               make a game and print one invitation link a line, in seat order\n"
    "  --map MAP              the new game's map: a map file, or a name from maps/\n"
    "  --army FILE            an army file, once per player in player order (two to eight)\n"
    "  --cpu N                player N (0 to 7) is played by the server\n"
    "  --cpulevel N:LEVEL     how well the server plays player N: easy, normal (default), hard\n"
    "  --turn-limit HOURS     the computer plays a turn left this long (default: no limit)\n"
    "  --lockstep             with --create or --import: a game whose programs each hold the whole battle\n"
    "                         and play every turn themselves, as games made before sealed ones (default:\n"
    "                         sealed, the server plays the turns and sends each program its army's view)\n"
    "  --host NAME            the server's name or address in the links (default: the listen address)\n"
    "  --list                 the games: id, map, round, whose turn and since when\n"
    "  --import FILE.emg      an e-mail game (its turn records checked) becomes a net game\n"
    "  --export GAME FILE.emg a net game as an e-mail game file that VXM -email continues\n"
    "  --backup FILE          a copy of the SQLite database, taken while the server runs\n"
    "  --restore FILE         the database becomes a copy --backup wrote; only while no server runs\n"};

// Everything the command line sets: the server's own options plus what the administration actions
// need.
struct Arguments {
    ServerOptions server;
    std::string action; // "", create, list, import, export, backup, restore
    std::string map;
    std::vector<std::string> armies;
    // One bit per player the server plays: --cpu 3 sets 1 << 3 = 8.
    uint32_t computers = 0;
    // Indexed by player; create passes on only as many entries as there are armies.
    std::array<uint8_t, 8> levels{1, 1, 1, 1, 1, 1, 1, 1}; // normal, as the battle's ComputerLevel
    // In hours; 0 means no limit.
    int32_t turnLimit = 0;
    bool lockstep = false;
    std::string host;
    // Set by --listen, so that printLinks keeps the given address and port over the recorded
    // server place.
    bool listenGiven = false;
    // The file of --import, --export, --backup or --restore.
    std::string file;
    // The game id that --export names.
    std::string game;
};

bool parseAddress(const std::string& text, std::string& outAddress, uint16_t& outPort)
{
    std::string address, port;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find("]:");
        if (close == std::string::npos)
            return false;
        address = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon == std::string::npos)
            return false;
        address = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (address.empty() || port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long p = std::stol(port);
    if (p < 1 || p > 65535)
        return false;
    outAddress = address;
    outPort = static_cast<uint16_t>(p);
    return true;
}

// "P:LEVEL" as the battle's -cpulevel reads it, any case; unlike the
// battle, which ignores what it cannot read, an administrator is told.
bool parseLevel(std::string text, std::array<uint8_t, 8>& levels)
{
    // The text is lower-cased first, so "1:HARD" sets levels[1] to 2, the index of "hard". The
    // player must be one digit from 0 to 7, and the level must match a name in full.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (text.size() < 3 || text[1] != ':' || text[0] < '0' || text[0] > '7')
        return false;
    static const std::array<std::string, 3> names{"easy", "normal", "hard"};
    for (std::size_t level = 0; level < names.size(); ++level)
        if (text.substr(2) == names[level]) {
            levels[static_cast<std::size_t>(text[0] - '0')] = static_cast<uint8_t>(level);
            return true;
        }
    return false;
}

std::string trimmed(const std::string& text)
{
    // Spaces, tabs and carriage returns are cut at both ends, so a file with CRLF line ends reads
    // the same. A line holding only these becomes empty.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A settings file as the switches it stands for: "name = value" a line for
// --name value, "open = yes" for --open, '#' at a line's start for a
// comment. What may change where the server keeps its data is not among
// them: the service's sandbox opens that one folder only.
bool readConfig(const std::string& path, std::vector<std::string>& out, std::string& error)
{
    // The settings a file may name; any other name stops the read with its line number.
    static const std::set<std::string> names{"listen", "host",    "database",         "cert", "key",
                                             "idle",   "open",    "most-connections", "metrics"};
    constexpr std::size_t mostBytes = 64 * 1024;
    std::ifstream in(path, std::ios::binary);
    // One byte more than the limit is read, so a file longer than 64 KiB is left short of its end.
    // A file that does not open reads nothing and also fails the end check; is_open tells the two
    // apart in the message.
    std::string text(mostBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (!in.eof() || text.size() > mostBytes) {
        error = "the settings " + path + (in.is_open() ? " are larger than 64 KiB" : " cannot be read");
        return false;
    }
    std::size_t number = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Every line counts toward the number in messages, blank and comment lines included.
        ++number;
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t equals = line.find('=');
        const std::string name = trimmed(line.substr(0, equals)),
                          value = equals == std::string::npos ? "" : trimmed(line.substr(equals + 1));
        const std::string where = path + " line " + std::to_string(number) + ": ";
        if (!names.count(name)) {
            // The name is cut to 40 characters in the message.
            error = where + "no setting is called \"" + name.substr(0, 40) + "\"";
            return false;
        }
        if (value.empty() || (name == "open" && value != "yes" && value != "no")) {
            error = where + name + (name == "open" ? " takes yes or no" : " needs a value after =");
            return false;
        }
        // "open = no" adds nothing, leaving --open as the other switches set it.
        if (name == "open") {
            if (value == "yes")
                out.push_back("--open");
            continue;
        }
        out.push_back("--" + name);
        out.push_back(value);
    }
    return true;
}

bool parse(int argc, char** argv, Arguments& a, std::string& error)
{
    // A copy of the arguments, so that a settings file's switches can be spliced into it.
    std::vector<std::string> args(argv + 1, argv + argc);
    bool configRead = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string name = args[i];
        // Takes the next argument as the switch's value and moves i past it. At the end of the
        // arguments it sets the error instead.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (name == "--config") {
            // In place of the switch, so that switches after it override it.
            std::vector<std::string> settings;
            if (configRead) {
                error = "--config is given once";
                return false;
            }
            configRead = true;
            if (!value(v) || !readConfig(v, settings, error))
                return false;
            // The settings go right after the file's name, so they are read next. A switch given
            // before --config is therefore overridden by the file.
            args.insert(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, settings.begin(), settings.end());
        } else if (name == "--listen") {
            if (!value(v))
                return false;
            a.listenGiven = true;
            if (!parseAddress(v, a.server.address, a.server.port)) {
                error = "--listen takes ADDRESS:PORT, such as 127.0.0.1:24680 or [::]:24680";
                return false;
            }
        } else if (name == "--metrics") {
            if (!value(v))
                return false;
            // A port alone is this computer's: the figures tell how busy the
            // server is, which is no one else's business unless the owner
            // says so.
            if (v.find_first_not_of("0123456789") == std::string::npos)
                v = "127.0.0.1:" + v;
            if (!parseAddress(v, a.server.metricsAddress, a.server.metricsPort)) {
                error = "--metrics takes ADDRESS:PORT, such as 127.0.0.1:9480";
                return false;
            }
        } else if (name == "--data") {
            if (!value(v))
                return false;
            a.server.dataDir = v;
        } else if (name == "--database") {
            if (!value(a.server.database))
                return false;
        } else if (name == "--cert") {
            if (!value(a.server.certificateFile))
                return false;
        } else if (name == "--key") {
            if (!value(a.server.keyFile))
                return false;
        } else if (name == "--open") {
            a.server.createFromAnywhere = true;
        } else if (name == "--idle") {
            if (!value(v))
                return false;
            // strtol with the end checked: the whole value must be digits naming 1 to 604,800
            // seconds, which is seven days.
            char* end = nullptr;
            const long seconds = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || seconds < 1 || seconds > 7 * 24 * 3600) {
                error = "--idle takes a number of seconds, 1 to 604800";
                return false;
            }
            a.server.idleSeconds = static_cast<int>(seconds);
        } else if (name == "--most-connections") {
            if (!value(v))
                return false;
            char* end = nullptr;
            // The same checks as --idle, for a count from 1 to 1,000,000.
            const long most = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || most < 1 || most > 1000000) {
                error = "--most-connections takes a number, 1 to 1000000";
                return false;
            }
            a.server.mostConnections = static_cast<std::size_t>(most);
        } else if (name == "--threads") {
            if (!value(v))
                return false;
            char* end = nullptr;
            // The same checks again, for 1 to 256 threads.
            const long threads = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || threads < 1 || threads > 256) {
                error = "--threads takes a number, 1 to 256";
                return false;
            }
            a.server.threads = static_cast<int>(threads);
        } else if (name == "--lockstep") {
            a.lockstep = true;
        } else if (name == "--create" || name == "--list") {
            // The action is the switch's name without its dashes. When several actions are given,
            // the last one wins.
            a.action = name.substr(2);
        } else if (name == "--import" || name == "--backup" || name == "--restore") {
            // These three actions also take the file that follows.
            a.action = name.substr(2);
            if (!value(a.file))
                return false;
        } else if (name == "--export") {
            a.action = "export";
            if (!value(a.game) || !value(a.file))
                return false;
        } else if (name == "--map") {
            if (!value(a.map))
                return false;
        } else if (name == "--army") {
            if (!value(v))
                return false;
            a.armies.push_back(v);
        } else if (name == "--cpu") {
            if (!value(v))
                return false;
            if (v.size() != 1 || v[0] < '0' || v[0] > '7') {
                error = "--cpu takes a player number, 0 to 7";
                return false;
            }
            // A single digit from 0 to 7; naming a player twice sets the same bit.
            a.computers |= 1u << (v[0] - '0');
        } else if (name == "--cpulevel") {
            if (!value(v))
                return false;
            if (!parseLevel(v, a.levels)) {
                error = "--cpulevel takes PLAYER:LEVEL, such as 1:hard (player 0 to 7; easy, normal or hard)";
                return false;
            }
        } else if (name == "--turn-limit") {
            if (!value(v))
                return false;
            // At most four digits, so stoi cannot overflow: 0 to 9999 hours.
            if (v.empty() || v.size() > 4 || v.find_first_not_of("0123456789") != std::string::npos) {
                error = "--turn-limit takes a number of hours";
                return false;
            }
            a.turnLimit = std::stoi(v);
        } else if (name == "--host") {
            if (!value(a.host))
                return false;
        } else {
            error = "unknown option " + name + " (see --help)";
            return false;
        }
    }
    // Either both or neither, since a certificate needs its key.
    if ((!a.server.certificateFile.empty()) != (!a.server.keyFile.empty())) {
        error = "--cert and --key go together";
        return false;
    }
    if (a.server.dataDir.empty()) {
        // Without --data, the folder is server/ inside userDataFolder().
        const std::string folder = userDataFolder();
        if (folder.empty()) {
            error = "no data folder: set --data, or HOME";
            return false;
        }
        a.server.dataDir = fs::path(folder) / "server";
    }
    return true;
}

std::unique_ptr<GameStore> openStore(const Arguments& a)
{
    // The folder is made first so that a default SQLite file can be created in it; its error is
    // not checked here.
    std::error_code ec;
    fs::create_directories(a.server.dataDir, ec);
    // An empty --database means the data folder's default database.
    return openGameStore(a.server.database.empty() ? defaultDatabase(a.server.dataDir) : a.server.database);
}

// The identity the running server uses, so that the links carry its
// fingerprint; made now if the server has never started.
bool fingerprintOf(const Arguments& a, Fingerprint& f, std::string& error)
{
    ServerIdentity identity;
    // With no --cert, the server's own pair in the data folder is used, made now if missing; a
    // given pair is only read and checked. f is copied whatever the outcome and means something
    // only when ok is true.
    const bool ok = a.server.certificateFile.empty()
                        ? ensureServerIdentity(a.server.dataDir, identity, error)
                        : loadServerIdentity(a.server.certificateFile, a.server.keyFile, identity, error);
    f = identity.fingerprint;
    return ok;
}

// The links lead where the command line says, else where the server on
// this data folder listens (or listened last): a server started on another
// port or with --host needs no repeating of it here.
void printLinks(const Arguments& a, const CreatedGame& created, const Fingerprint& f)
{
    InvitationLink link;
    link.host = a.host;
    link.port = a.server.port;
    std::string address = a.server.address;
    // Without --listen, the recorded place supplies the address and port, and it supplies the host
    // unless --host was given.
    if (const std::optional<ServerPlace> place = readServerPlace(a.server.dataDir); place && !a.listenGiven) {
        address = place->address;
        link.port = place->port;
        if (link.host.empty())
            link.host = place->host;
    }
    if (link.host.empty())
        link.host = address;
    // A wildcard listen address names no single machine, so the links then point at 127.0.0.1.
    if (link.host == "0.0.0.0" || link.host == "::")
        link.host = "127.0.0.1";
    link.gameId = created.id;
    link.fingerprint = f;
    // One link per seat, in seat order, each with that seat's key; all of them share the host,
    // port, game and fingerprint.
    for (std::size_t s = 0; s < created.keys.size(); ++s) {
        link.seat = static_cast<int32_t>(s);
        link.key = created.keys[s];
        std::cout << formatLink(link) << '\n';
    }
    std::cout.flush();
    // The links are printed even when no server runs. The warning goes to standard error, so
    // standard output holds only links.
    if (!serverRunsOn(a.server.dataDir))
        std::cerr << "VXMServer: no server is running on " << a.server.dataDir.string()
                  << "; the links work once VXMServer is started on it\n";
}

bool readInput(const std::string& path, std::size_t most, Blob& out, std::string& error)
{
    // most is handed to readWholeFile as the size limit.
    return readWholeFile(path, out, error, most);
}

// The installed suite's data (share/vexmoor/basevxm beside the program's
// bin/), so that --map Skirmish.vxt finds its map from any folder, as the
// service's admin command runs it.
void useInstalledData()
{
    std::error_code ec;
    // /proc/self/exe names the running program on Linux: for a program at /usr/bin/VXMServer, the
    // folder tried is /usr/share/vexmoor/basevxm. Nothing changes when the link cannot be read or
    // the folder is missing.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const fs::path base = self.parent_path() / ".." / "share" / "vexmoor" / "basevxm";
    if (!ec && fs::is_directory(base, ec))
        setInstalledBaseDirectory(fs::weakly_canonical(base, ec).string());
}

int create(const Arguments& a)
{
    useInstalledData();
    std::string error;
    if (a.map.empty() || a.armies.size() < 2) {
        std::cerr << "VXMServer: --create needs --map and two armies at least\n";
        return 2;
    }
    std::string mapPath = a.map;
    // A map that is not an existing path is looked up by its file name under maps/ in the game
    // data. So --map Skirmish.vxt, or a folder path to it that does not exist, finds
    // maps/Skirmish.vxt.
    if (!fs::exists(mapPath))
        mapPath = lookupDataPath("maps/" + fileNamePart(a.map)).str();
    Blob map;
    // The map and each army file are read with a limit of 1 MiB.
    if (!readInput(mapPath, 1u << 20, map, error)) {
        std::cerr << "VXMServer: the map " << a.map << ": " << error << '\n';
        return 1;
    }
    std::vector<Blob> armies;
    for (const std::string& path : a.armies) {
        armies.emplace_back();
        if (!readInput(path, 1u << 20, armies.back(), error)) {
            std::cerr << "VXMServer: the army " << path << ": " << error << '\n';
            return 1;
        }
    }
    // A level set for a player past the last army is refused. With two armies, players 2 to 7 must
    // all still be at the normal level.
    for (std::size_t p = a.armies.size(); p < a.levels.size(); ++p)
        if (a.levels[p] != normalComputerLevel) {
            std::cerr << "VXMServer: --cpulevel names player " << p << ", who has no army\n";
            return 2;
        }
    // Only the levels of players who have armies are passed on: three armies give levels[0] to
    // levels[2].
    const std::vector<uint8_t> levels(a.levels.begin(),
                                      a.levels.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                                             a.armies.size(), a.levels.size())));
    Fingerprint f;
    Blob file;
    BattleSummary summary;
    CreatedGame created;
    const std::string mapName = fileNamePart(a.map);
    try {
        auto store = openStore(a);
        // The fingerprint comes first, so nothing is stored when no links could be made. The game
        // file is then built and stored, sealed unless --lockstep is given.
        if (!fingerprintOf(a, f, error) ||
            !createGameFile(mapName, map, armies, a.computers, file, summary, error, levels) ||
            !storeNewGame(*store, mapName, file, summary, a.turnLimit, created, error, !a.lockstep)) {
            std::cerr << "VXMServer: the game could not be made: " << error << '\n';
            return 1;
        }
    } catch (const StoreError& e) {
        std::cerr << "VXMServer: " << e.what() << '\n';
        return 1;
    }
    // The links are printed only after the store has closed at the end of the try block.
    printLinks(a, created, f);
    return 0;
}

std::string localTime(int64_t when)
{
    const std::time_t t = static_cast<std::time_t>(when);
    // The text stays empty when the time cannot be converted.
    char text[32] = "";
    std::tm tm{};
    if (localtime_r(&t, &tm))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

int list(const Arguments& a)
{
    try {
        auto store = openStore(a);
        std::cout << "game          map                  round  turn  player  since\n";
        // The current player is shown by number, then by army name and whether the server plays
        // it. A finished game shows its victor instead, or only "finished" when victor is
        // negative.
        for (const GameRow& g : store->games()) {
            std::string who = std::to_string(g.currentPlayer);
            for (const SeatRow& s : store->seats(g.id))
                if (s.seat == g.currentPlayer)
                    who += " " + s.armyName + (s.computer ? " (computer)" : "");
            if (g.finished)
                who = g.victor >= 0 ? "finished, victor " + std::to_string(g.victor) : "finished";
            std::cout << g.id << "  " << g.mapName << "  " << g.round << "  " << g.turnNumber << "  " << who
                      << "  " << localTime(g.turnSince) << '\n';
        }
    } catch (const StoreError& e) {
        std::cerr << "VXMServer: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

int importGame(const Arguments& a)
{
    std::string error;
    Blob file;
    BattleSummary summary;
    CreatedGame created;
    Fingerprint f;
    try {
        auto store = openStore(a);
        // The game takes its name from the imported file's name without its folder or extension.
        if (!fingerprintOf(a, f, error) || !importEmailGame(a.file, file, summary, error) ||
            !storeNewGame(*store, fs::path(a.file).stem().string(), file, summary, a.turnLimit, created, error,
                          !a.lockstep)) {
            std::cerr << "VXMServer: " << a.file << " was not imported: " << error << '\n';
            return 1;
        }
    } catch (const StoreError& e) {
        std::cerr << "VXMServer: " << e.what() << '\n';
        return 1;
    }
    printLinks(a, created, f);
    return 0;
}

int exportGame(const Arguments& a)
{
    std::string error;
    try {
        auto store = openStore(a);
        // An unknown id is reported before any stored file is read.
        if (!store->game(a.game)) {
            std::cerr << "VXMServer: there is no game " << a.game << '\n';
            return 1;
        }
        Blob file;
        // The stored form is turned back into a game file first, then written out as an e-mail
        // game.
        if (!fromStoredForm(store->currentFile(a.game), file, error) || !exportEmailGame(file, a.file, error)) {
            std::cerr << "VXMServer: " << error << '\n';
            return 1;
        }
    } catch (const StoreError& e) {
        std::cerr << "VXMServer: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

// The SQLite file the commands back up or restore; PostgreSQL has its own
// tools, which the sentence names.
std::optional<std::string> sqliteFile(const Arguments& a)
{
    // The same default database as openStore. sqlitePathOf gives nullopt for a PostgreSQL address,
    // and then the tools to use are named instead.
    const std::string database = a.server.database.empty() ? defaultDatabase(a.server.dataDir) : a.server.database;
    std::optional<std::string> path = sqlitePathOf(database);
    if (!path)
        std::cerr << "VXMServer: the games are in PostgreSQL: back them up with pg_dump and restore them with "
                     "pg_restore or psql\n";
    return path;
}

int backup(const Arguments& a)
{
    const std::optional<std::string> path = sqliteFile(a);
    if (!path)
        return 1;
    std::string error;
    if (!backupSqliteStore(*path, a.file, error)) {
        std::cerr << "VXMServer: no backup was written: " << error << '\n';
        return 1;
    }
    return 0;
}

int restore(const Arguments& a)
{
    const std::optional<std::string> path = sqliteFile(a);
    if (!path)
        return 1;
    // Refused while a server runs on the data folder; backup needs no such check.
    if (serverRunsOn(a.server.dataDir)) {
        std::cerr << "VXMServer: a server is running on " << a.server.dataDir.string()
                  << ": stop it first, then restore\n";
        return 1;
    }
    std::error_code ec;
    // The folder is made so that a data folder that does not exist yet can still receive a
    // restore.
    fs::create_directories(a.server.dataDir, ec);
    std::string error;
    if (!restoreSqliteStore(a.file, *path, error)) {
        std::cerr << "VXMServer: nothing was restored: " << error << '\n';
        return 1;
    }
    return 0;
}

std::string stamp()
{
    // UTC in ISO 8601 form; empty if the conversion fails.
    const std::time_t t = std::time(nullptr);
    char text[32] = "";
    std::tm tm{};
    if (gmtime_r(&t, &tm))
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    // Informational switches are answered, and the program ends, before anything else is set up.
    if (std::optional<int> answered = answerInfoSwitches(argc, argv, serverInfo, std::cout))
        return *answered;
    // Allegro is started without a system driver before any data is read.
    install_allegro(SYSTEM_NONE, &errno, std::atexit);
    Arguments a;
    std::string error;
    // Bad arguments end with exit code 2, while a failing action returns 1.
    if (!parse(argc, argv, a, error)) {
        std::cerr << "VXMServer: " << error << '\n';
        return 2;
    }
    // An action runs alone and its result becomes the exit code; with no action given, the server
    // runs.
    if (a.action == "create")
        return create(a);
    if (a.action == "list")
        return list(a);
    if (a.action == "import")
        return importGame(a);
    if (a.action == "export")
        return exportGame(a);
    if (a.action == "backup")
        return backup(a);
    if (a.action == "restore")
        return restore(a);

    a.server.linkHost = a.host;
    // The journal stamps each line itself.
    a.server.log = [journal = server::logsToJournal()](const std::string& line) {
        std::cerr << (journal ? "" : stamp() + " ") << line << std::endl;
    };
    // The original command line is parsed again, settings file and all, into fresh options. parse
    // does not set the hooks, so they are carried over from the running options before those are
    // replaced. argv stays valid for as long as main runs.
    a.server.reread = [argc, argv](ServerOptions& options, std::string& error) {
        Arguments again;
        if (!parse(argc, argv, again, error))
            return false;
        again.server.linkHost = again.host;
        again.server.log = options.log;
        again.server.reread = options.reread;
        again.server.tellManager = options.tellManager;
        again.server.watchdogEvery = options.watchdogEvery;
        options = again.server;
        return true;
    };
    a.server.tellManager = server::notifyServiceManager;
    a.server.watchdogEvery = server::watchdogInterval();
    Server server(a.server);
    // A failed start ends the program with 1 before the service manager is told the server is
    // ready.
    if (!server.start(error)) {
        std::cerr << "VXMServer: " << error << '\n';
        return 1;
    }
    const Fingerprint& f = server.fingerprint();
    // The fingerprint is logged in base64url.
    a.server.log("certificate fingerprint " + base64url(f.data(), f.size()));
    // READY=1 is sent only after start has succeeded; then the server runs.
    server::notifyServiceManager("READY=1");
    server.run(true);
    return 0;
}
