#include "emailGame.h"

#include <allegro.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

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

std::vector<ExtraBlockSource> extraSources;
std::vector<ExtraBlock> extrasLoaded;

// Kept in the order the entries were added, so that adding is cheap however
// many blocks a file holds: the front of the list is the back of the vector.
std::vector<SavedBlock> blockList;

// --- records, field by field -------------------------------------------------

void putFlag(uint8_t* at, bool v) { *at = v ? 1 : 0; }

void encodeFaces(uint8_t* at, const FaceArmour (&faces)[6])
{
    for (int i = 0; i < 6; ++i) {
        putFloat(at + 8 * i, faces[i].sdc);
        putFloat(at + 8 * i + 4, faces[i].ac);
    }
}

void decodeFaces(const uint8_t* at, FaceArmour (&faces)[6])
{
    for (int i = 0; i < 6; ++i)
        faces[i] = {getFloat(at + 8 * i), getFloat(at + 8 * i + 4)};
}

void encodeUnit(const Unit& u, uint8_t* r)
{
    std::memset(r, 0, unitRecordSize);
    putInt32(r + 0, u.hullType);
    putInt32(r + 4, u.turretType);
    putInt32(r + 8, u.x);
    putInt32(r + 12, u.y);
    putInt32(r + 16, u.heading);
    putFloat(r + 20, u.turretAngle);
    encodeFaces(r + 24, u.hullArmour);
    putFloat(r + 72, u.hullSdc);
    encodeFaces(r + 76, u.turretArmour);
    putFloat(r + 124, u.turretSdc);
    putFlag(r + 128, u.destroyed);
    putFloat(r + 132, u.stepProgress);
    putFloat(r + 136, u.moveUsed);
    putFlag(r + 140, u.moving);
    putFlag(r + 141, u.placed);
    putFlag(r + 142, u.present);
    putFlag(r + 143, u.visible);
    putFlag(r + 144, u.identified);
    putFloat(r + 148, u.fuel);
    putInt32(r + 152, u.ammo[0]);
    putInt32(r + 156, u.ammo[1]);
    putInt32(r + 160, u.ammoMax[0]);
    putInt32(r + 164, u.ammoMax[1]);
    putInt32(r + 168, u.shellType[0]);
    putInt32(r + 172, u.shellType[1]);
    putInt32(r + 176, u.shellSlot);
    std::memcpy(r + 180, u.name, sizeof u.name);
    r[180 + 63] = 0;
    putFlag(r + 244, u.hasActed);
}

void decodeUnit(const uint8_t* r, Unit& u)
{
    u.hullType = getInt32(r + 0);
    u.turretType = getInt32(r + 4);
    u.x = getInt32(r + 8);
    u.y = getInt32(r + 12);
    u.heading = getInt32(r + 16);
    u.turretAngle = getFloat(r + 20);
    decodeFaces(r + 24, u.hullArmour);
    u.hullSdc = getFloat(r + 72);
    decodeFaces(r + 76, u.turretArmour);
    u.turretSdc = getFloat(r + 124);
    u.destroyed = r[128] != 0;
    u.stepProgress = getFloat(r + 132);
    u.moveUsed = getFloat(r + 136);
    u.moving = r[140] != 0;
    u.placed = r[141] != 0;
    u.present = r[142] != 0;
    u.visible = r[143] != 0;
    u.identified = r[144] != 0;
    u.fuel = getFloat(r + 148);
    u.ammo[0] = getInt32(r + 152);
    u.ammo[1] = getInt32(r + 156);
    u.ammoMax[0] = getInt32(r + 160);
    u.ammoMax[1] = getInt32(r + 164);
    u.shellType[0] = getInt32(r + 168);
    u.shellType[1] = getInt32(r + 172);
    u.shellSlot = getInt32(r + 176);
    std::memcpy(u.name, r + 180, sizeof u.name);
    u.name[63] = '\0';
    u.hasActed = r[244] != 0;
}

void encodeCell(const MapCell& c, uint8_t* r)
{
    std::memset(r, 0, cellRecordSize);
    putInt32(r + 0, c.terrain);
    putInt32(r + 4, c.unitSlot);
    putInt32(r + 8, c.unitPlayer);
    putFlag(r + 12, c.smoke);
    putInt32(r + 16, c.smokeUntil);
}

void decodeCell(const uint8_t* r, MapCell& c)
{
    c.terrain = getInt32(r + 0);
    c.unitSlot = getInt32(r + 4);
    c.unitPlayer = getInt32(r + 8);
    c.smoke = r[12] != 0;
    c.smokeUntil = getInt32(r + 16);
}

