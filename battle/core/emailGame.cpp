#include "emailGame.h"

#include <allegro.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include "battle/core/outcome.h"
#include "battle/state/battleState.h"
#include "log.h"

namespace vxm {

namespace {

enum BlockId : int32_t {
    UnitsBlock = 1,
    LastPlayerBlock = 2,
    GridBlock = 3,
    HotkeysBlock = 4,
    RoundBlock = 5,
    CurrentPlayerBlock = 6,
    MapWidthBlock = 7,
    MapHeightBlock = 8,
    GameDirBlock = 9,
    FirstArmyNameBlock = 100,
};

constexpr int32_t unitsBlockSize = unitTableSize * unitRecordSize;          // 253952
constexpr int32_t gridBlockSize = gridSize * gridSize * cellRecordSize;      // 1310720
constexpr int32_t hotkeysBlockSize = hotkeyCount * playerCount * 4;          // 320

// Generous bound on an unpacked stream: the fixed blocks plus every name and
// the game directory at full length, and room for extra blocks (turn records
// hold whole battles). Anything larger is not ours.
constexpr std::size_t maxBattleLength = 4 + (8 + unitsBlockSize) + (8 + gridBlockSize) + (8 + hotkeysBlockSize) +
                                        6 * (8 + 4) + 9 * (8 + 256) + 4096;
constexpr std::size_t maxExtraLength = std::size_t(64) << 20;
constexpr std::size_t maxStreamLength = maxBattleLength + maxExtraLength;
constexpr std::size_t loggedBlocks = 256;

// What the battle's file brought beyond the battle, and who adds blocks to
// the next one.
struct FileLayer : LayerState<FileLayer> {
    std::vector<ExtraBlockSource> extraSources;
    std::vector<ExtraBlock> extrasLoaded;
};
FileLayer& files() { return battle().layers.get<FileLayer>(LayerSlot::Files); }

// Kept in the order the entries were added, so that adding is cheap however
// many blocks a file holds: the front of the list is the back of the vector.
// Only ever between reading a stream and staging it: one a thread.
thread_local std::vector<SavedBlock> blockList;

// --- records, field by field -------------------------------------------------

// The stream is a million and a half bytes, most of it cells; these inline
// to single loads and stores where binaryIo's calls would cost a call each.
inline int32_t le32(const uint8_t* at)
{
    return static_cast<int32_t>(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}
inline float leFloat(const uint8_t* at) { return std::bit_cast<float>(le32(at)); }
inline void putLe32(uint8_t* at, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    at[0] = uint8_t(u);
    at[1] = uint8_t(u >> 8);
    at[2] = uint8_t(u >> 16);
    at[3] = uint8_t(u >> 24);
}
inline void putLeFloat(uint8_t* at, float v) { putLe32(at, std::bit_cast<int32_t>(v)); }

void putFlag(uint8_t* at, bool v) { *at = v ? 1 : 0; }

void encodeFaces(uint8_t* at, const FaceArmour (&faces)[6])
{
    for (int i = 0; i < 6; ++i) {
        putLeFloat(at + 8 * i, faces[i].sdc);
        putLeFloat(at + 8 * i + 4, faces[i].ac);
    }
}

void decodeFaces(const uint8_t* at, FaceArmour (&faces)[6])
{
    for (int i = 0; i < 6; ++i)
        faces[i] = {leFloat(at + 8 * i), leFloat(at + 8 * i + 4)};
}

void encodeUnit(const Unit& u, uint8_t* r)
{
    std::memset(r, 0, unitRecordSize);
    putLe32(r + 0, u.hullType);
    putLe32(r + 4, u.turretType);
    putLe32(r + 8, u.x);
    putLe32(r + 12, u.y);
    putLe32(r + 16, u.heading);
    putLeFloat(r + 20, u.turretAngle);
    encodeFaces(r + 24, u.hullArmour);
    putLeFloat(r + 72, u.hullSdc);
    encodeFaces(r + 76, u.turretArmour);
    putLeFloat(r + 124, u.turretSdc);
    putFlag(r + 128, u.destroyed);
    putLeFloat(r + 132, u.stepProgress);
    putLeFloat(r + 136, u.moveUsed);
    putFlag(r + 140, u.moving);
    putFlag(r + 141, u.placed);
    putFlag(r + 142, u.present);
    putFlag(r + 143, u.visible);
    putFlag(r + 144, u.identified);
    putLeFloat(r + 148, u.fuel);
    putLe32(r + 152, u.ammo[0]);
    putLe32(r + 156, u.ammo[1]);
    putLe32(r + 160, u.ammoMax[0]);
    putLe32(r + 164, u.ammoMax[1]);
    putLe32(r + 168, u.shellType[0]);
    putLe32(r + 172, u.shellType[1]);
    putLe32(r + 176, u.shellSlot);
    std::memcpy(r + 180, u.name, sizeof u.name);
    r[180 + 63] = 0;
    putFlag(r + 244, u.hasActed);
}

void decodeUnit(const uint8_t* r, Unit& u)
{
    u.hullType = le32(r + 0);
    u.turretType = le32(r + 4);
    u.x = le32(r + 8);
    u.y = le32(r + 12);
    u.heading = le32(r + 16);
    u.turretAngle = leFloat(r + 20);
    decodeFaces(r + 24, u.hullArmour);
    u.hullSdc = leFloat(r + 72);
    decodeFaces(r + 76, u.turretArmour);
    u.turretSdc = leFloat(r + 124);
    u.destroyed = r[128] != 0;
    u.stepProgress = leFloat(r + 132);
    u.moveUsed = leFloat(r + 136);
    u.moving = r[140] != 0;
    u.placed = r[141] != 0;
    u.present = r[142] != 0;
    u.visible = r[143] != 0;
    u.identified = r[144] != 0;
    u.fuel = leFloat(r + 148);
    u.ammo[0] = le32(r + 152);
    u.ammo[1] = le32(r + 156);
    u.ammoMax[0] = le32(r + 160);
    u.ammoMax[1] = le32(r + 164);
    u.shellType[0] = le32(r + 168);
    u.shellType[1] = le32(r + 172);
    u.shellSlot = le32(r + 176);
    std::memcpy(u.name, r + 180, sizeof u.name);
    u.name[63] = '\0';
    u.hasActed = r[244] != 0;
}

void encodeCell(const MapCell& c, uint8_t* r)
{
    std::memset(r, 0, cellRecordSize);
    putLe32(r + 0, c.terrain);
    putLe32(r + 4, c.unitSlot);
    putLe32(r + 8, c.unitPlayer);
    putFlag(r + 12, c.smoke);
    putLe32(r + 16, c.smokeUntil);
}

void decodeCell(const uint8_t* r, MapCell& c)
{
    c.terrain = le32(r + 0);
    c.unitSlot = le32(r + 4);
    c.unitPlayer = le32(r + 8);
    c.smoke = r[12] != 0;
    c.smokeUntil = le32(r + 16);
}

// A name block holds a terminated text of at most maxLength characters.
bool readName(const SavedBlock& b, std::size_t maxLength, std::string& out)
{
    const char* p = reinterpret_cast<const char*>(b.data);
    std::size_t n = strnlen(p, static_cast<std::size_t>(b.size));
    if (n == static_cast<std::size_t>(b.size) || n > maxLength)
        return false;
    out.assign(p, n);
    return true;
}

// Everything a loaded battle consists of, staged until all checks passed.
// Only what the battle uses is staged: the units present and the cells of
// the map. An absent unit is nothing but its flag, and a cell beyond the map
// is never read or drawn, so both load as their empty form whatever the file
// holds there and are written in that form; a stream thus decodes in time
// with the battle it holds, not with the whole table and grid.
struct StagedBattle {
    std::array<Unit, unitTableSize> units; // only `present` is set for an absent one
    std::array<MapCell, gridSize * gridSize> cells; // [x * gridSize + y], inside the map only
    int32_t hotkeys[hotkeyCount][playerCount];
    int32_t lastPlayer, roundNumber, currentPlayer, mapWidth, mapHeight;
    std::string gameDir;
    std::string armyNames[playerCount];
};

// Decoding runs for every turn check and replay step: the staging area is
// kept, not allocated and cleared each time, one a thread.
StagedBattle& stagingArea()
{
    thread_local const std::unique_ptr<StagedBattle> staged = std::make_unique<StagedBattle>();
    return *staged;
}

// A cell with no unit, smoke or terrain of its own: what lies beyond the map.
constexpr MapCell emptyCell{0, -1, -1, false, 0};

// Play never makes a float of a unit infinite or NaN, nor fuel and movement
// figures anywhere near this: hulls carry a few hundred litres and move a few
// cells. Resupply and the path window turn those two into integers, which a
// wild value would overflow.
constexpr float playableFigure = 100000.0f;

std::string checkUnitFloats(const Unit& u)
{
    const std::pair<const char*, float> figures[] = {
        {"fuel", u.fuel},           {"moveUsed", u.moveUsed},   {"stepProgress", u.stepProgress},
        {"turretAngle", u.turretAngle}, {"hullSdc", u.hullSdc}, {"turretSdc", u.turretSdc},
    };
    auto show = [](float v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
        return std::string(text);
    };
    for (auto [name, v] : figures)
        if (!std::isfinite(v))
            return std::string(" holds ") + name + " " + show(v);
    for (const FaceArmour* faces : {u.hullArmour, u.turretArmour})
        for (int i = 0; i < 6; ++i)
            if (!std::isfinite(faces[i].sdc) || !std::isfinite(faces[i].ac))
                return " holds armour " + show(faces[i].sdc) + " / " + show(faces[i].ac);
    for (auto [name, v] : {figures[0], figures[1]})
        if (std::fabs(v) > playableFigure)
            return std::string(" holds ") + name + " " + show(v) + ", beyond anything play makes";
    return {};
}

std::string checkUnits(const StagedBattle& s)
{
    for (int e = 0; e < unitTableSize; ++e) {
        const Unit& u = s.units[e];
        if (!u.present)
            continue;
        std::string which = "unit of player " + std::to_string(e % playerCount) + " in slot " + std::to_string(e / playerCount);
        if (!validHull(u.hullType))
            return which + " names hull " + std::to_string(u.hullType) + ", the catalogue has 9";
        if (!validTurret(u.turretType))
            return which + " names turret " + std::to_string(u.turretType) + ", the catalogue has 7";
        for (int32_t shell : u.shellType)
            if (!validShellOrNone(shell))
                return which + " names shell " + std::to_string(shell) + ", the catalogue has 6";
        if (u.shellSlot != 0 && u.shellSlot != 1)
            return which + " uses shell slot " + std::to_string(u.shellSlot);
        if (std::string fault = checkUnitFloats(u); !fault.empty())
            return which + fault;
        if (u.placed && (u.x < 0 || u.y < 0 || u.x >= s.mapWidth || u.y >= s.mapHeight))
            return which + " stands at " + std::to_string(u.x) + ", " + std::to_string(u.y) + ", off the map";
    }
    return {};
}

std::string checkCells(const StagedBattle& s)
{
    for (int x = 0; x < s.mapWidth; ++x)
        for (int y = 0; y < s.mapHeight; ++y) {
            const MapCell& c = s.cells[std::size_t(x) * gridSize + y];
            if (c.unitSlot == -1)
                continue;
            std::string where = "cell " + std::to_string(x) + ", " + std::to_string(y);
            if (c.unitSlot < 0 || c.unitSlot >= slotsPerPlayer || c.unitPlayer < 0 || c.unitPlayer >= playerCount)
                return where + " names slot " + std::to_string(c.unitSlot) + " of player " + std::to_string(c.unitPlayer);
            const Unit& u = s.units[std::size_t(c.unitSlot) * playerCount + c.unitPlayer];
            if (!u.present || !u.placed || u.x != x || u.y != y)
                return where + " names a unit that does not stand there";
        }
    return {};
}

std::string stageBattle(StagedBattle& s)
{
    struct Fixed {
        int32_t id;
        int32_t size;
    };
    static constexpr Fixed fixedBlocks[] = {
        {UnitsBlock, unitsBlockSize}, {LastPlayerBlock, 4}, {GridBlock, gridBlockSize}, {HotkeysBlock, hotkeysBlockSize},
        {RoundBlock, 4},              {CurrentPlayerBlock, 4}, {MapWidthBlock, 4},   {MapHeightBlock, 4},
    };
    for (const Fixed& f : fixedBlocks) {
        SavedBlock b = findBlock(f.id);
        if (b.size == -1)
            return "block " + std::to_string(f.id) + " is missing";
        if (b.size != f.size)
            return "block " + std::to_string(f.id) + " holds " + std::to_string(b.size) + " bytes instead of " +
                   std::to_string(f.size);
    }
    for (int32_t id = GameDirBlock; id <= FirstArmyNameBlock + 7; id = id == GameDirBlock ? FirstArmyNameBlock : id + 1) {
        SavedBlock b = findBlock(id);
        if (b.size == -1)
            return "block " + std::to_string(id) + " is missing";
        std::string& to = id == GameDirBlock ? s.gameDir : s.armyNames[id - FirstArmyNameBlock];
        if (!readName(b, id == GameDirBlock ? Text::capacity : 63, to))
            return "block " + std::to_string(id) + " holds an unterminated or too long name";
    }

    s.lastPlayer = le32(findBlock(LastPlayerBlock).data);
    s.roundNumber = le32(findBlock(RoundBlock).data);
    s.currentPlayer = le32(findBlock(CurrentPlayerBlock).data);
    s.mapWidth = le32(findBlock(MapWidthBlock).data);
    s.mapHeight = le32(findBlock(MapHeightBlock).data);
    if (s.lastPlayer < 0 || s.lastPlayer >= playerCount)
        return "the last player is " + std::to_string(s.lastPlayer);
    if (s.currentPlayer < 0 || s.currentPlayer > s.lastPlayer)
        return "the current player is " + std::to_string(s.currentPlayer) + " of 0.." + std::to_string(s.lastPlayer);
    if (s.mapWidth < 1 || s.mapWidth > gridSize || s.mapHeight < 1 || s.mapHeight > gridSize)
        return "the map size " + std::to_string(s.mapWidth) + " x " + std::to_string(s.mapHeight) + " is outside 1..256";

    constexpr int presentAt = 142;
    const uint8_t* unitBytes = findBlock(UnitsBlock).data;
    for (int e = 0; e < unitTableSize; ++e) {
        const uint8_t* record = unitBytes + std::size_t(e) * unitRecordSize;
        s.units[e].present = record[presentAt] != 0;
        if (s.units[e].present)
            decodeUnit(record, s.units[e]);
    }
    const uint8_t* cellBytes = findBlock(GridBlock).data;
    for (int x = 0; x < s.mapWidth; ++x)
        for (int y = 0; y < s.mapHeight; ++y) {
            const std::size_t i = std::size_t(x) * gridSize + y;
            decodeCell(cellBytes + i * cellRecordSize, s.cells[i]);
        }
    const uint8_t* hotkeyBytes = findBlock(HotkeysBlock).data;
    for (int d = 0; d < hotkeyCount; ++d)
        for (int p = 0; p < playerCount; ++p)
            s.hotkeys[d][p] = le32(hotkeyBytes + 4 * (d * playerCount + p));

    if (std::string fault = checkUnits(s); !fault.empty())
        return fault;
    return checkCells(s);
}

// Whole columns at a time: a loop over every cell would cost more than the
// rest of the decoding together.
void applyBattle(const StagedBattle& s)
{
    static const std::array<MapCell, gridSize> emptyColumn = [] {
        std::array<MapCell, gridSize> column;
        column.fill(emptyCell);
        return column;
    }();
    std::memset(static_cast<void*>(battle().units), 0, sizeof battle().units); // an absent unit is all zero
    for (int e = 0; e < unitTableSize; ++e)
        if (s.units[e].present)
            battle().units[e] = s.units[e];
    for (int x = 0; x < gridSize; ++x) {
        const int inside = x < s.mapWidth ? s.mapHeight : 0;
        const MapCell* staged = &s.cells[std::size_t(x) * gridSize];
        std::copy(staged, staged + inside, battle().grid[x]);
        std::copy(emptyColumn.begin() + inside, emptyColumn.end(), battle().grid[x] + inside);
    }
    std::memcpy(battle().hotkeys, s.hotkeys, sizeof battle().hotkeys);
    battle().lastPlayer = s.lastPlayer;
    battle().roundNumber = s.roundNumber;
    battle().currentPlayer = s.currentPlayer;
    battle().mapWidth = s.mapWidth;
    battle().mapHeight = s.mapHeight;
    battle().gameDir = s.gameDir;
    for (int p = 0; p < playerCount; ++p)
        battle().armyNames[p] = s.armyNames[p];
}

// Reads the whole unpacked content of a packfile, refusing anything larger
// than a battle can be.
bool readPacked(const std::string& path, Bytes& out, std::string& error)
{
    PACKFILE* f = pack_fopen(path.c_str(), "rp");
    if (!f) {
        error = "it is not a packed file or cannot be read";
        return false;
    }
    out.clear();
    uint8_t chunk[65536];
    long n;
    while ((n = pack_fread(chunk, sizeof chunk, f)) > 0) {
        out.insert(out.end(), chunk, chunk + n);
        if (out.size() > maxStreamLength) {
            pack_fclose(f);
            error = "it is larger than any battle";
            return false;
        }
    }
    bool failed = pack_ferror(f);
    pack_fclose(f);
    if (failed) {
        error = "its packed content is damaged";
        return false;
    }
    return true;
}

// A rename can reach the disk before the data it names; a power cut in
// between would leave an empty file where the old one was.
bool syncToDisk(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

// --- the saved-block list ------------------------------------------------------

void clearBlocks() { blockList.clear(); }

void addBlock(const uint8_t* data, int32_t size, int32_t identifier)
{
    blockList.push_back(SavedBlock{data, size, identifier});
}

SavedBlock findBlock(int32_t identifier)
{
    for (auto b = blockList.rbegin(); b != blockList.rend(); ++b)
        if (b->identifier == identifier)
            return *b;
    return SavedBlock{nullptr, -1, identifier};
}

bool readBlocks(const Bytes& stream) { return readBlocks(stream.data(), stream.size()); }

bool readBlocks(const uint8_t* stream, std::size_t length)
{
    std::size_t at = 4;
    while (at < length) {
        if (length - at < 8)
            return false;
        int32_t size = le32(stream + at);
        int32_t identifier = le32(stream + at + 4);
        if (size < 0 || std::size_t(size) > length - at - 8)
            return false;
        addBlock(stream + at + 8, size, identifier);
        // A file of ours has a score of blocks; one made to hold millions
        // must not fill the log as well.
        if (blockList.size() <= loggedBlocks)
            logWrite(std::to_string(identifier) + "...");
        at += 8 + std::size_t(size);
    }
    return true;
}

// --- the battle as a stream ------------------------------------------------------

namespace {

// Appends blocks to a stream sized for them beforehand.
class BlockWriter {
public:
    explicit BlockWriter(Bytes& stream) : stream_(stream) {}
    uint8_t* block(int32_t identifier, int32_t size)
    {
        putLe32(&stream_[at_], size);
        putLe32(&stream_[at_ + 4], identifier);
        uint8_t* data = &stream_[at_ + 8];
        at_ += 8 + std::size_t(size);
        return data;
    }
    void text(int32_t identifier, const Text& t)
    {
        std::memcpy(block(identifier, int32_t(t.size() + 1)), t.c_str(), t.size() + 1);
    }

private:
    Bytes& stream_;
    std::size_t at_ = 4;
};

// Absent units are all zero bytes, which the stream already holds.
void encodeUnits(uint8_t* out)
{
    for (int e = 0; e < unitTableSize; ++e)
        if (battle().units[e].present)
            encodeUnit(battle().units[e], out + std::size_t(e) * unitRecordSize);
}

void encodeGrid(uint8_t* out)
{
    static const std::array<uint8_t, gridSize * cellRecordSize> emptyColumn = [] {
        std::array<uint8_t, gridSize * cellRecordSize> column{};
        for (int y = 0; y < gridSize; ++y)
            encodeCell(emptyCell, &column[std::size_t(y) * cellRecordSize]);
        return column;
    }();
    const int width = std::clamp(battle().mapWidth, 0, gridSize), height = std::clamp(battle().mapHeight, 0, gridSize);
    for (int x = 0; x < gridSize; ++x) {
        uint8_t* column = out + std::size_t(x) * gridSize * cellRecordSize;
        const int inside = x < width ? height : 0;
        for (int y = 0; y < inside; ++y)
            encodeCell(battle().grid[x][y], column + std::size_t(y) * cellRecordSize);
        std::memcpy(column + std::size_t(inside) * cellRecordSize, emptyColumn.data(),
                    std::size_t(gridSize - inside) * cellRecordSize);
    }
}

} // namespace

Bytes encodeBattle()
{
    Bytes stream;
    encodeBattle(stream);
    return stream;
}

void encodeBattle(Bytes& stream)
{
    const Text dir = battle().gameDir;
    std::array<Text, playerCount> names;
    for (int p = 0; p < playerCount; ++p)
        names[p] = Text(std::string_view(battle().armyNames[p]).substr(0, 63));
    std::size_t total = 4 + (8 + unitsBlockSize) + (8 + gridBlockSize) + (8 + hotkeysBlockSize) + 5 * (8 + 4) +
                        (8 + dir.size() + 1);
    for (const Text& name : names)
        total += 8 + name.size() + 1;

    // The stream lists 1..9 and then the army names from 107 down, as the
    // saved-block list of the first writers left them.
    stream.assign(total, 0);
    putLe32(stream.data(), static_cast<int32_t>(total));
    BlockWriter out(stream);
    encodeUnits(out.block(UnitsBlock, unitsBlockSize));
    putLe32(out.block(LastPlayerBlock, 4), battle().lastPlayer);
    encodeGrid(out.block(GridBlock, gridBlockSize));
    uint8_t* hotkeyBytes = out.block(HotkeysBlock, hotkeysBlockSize);
    for (int d = 0; d < hotkeyCount; ++d)
        for (int p = 0; p < playerCount; ++p)
            putLe32(hotkeyBytes + 4 * (d * playerCount + p), battle().hotkeys[d][p]);
    putLe32(out.block(RoundBlock, 4), battle().roundNumber);
    putLe32(out.block(CurrentPlayerBlock, 4), battle().currentPlayer);
    putLe32(out.block(MapWidthBlock, 4), battle().mapWidth);
    putLe32(out.block(MapHeightBlock, 4), battle().mapHeight);
    out.text(GameDirBlock, dir);
    for (int p = playerCount - 1; p >= 0; --p)
        out.text(FirstArmyNameBlock + p, names[p]);
}

bool decodeBattle(const Bytes& stream, const std::string& fileName, std::string& error)
{
    return decodeBattle(stream.data(), stream.size(), fileName, error);
}

bool decodeBattle(const uint8_t* stream, std::size_t length, const std::string& fileName, std::string& error)
{
    files().extrasLoaded.clear();
    const std::string what = "e-mail game file " + fileName + ": ";
    if (length < 4) {
        error = what + "it is too short to hold its length";
        return false;
    }
    int64_t totalLength = le32(stream);
    if (totalLength != int64_t(length)) {
        error = what + "it says it is " + std::to_string(totalLength) + " bytes long but holds " +
                std::to_string(length);
        return false;
    }
    clearBlocks();
    if (!readBlocks(stream, length)) {
        clearBlocks();
        error = what + "a block reaches past the end of the file";
        return false;
    }
    StagedBattle& staged = stagingArea();
    std::string fault = stageBattle(staged);
    std::vector<ExtraBlock> extras;
    if (fault.empty())
        for (const SavedBlock& b : blockList) // in stream order
            if (!isBattleBlock(b.identifier))
                extras.push_back(ExtraBlock{b.identifier, Bytes(b.data, b.data + b.size)});
    clearBlocks();
    if (!fault.empty()) {
        error = what + fault;
        return false;
    }
    applyBattle(staged);
    files().extrasLoaded = std::move(extras);
    restoreTallies(files().extrasLoaded);
    return true;
}

bool isBattleBlock(int32_t identifier)
{
    return (identifier >= UnitsBlock && identifier <= GameDirBlock) ||
           (identifier >= FirstArmyNameBlock && identifier < FirstArmyNameBlock + playerCount);
}

void addExtraBlockSource(ExtraBlockSource source) { files().extraSources.push_back(std::move(source)); }

void clearExtraBlockSources() { files().extraSources.clear(); }

std::vector<ExtraBlock> collectExtraBlocks()
{
    std::vector<ExtraBlock> extras;
    for (const ExtraBlockSource& source : files().extraSources)
        source(extras);
    // Part of every battle once a shot has flown, whoever set the battle up.
    if (!talliesEmpty())
        extras.push_back(encodeTalliesBlock());
    return extras;
}

const std::vector<ExtraBlock>& loadedExtraBlocks() { return files().extrasLoaded; }

Bytes encodeGameFile(const std::vector<ExtraBlock>& extras) { return withExtraBlocks(encodeBattle(), extras); }

Bytes withExtraBlocks(Bytes stream, const std::vector<ExtraBlock>& extras)
{
    for (const ExtraBlock& b : extras) {
        Bytes head(8);
        putLe32(head.data(), static_cast<int32_t>(b.data.size()));
        putLe32(head.data() + 4, b.identifier);
        stream.insert(stream.end(), head.begin(), head.end());
        stream.insert(stream.end(), b.data.begin(), b.data.end());
    }
    putLe32(stream.data(), static_cast<int32_t>(stream.size()));
    return stream;
}

bool saveEmailGame(const std::string& path, std::string& error)
{
    return saveGameFile(path, collectExtraBlocks(), error);
}

bool saveGameFile(const std::string& path, const std::vector<ExtraBlock>& extras, std::string& error)
{
    return writeGameStream(path, encodeGameFile(extras), error);
}

bool writeGameStream(const std::string& path, const Bytes& stream, std::string& error)
{
    std::string temp = path + ".tmp";
    PACKFILE* f = pack_fopen(temp.c_str(), "wp");
    if (!f) {
        error = "e-mail game file " + path + ": " + std::strerror(errno ? errno : EIO);
        return false;
    }
    bool ok = pack_fwrite(stream.data(), long(stream.size()), f) == long(stream.size());
    ok = pack_fclose(f) == 0 && ok && syncToDisk(temp);
    std::error_code ec;
    if (ok)
        std::filesystem::rename(temp, path, ec);
    if (!ok || ec) {
        std::remove(temp.c_str());
        error = "e-mail game file " + path + ": " + (ec ? ec.message() : std::string("the file could not be written"));
        return false;
    }
    return true;
}

EmailLoad loadEmailGame(const std::string& path, std::string& error)
{
    if (!exists(path.c_str()))
        return EmailLoad::NoFile;
    Bytes stream;
    if (!readPacked(path, stream, error)) {
        error = "e-mail game file " + path + ": " + error;
        return EmailLoad::Damaged;
    }
    return decodeBattle(stream, path, error) ? EmailLoad::Loaded : EmailLoad::Damaged;
}

} // namespace vxm
