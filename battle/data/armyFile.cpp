/*
 * Converts army files between bytes and ArmyFile, and judges whether the battle can field one.
 * decodeArmy reads the name, the type count and, for each type, a name and seven int32 fields in
 * the order encodeArmy writes them. readArmyFile and writeArmyFile wrap these in the size-capped
 * whole-file read and the write through a temporary file. checkArmyIndexes and totalUnits check a
 * decoded army against the catalogue and the slot limit, and fieldingFault applies both in that
 * order.
 */
#include "battle/data/armyFile.h"

#include "battle/data/catalogue.h"

namespace vxm {

namespace {

// The smallest possible type record: an empty name (length 4 + one zero byte)
// and seven int32 fields. Bounds typeCount before anything is allocated.
constexpr std::size_t minTypeRecord = 4 + 1 + 7 * 4;

// One-based, so types[0] is reported as "unit type 1".
std::string typeLabel(std::size_t i) { return "unit type " + std::to_string(i + 1); }

} // namespace

bool decodeArmy(const Bytes& bytes, const std::string& fileName, ArmyFile& out, std::string& error)
{
    const std::string what = "army file " + fileName + ": ";
    ByteReader in(bytes);
    // Decoding goes into a local and is moved into out only on success, so out is untouched by any
    // failure.
    ArmyFile army;
    if (!in.readString(army.name)) {
        error = what + "the army name is missing or cut short";
        return false;
    }
    int32_t typeCount;
    if (!in.readInt32(typeCount)) {
        error = what + "the number of unit types is missing";
        return false;
    }
    // With minTypeRecord 33 and 100 bytes left, at most 100 / 33 = 3 types can fit, so a count of
    // 4 is refused before resize allocates anything.
    if (typeCount < 0 || std::size_t(typeCount) > in.remaining() / minTypeRecord) {
        error = what + "it promises " + std::to_string(typeCount) + " unit types but is shorter than that";
        return false;
    }
    army.types.resize(std::size_t(typeCount));
    for (std::size_t i = 0; i < army.types.size(); ++i) {
        ArmyUnitType& t = army.types[i];
        if (!in.readString(t.name)) {
            error = what + typeLabel(i) + ": the name is missing or cut short";
            return false;
        }
        if (!in.readInt32(t.hull) || !in.readInt32(t.turret) || !in.readInt32(t.shell1) || !in.readInt32(t.shell2) ||
            !in.readInt32(t.ammo1) || !in.readInt32(t.ammo2) || !in.readInt32(t.unitCount)) {
            error = what + typeLabel(i) + ": the file ends inside the record";
            return false;
        }
        // Only negative counts are refused here; large counts and catalogue indexes are left to
        // fieldingFault.
        if (t.unitCount < 0) {
            error = what + typeLabel(i) + ": unit count " + std::to_string(t.unitCount) + " is negative";
            return false;
        }
    }
    out = std::move(army);
    return true;
}

Bytes encodeArmy(const ArmyFile& army)
{
    ByteWriter out;
    out.string(army.name);
    out.int32(static_cast<int32_t>(army.types.size()));
    for (const ArmyUnitType& t : army.types) {
        out.string(t.name);
        out.int32(t.hull);
        out.int32(t.turret);
        out.int32(t.shell1);
        out.int32(t.shell2);
        out.int32(t.ammo1);
        out.int32(t.ammo2);
        out.int32(t.unitCount);
    }
    return std::move(out.data());
}

bool readArmyFile(const std::string& path, ArmyFile& out, std::string& error)
{
    Bytes bytes;
    // The read's error starts with the path, so the result reads "army file <path>: ...".
    if (!readWholeFile(path, bytes, error, maxArmyFileSize)) {
        error = "army file " + error;
        return false;
    }
    // Messages name only the file part of the path.
    return decodeArmy(bytes, fileNamePart(path), out, error);
}

bool writeArmyFile(const std::string& path, const ArmyFile& army, std::string& error)
{
    return writeFileAtomically(path, encodeArmy(army), error);
}

std::string checkArmyIndexes(const ArmyFile& army, const std::string& fileName)
{
    const std::string what = "army file " + fileName + ": ";
    auto range = [](const char* table, int count) {
        return std::string(", the catalogue has ") + std::to_string(count) + " " + table;
    };
    for (std::size_t i = 0; i < army.types.size(); ++i) {
        const ArmyUnitType& t = army.types[i];
        if (t.unitCount == 0)
            continue;
        std::string label = what + typeLabel(i);
        if (!validHull(t.hull))
            return label + " names hull " + std::to_string(t.hull) + range("hulls", hullTypeCount);
        // hullTypes is indexed only after validHull has passed.
        bool takesNoTurret = hullTypes[t.hull].turretCapacity == -1;
        // Turret -1 is accepted only on a hull whose turretCapacity is -1; every other hull needs
        // a valid turret.
        if (!validTurret(t.turret) && !(takesNoTurret && t.turret == -1))
            return label + " names turret " + std::to_string(t.turret) + range("turrets", turretTypeCount);
        if (!validShellOrNone(t.shell1))
            return label + " names shell " + std::to_string(t.shell1) + range("shells", shellTypeCount);
        if (!validShellOrNone(t.shell2))
            return label + " names shell " + std::to_string(t.shell2) + range("shells", shellTypeCount);
    }
    return {};
}

int totalUnits(const ArmyFile& army)
{
    // Summed in long long so many int32 counts cannot overflow, then capped: two types of
    // 2,000,000,000 give 4,000,000,000, reported as 1,000,000.
    long long total = 0;
    for (const ArmyUnitType& t : army.types)
        total += t.unitCount;
    return total > 1'000'000 ? 1'000'000 : static_cast<int>(total);
}

std::string fieldingFault(const ArmyFile& army, const std::string& fileName)
{
    if (std::string fault = checkArmyIndexes(army, fileName); !fault.empty())
        return fault;
    // 128 units exceed maxArmyUnits (127) and are refused; an index fault is reported first when
    // both apply.
    if (int total = totalUnits(army); total > maxArmyUnits)
        return "army file " + fileName + ": holds " + std::to_string(total) + " units, at most " +
               std::to_string(maxArmyUnits) + " fit beside the Head Quarters";
    return {};
}

} // namespace vxm
