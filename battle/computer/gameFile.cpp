#include "computer.h"

#include <array>
#include <utility>

#include "battle/core/emailGame.h"
#include "knowledge.h"

namespace vxm::computer {

namespace {

constexpr int32_t playersVersion = 1;
constexpr int32_t levelsVersion = 1;
// Older builds skip the levels block and play Normal, as they always did.
constexpr uint32_t allPlayers = (1u << playerCount) - 1;

bool readPlayers(const Bytes& data, uint32_t& mask)
{
    ByteReader r(data);
    int32_t version = 0, bits = 0;
    if (!r.readInt32(version) || version != playersVersion || !r.readInt32(bits) || r.remaining() != 0)
        return false;
    if ((static_cast<uint32_t>(bits) & ~allPlayers) != 0)
        return false;
    mask = static_cast<uint32_t>(bits);
    return true;
}

Bytes encodeLevels(uint32_t mask)
{
    ByteWriter w;
    w.int32(levelsVersion);
    for (int p = 0; p < playerCount; ++p)
        if (mask & (1u << p)) {
            w.int32(p);
            w.int32(levelOf(p));
        }
    return w.data();
}

// Pairs of player and level; all checked before any is taken.
bool readLevels(const Bytes& data, std::array<int32_t, playerCount>& levels)
{
    ByteReader r(data);
    int32_t version = 0;
    if (!r.readInt32(version) || version != levelsVersion || r.remaining() > playerCount * 8)
        return false;
    levels.fill(-1);
    while (r.remaining() > 0) {
        int32_t p = 0, level = 0;
        if (!r.readInt32(p) || !r.readInt32(level) || p < 0 || p >= playerCount || levels[p] != -1 ||
            level < EasyLevel || level > HardLevel)
            return false;
        levels[p] = level;
    }
    return true;
}

} // namespace

void attachToGameFile()
{
    addExtraBlockSource([](std::vector<ExtraBlock>& blocks) {
        if (battle().computerPlayers == 0)
            return; // a game without computers stays as the design writes it
        ByteWriter players;
        players.int32(playersVersion);
        players.int32(static_cast<int32_t>(battle().computerPlayers & allPlayers));
        blocks.push_back({ComputerPlayersBlock, players.data()});
        blocks.push_back({ComputerMemoryBlock, encodeMemory(battle().computerPlayers)});
        blocks.push_back({ComputerLevelsBlock, encodeLevels(battle().computerPlayers)});
        blocks.push_back({ComputerClockBlock, encodeBattleClock(battle().computerPlayers)});
        // Written only while a search is under way; a file without it starts
        // the search afresh, as older builds always did.
        if (Bytes search = encodeSearch(battle().computerPlayers); !search.empty())
            blocks.push_back({ComputerSearchBlock, std::move(search)});
    });
}

void restoreFromGameFile(std::string& warning)
{
    warning.clear();
    // The clock dates sightings, so it is read once the memory is back,
    // wherever the file holds it.
    const Bytes* clock = nullptr;
    for (const ExtraBlock& block : loadedExtraBlocks()) {
        if (block.identifier == ComputerClockBlock) {
            clock = &block.data;
            continue;
        }
        if (block.identifier == ComputerPlayersBlock) {
            uint32_t mask = 0;
            if (readPlayers(block.data, mask))
                battle().computerPlayers |= mask; // the command line may name more
            else
                warning += "The game file's block of computer players is damaged and was left out.\n";
        } else if (block.identifier == ComputerLevelsBlock) {
            std::array<int32_t, playerCount> levels{};
            if (!readLevels(block.data, levels)) {
                warning += "The game file's block of the computer's levels is damaged and was left out.\n";
                continue;
            }
            // A level the command line chose is kept; the others come back.
            for (int p = 0; p < playerCount; ++p)
                if (levels[p] >= 0 && levelOf(p) == NormalLevel)
                    setLevel(p, static_cast<ComputerLevel>(levels[p]));
        } else if (block.identifier == ComputerMemoryBlock) {
            if (!decodeMemory(block.data))
                warning += "The game file's block of what the computer saw is damaged and was left out.\n";
        } else if (block.identifier == ComputerSearchBlock) {
            if (!decodeSearch(block.data))
                warning += "The game file's block of where the computer has searched is damaged and was left out.\n";
        }
    }
    if (clock && !decodeBattleClock(*clock))
        warning += "The game file's block of the computer's battle clock is damaged and was left out.\n";
}

} // namespace vxm::computer
