// Army files (.vxa): an army name and a list of unit types, each a hull, a
// turret, two shell slots with their rounds and a unit count. Shared by the
// battle program, the army editor and the launcher.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/data/binaryIo.h"

namespace vxm {

inline constexpr std::size_t maxNameLength = 63; // 64-byte buffers with the terminator
inline constexpr int maxArmyUnits = 127;          // slots 1..127 beside the Head Quarters
// The format sets no bound on the number of types (a type of no units takes
// no slot), so the read limit is a generous one: over ten thousand types with
// names at their longest, where no army ever comes near a hundred.
inline constexpr std::size_t maxArmyFileSize = std::size_t(1) << 20;

struct ArmyUnitType {
    std::string name;
    int32_t hull = -1;
    int32_t turret = -1;
    int32_t shell1 = -1;
    int32_t shell2 = -1;
    int32_t ammo1 = 0;
    int32_t ammo2 = 0;
    int32_t unitCount = 0;
    bool operator==(const ArmyUnitType&) const = default;
};

struct ArmyFile {
    std::string name;
    std::vector<ArmyUnitType> types;
    bool operator==(const ArmyFile&) const = default;
};

// Structure only: lengths, counts and that every field is there. Names keep
// their full length; callers decide whether a long name is cut or refused.
bool decodeArmy(const Bytes& bytes, const std::string& fileName, ArmyFile& out, std::string& error);
Bytes encodeArmy(const ArmyFile& army);

bool readArmyFile(const std::string& path, ArmyFile& out, std::string& error);
bool writeArmyFile(const std::string& path, const ArmyFile& army, std::string& error);


// Catalogue indexes of every type that has units: hull in range, turret in
// range (or -1 on a hull that takes no turret), shells in range or -1. A type
// of no units takes no slot in the battle, so what it names does not matter.
// Empty when all is well, else one sentence naming the file and the field.
std::string checkArmyIndexes(const ArmyFile& army, const std::string& fileName);

int totalUnits(const ArmyFile& army);

// The one rule that decides whether the battle fields an army: its indexes
// pass checkArmyIndexes and its units fit the slots beside the Head
// Quarters. The battle refuses by it, and the launcher and the army editor
// ask it first, so that a player learns why before a game is started.
// Empty when the battle fields the army, else one sentence naming the file.
std::string fieldingFault(const ArmyFile& army, const std::string& fileName);

} // namespace vxm
