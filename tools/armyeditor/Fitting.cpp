/*
 * Builds the choice lists the army editor's forms show, bounds shell rounds, and checks a loaded
 * army against the catalogue. Both offer functions walk catalogue indexes upwards and keep those
 * the fit predicate accepts, so the result is ascending. checkEditorArmy tests fields in file
 * order and returns at the first failure, so a file with several faults reports only the first.
 */
#include "tools/armyeditor/Fitting.h"

#include <algorithm>

namespace vxm::army {

std::vector<int> turretsOffered(int hull)
{
    std::vector<int> offered;
    // The loop stops at offeredTurretCount, so indexes from there on are never listed, whatever
    // turretFitsHull answers.
    for (int t = 0; t < offeredTurretCount; ++t)
        if (turretFitsHull(t, hull))
            offered.push_back(t);
    return offered;
}

std::vector<int> shellsOffered(int turret)
{
    std::vector<int> offered;
    for (int s = 0; s < shellTypeCount; ++s)
        if (shellFitsTurret(s, turret))
            offered.push_back(s);
    return offered;
}

int clampAmmo(long long rounds)
{
    // Takes long long so any file figure fits before clamping: -5 gives 0, 99 gives maxAmmo (30).
    return static_cast<int>(std::clamp<long long>(rounds, 0, maxAmmo));
}

namespace {

std::string tooLong(const std::string& what, const std::string& name)
{
    return what + " is " + std::to_string(name.size()) + " characters long, at most " + std::to_string(maxNameLength) +
           " fit";
}

std::string outOfRange(const std::string& what, const char* part, int index, const char* table, int count)
{
    return what + " names " + part + " " + std::to_string(index) + ", the catalogue has " + std::to_string(count) + " " +
           table;
}

} // namespace

std::string checkEditorArmy(const ArmyFile& army, const std::string& fileName)
{
    const std::string file = "army file " + fileName + ": ";
    // size() counts bytes, which toFileText makes one per character.
    if (army.name.size() > maxNameLength)
        return tooLong(file + "the army name", army.name);
    for (std::size_t i = 0; i < army.types.size(); ++i) {
        const ArmyUnitType& t = army.types[i];
        // Types are numbered from 1 in messages, so types[0] reads as "unit type 1".
        const std::string what = file + "unit type " + std::to_string(i + 1);
        if (t.name.size() > maxNameLength)
            return tooLong(what + ": the name", t.name);
        // A hull or turret of -1 is skipped; shells go through validShellOrNone instead.
        if (t.hull != -1 && !validHull(t.hull))
            return outOfRange(what, "hull", t.hull, "hulls", hullTypeCount);
        if (t.turret != -1 && !validTurret(t.turret))
            return outOfRange(what, "turret", t.turret, "turrets", turretTypeCount);
        if (!validShellOrNone(t.shell1))
            return outOfRange(what, "shell", t.shell1, "shells", shellTypeCount);
        if (!validShellOrNone(t.shell2))
            return outOfRange(what, "shell", t.shell2, "shells", shellTypeCount);
    }
    return {};
}

} // namespace vxm::army