Bytes intBytes(int32_t v)
{
    Bytes b(4);
    putInt32(b.data(), v);
    return b;
}

Bytes textBytes(const Text& t)
{
    Bytes b(t.c_str(), t.c_str() + t.size() + 1);
    return b;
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
struct StagedBattle {
    std::array<Unit, unitTableSize> units;
    std::array<MapCell, gridSize * gridSize> cells;
    int32_t hotkeys[hotkeyCount][playerCount];
    int32_t lastPlayer, roundNumber, currentPlayer, mapWidth, mapHeight;
    std::string gameDir;
    std::string armyNames[playerCount];
};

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
    for (int x = 0; x < gridSize; ++x)
        for (int y = 0; y < gridSize; ++y) {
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

    s.lastPlayer = getInt32(findBlock(LastPlayerBlock).data);
    s.roundNumber = getInt32(findBlock(RoundBlock).data);
    s.currentPlayer = getInt32(findBlock(CurrentPlayerBlock).data);
    s.mapWidth = getInt32(findBlock(MapWidthBlock).data);
    s.mapHeight = getInt32(findBlock(MapHeightBlock).data);
    if (s.lastPlayer < 0 || s.lastPlayer >= playerCount)
        return "the last player is " + std::to_string(s.lastPlayer);
    if (s.currentPlayer < 0 || s.currentPlayer > s.lastPlayer)
        return "the current player is " + std::to_string(s.currentPlayer) + " of 0.." + std::to_string(s.lastPlayer);
    if (s.mapWidth < 1 || s.mapWidth > gridSize || s.mapHeight < 1 || s.mapHeight > gridSize)
        return "the map size " + std::to_string(s.mapWidth) + " x " + std::to_string(s.mapHeight) + " is outside 1..256";

    const uint8_t* unitBytes = findBlock(UnitsBlock).data;
    for (int e = 0; e < unitTableSize; ++e)
        decodeUnit(unitBytes + std::size_t(e) * unitRecordSize, s.units[e]);
    const uint8_t* cellBytes = findBlock(GridBlock).data;
    for (std::size_t i = 0; i < s.cells.size(); ++i)
        decodeCell(cellBytes + i * cellRecordSize, s.cells[i]);
    const uint8_t* hotkeyBytes = findBlock(HotkeysBlock).data;
    for (int d = 0; d < hotkeyCount; ++d)
        for (int p = 0; p < playerCount; ++p)
            s.hotkeys[d][p] = getInt32(hotkeyBytes + 4 * (d * playerCount + p));

    if (std::string fault = checkUnits(s); !fault.empty())
        return fault;
    return checkCells(s);
}

void applyBattle(const StagedBattle& s)
{
    std::copy(s.units.begin(), s.units.end(), units);
    for (int x = 0; x < gridSize; ++x)
        for (int y = 0; y < gridSize; ++y)
            grid[x][y] = s.cells[std::size_t(x) * gridSize + y];
    std::memcpy(hotkeys, s.hotkeys, sizeof hotkeys);
    lastPlayer = s.lastPlayer;
    roundNumber = s.roundNumber;
    currentPlayer = s.currentPlayer;
    mapWidth = s.mapWidth;
    mapHeight = s.mapHeight;
    gameDir = s.gameDir;
    for (int p = 0; p < playerCount; ++p)
        armyNames[p] = s.armyNames[p];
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

Bytes flattenBlocks()
{
    std::size_t total = 4;
    for (const SavedBlock& b : blockList)
        total += 8 + std::size_t(b.size);
    Bytes out(total);
    putInt32(out.data(), static_cast<int32_t>(total));
    std::size_t at = 4;
    for (auto entry = blockList.rbegin(); entry != blockList.rend(); ++entry) {
        const SavedBlock& b = *entry;
        putInt32(&out[at], b.size);
        putInt32(&out[at + 4], b.identifier);
        if (b.size > 0)
            std::memcpy(&out[at + 8], b.data, std::size_t(b.size));
        at += 8 + std::size_t(b.size);
    }
    return out;
}

bool readBlocks(const Bytes& stream)
{
    std::size_t at = 4;
    while (at < stream.size()) {
        if (stream.size() - at < 8)
            return false;
        int32_t size = getInt32(&stream[at]);
        int32_t identifier = getInt32(&stream[at + 4]);
        if (size < 0 || std::size_t(size) > stream.size() - at - 8)
            return false;
        addBlock(&stream[at + 8], size, identifier);
        // A file of ours has a score of blocks; one made to hold millions
        // must not fill the log as well.
        if (blockList.size() <= loggedBlocks)
            logWrite(std::to_string(identifier) + "...");
        at += 8 + std::size_t(size);
    }
    return true;
}

// --- the battle as a stream ------------------------------------------------------

Bytes encodeBattle()
{
    Bytes unitBytes(unitsBlockSize);
    for (int e = 0; e < unitTableSize; ++e)
        encodeUnit(units[e], &unitBytes[std::size_t(e) * unitRecordSize]);
    Bytes cellBytes(gridBlockSize);
    for (int x = 0; x < gridSize; ++x)
        for (int y = 0; y < gridSize; ++y)
            encodeCell(grid[x][y], &cellBytes[(std::size_t(x) * gridSize + y) * cellRecordSize]);
    Bytes hotkeyBytes(hotkeysBlockSize);
    for (int d = 0; d < hotkeyCount; ++d)
        for (int p = 0; p < playerCount; ++p)
            putInt32(&hotkeyBytes[4 * (d * playerCount + p)], hotkeys[d][p]);
    Bytes counters[] = {intBytes(lastPlayer), intBytes(roundNumber), intBytes(currentPlayer), intBytes(mapWidth),
                        intBytes(mapHeight)};
    Bytes dir = textBytes(gameDir);
    std::array<Bytes, playerCount> names;
    for (int p = 0; p < playerCount; ++p)
        names[p] = textBytes(Text(std::string_view(armyNames[p]).substr(0, 63)));

    // Added in this order, so that the stream lists 1..9 and then the army
    // names from 107 down.
    clearBlocks();
    for (int p = 0; p < playerCount; ++p)
        addBlock(names[p].data(), int32_t(names[p].size()), FirstArmyNameBlock + p);
    addBlock(dir.data(), int32_t(dir.size()), GameDirBlock);
    addBlock(counters[4].data(), 4, MapHeightBlock);
    addBlock(counters[3].data(), 4, MapWidthBlock);
    addBlock(counters[2].data(), 4, CurrentPlayerBlock);
    addBlock(counters[1].data(), 4, RoundBlock);
    addBlock(hotkeyBytes.data(), hotkeysBlockSize, HotkeysBlock);
    addBlock(cellBytes.data(), gridBlockSize, GridBlock);
    addBlock(counters[0].data(), 4, LastPlayerBlock);
    addBlock(unitBytes.data(), unitsBlockSize, UnitsBlock);
    Bytes stream = flattenBlocks();
    clearBlocks();
    return stream;
}

bool decodeBattle(const Bytes& stream, const std::string& fileName, std::string& error)
{
    extrasLoaded.clear();
    const std::string what = "e-mail game file " + fileName + ": ";
    if (stream.size() < 4) {
        error = what + "it is too short to hold its length";
        return false;
    }
    int64_t totalLength = getInt32(stream.data());
    if (totalLength != int64_t(stream.size())) {
        error = what + "it says it is " + std::to_string(totalLength) + " bytes long but holds " +
                std::to_string(stream.size());
        return false;
    }
    clearBlocks();
    if (!readBlocks(stream)) {
        clearBlocks();
        error = what + "a block reaches past the end of the file";
        return false;
    }
    auto staged = std::make_unique<StagedBattle>();
    std::string fault = stageBattle(*staged);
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
    applyBattle(*staged);
    extrasLoaded = std::move(extras);
    return true;
}

bool isBattleBlock(int32_t identifier)
{
    return (identifier >= UnitsBlock && identifier <= GameDirBlock) ||
           (identifier >= FirstArmyNameBlock && identifier < FirstArmyNameBlock + playerCount);
}

void addExtraBlockSource(ExtraBlockSource source) { extraSources.push_back(std::move(source)); }

void clearExtraBlockSources() { extraSources.clear(); }

std::vector<ExtraBlock> collectExtraBlocks()
{
    std::vector<ExtraBlock> extras;
    for (const ExtraBlockSource& source : extraSources)
        source(extras);
    return extras;
}

const std::vector<ExtraBlock>& loadedExtraBlocks() { return extrasLoaded; }

Bytes encodeGameFile(const std::vector<ExtraBlock>& extras) { return withExtraBlocks(encodeBattle(), extras); }

Bytes withExtraBlocks(Bytes stream, const std::vector<ExtraBlock>& extras)
{
    for (const ExtraBlock& b : extras) {
        Bytes head(8);
        putInt32(head.data(), static_cast<int32_t>(b.data.size()));
        putInt32(head.data() + 4, b.identifier);
        stream.insert(stream.end(), head.begin(), head.end());
        stream.insert(stream.end(), b.data.begin(), b.data.end());
    }
    putInt32(stream.data(), static_cast<int32_t>(stream.size()));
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
