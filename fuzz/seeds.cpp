// vxm_fuzz_seeds: writes each fuzz target's starting corpus from the files the
// asset generator left in the run directory, so that no seed is a committed
// blob and every seed is a file the game really reads.
//
// Usage: vxm_fuzz_seeds <run directory> <seed directory>
#include <allegro.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "battle/core/battleFiles.h"
#include "battle/data/binaryIo.h"
#include "battle/state/battleState.h"
#include "battle/core/emailGame.h"
#include "battle/core/log.h"
#include "battle/session/options.h"
#ifdef VXM_SEALED
#include "net/sealed/armyFilter.h"
#include "net/sealed/viewFrame.h"
#endif

namespace fs = std::filesystem;
using vxm::Bytes;

namespace {

fs::path seedRoot;

void writeSeed(const std::string& target, const std::string& name, const Bytes& bytes)
{
    fs::create_directories(seedRoot / target);
    std::ofstream(seedRoot / target / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Model files are packed; the reader under test sees them unpacked.
Bytes unpack(const fs::path& path)
{
    Bytes out;
    PACKFILE* f = pack_fopen(path.string().c_str(), "rp");
    if (!f)
        return out;
    int c;
    while ((c = pack_getc(f)) != EOF)
        out.push_back(uint8_t(c));
    pack_fclose(f);
    return out;
}

// Copies the files of a directory with this extension up to a size: large
// seeds only slow every run without reaching more code.
void copyFiles(const fs::path& dir, const std::string& extension, std::uintmax_t largest, const std::string& target,
               bool unpacked = false)
{
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.path().extension() == extension && e.file_size() <= largest)
            writeSeed(target, e.path().filename().string(), unpacked ? unpack(e.path()) : readFile(e.path()));
}

Bytes argumentList(const std::vector<std::string>& args)
{
    Bytes out;
    for (const std::string& a : args) {
        if (!out.empty())
            out.push_back(0);
        out.insert(out.end(), a.begin(), a.end());
    }
    return out;
}

// The stream with its unit and grid blocks ended after their last record in
// use: the target fills them up again, and a seed a fifth of the size is
// fuzzed five times as fast.
Bytes compactStream(const Bytes& stream)
{
    static const uint8_t emptyCell[vxm::cellRecordSize] = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                           0xff, 0xff, 0,   0, 0, 0, 0,    0,    0,    0};
    const uint8_t emptyUnit[vxm::unitRecordSize] = {};
    Bytes out(stream.begin(), stream.begin() + 4);
    for (std::size_t at = 4; at + 8 <= stream.size();) {
        const std::size_t size = std::size_t(vxm::getInt32(&stream[at]));
        const int32_t id = vxm::getInt32(&stream[at + 4]);
        const uint8_t* data = &stream[at + 8];
        std::size_t kept = size;
        const std::size_t record = id == 1 ? vxm::unitRecordSize : id == 3 ? vxm::cellRecordSize : 0;
        const uint8_t* empty = id == 1 ? emptyUnit : emptyCell;
        while (record && kept >= record && std::memcmp(data + kept - record, empty, record) == 0)
            kept -= record;
        Bytes head(8);
        vxm::putInt32(&head[0], int32_t(kept));
        vxm::putInt32(&head[4], id);
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), data, data + kept);
        at += 8 + size;
    }
    vxm::putInt32(out.data(), int32_t(out.size()));
    return out;
}

// What a program of a sealed game first gets: its army's whole view.
void writeViewSeed(const std::string& name)
{
#ifdef VXM_SEALED
    vxm::sealed::ArmyFilter filter(0);
    writeSeed("fuzzViewFrame", name, vxm::sealed::encodeViewFrame(nullptr, filter.view(vxm::battle())));
#else
    (void)name;
#endif
}

