#include "computer.h"

#include "battle/core/emailGame.h"
#include "battle/core/switches.h"
#include "knowledge.h"

namespace vxm::computer {

namespace {

constexpr int32_t playersVersion = 1;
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

} // namespace

void attachToGameFile()
{
    addExtraBlockSource([](std::vector<ExtraBlock>& blocks) {
        if (computerPlayers == 0)
            return; // a game without computers stays as the design writes it
        ByteWriter players;
        players.int32(playersVersion);
        players.int32(static_cast<int32_t>(computerPlayers & allPlayers));
        blocks.push_back({ComputerPlayersBlock, players.data()});
        blocks.push_back({ComputerMemoryBlock, encodeMemory(computerPlayers)});
    });
}

void restoreFromGameFile(std::string& warning)
{
    warning.clear();
    for (const ExtraBlock& block : loadedExtraBlocks()) {
        if (block.identifier == ComputerPlayersBlock) {
            uint32_t mask = 0;
            if (readPlayers(block.data, mask))
                computerPlayers |= mask; // the command line may name more
            else
                warning += "The game file's block of computer players is damaged and was left out.\n";
        } else if (block.identifier == ComputerMemoryBlock) {
            if (!decodeMemory(block.data))
                warning += "The game file's block of what the computer saw is damaged and was left out.\n";
        }
    }
}

} // namespace vxm::computer