// The stream of a new battle on the sample map, before and after placement,
// and a small battle on a small map.
bool writeBattleSeeds()
{
    vxm::resetBattleState();
    vxm::logCreate((seedRoot / "seedLog.txt").string());
    const char* argv[] = {"VXM", "-map", "Skirmish.vxt", "-army", "North.vxa", "-army", "South.vxa"};
    const vxm::Options options = vxm::parseSwitches(7, argv);
    vxm::enterSwitches(options);
    if (!vxm::loadMap(options.mapName.str()))
        return false;
    vxm::resetOccupancy();
    if (!vxm::loadArmies(options.armyFiles))
        return false;
    writeSeed("fuzzEmailStream", "newBattle.stream", compactStream(vxm::encodeBattle()));

    int x = 0, y = 0;
    for (int e = 0; e < vxm::unitTableSize; ++e) {
        vxm::Unit& u = vxm::battle().units[e];
        if (!u.present)
            continue;
        u.placed = true;
        u.x = x;
        u.y = y;
        vxm::battle().grid[x][y].unitSlot = e / vxm::playerCount;
        vxm::battle().grid[x][y].unitPlayer = e % vxm::playerCount;
        if (++x == vxm::battle().mapWidth) {
            x = 0;
            y += 2;
        }
    }
    vxm::battle().roundNumber = 3;
    vxm::battle().currentPlayer = 1;
    writeSeed("fuzzEmailStream", "placed.stream", compactStream(vxm::encodeBattle()));
    writeViewSeed("placed.view");

    vxm::battle().mapWidth = vxm::battle().mapHeight = 12;
    vxm::resetOccupancy();
    for (int e = 0; e < vxm::unitTableSize; ++e) {
        vxm::Unit& u = vxm::battle().units[e];
        u.placed = u.placed && e < 2 * vxm::playerCount;
        if (u.placed) {
            u.x = e % vxm::playerCount;
            u.y = e / vxm::playerCount;
            vxm::battle().grid[u.x][u.y].unitSlot = e / vxm::playerCount;
            vxm::battle().grid[u.x][u.y].unitPlayer = e % vxm::playerCount;
        }
    }
    vxm::battle().grid[5][5].terrain = 4;
    vxm::battle().grid[6][6].smoke = true;
    vxm::battle().grid[6][6].smokeUntil = 4;
    writeSeed("fuzzEmailStream", "small.stream", compactStream(vxm::encodeBattle()));
    writeViewSeed("small.view");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <run directory> <seed directory>\n", argv[0]);
        return 2;
    }
    const fs::path run = fs::absolute(argv[1]);
    seedRoot = fs::absolute(argv[2]);
    if (install_allegro(SYSTEM_NONE, &errno, nullptr) != 0)
        return 1;
    const fs::path base = run / "basevxm";

    copyFiles(base / "maps", ".vxt", 64 << 10, "fuzzMapFile");
    copyFiles(run, ".vxa", 4 << 10, "fuzzArmyFile");
    copyFiles(base / "models", ".3dm", 64 << 10, "fuzzModel", true);
    copyFiles(base / "bmp", ".bmp", 16 << 10, "fuzzBitmap");
    copyFiles(base / "sounds", ".wav", 40 << 10, "fuzzWave");
    writeSeed("fuzzPathColour", "color.clr", readFile(base / "color.clr"));

    const std::vector<std::vector<std::string>> commandLines = {
        {"-map", "Skirmish.vxt", "-army", "North.vxa", "-army", "South.vxa"},
        {"-email", "game.emg", "-game", "mygame", "-window", "-width", "1024"},
        {"-bilinear", "-bigview", "-height", "600", "-map", "Town.vxt", "-army", "a", "-army", "b", "-army", "c"},
    };
    for (std::size_t i = 0; i < commandLines.size(); ++i)
        writeSeed("fuzzSwitches", "line" + std::to_string(i), argumentList(commandLines[i]));

    // The battle files are looked up below the working directory.
    fs::current_path(run);
    if (!writeBattleSeeds()) {
        std::fprintf(stderr, "vxm_fuzz_seeds: the sample battle could not be set up\n");
        return 1;
    }
    // The edit-list target starts from its built-in stream: an empty input.
    writeSeed("fuzzEmailGame", "empty", {});
    return 0;
}
