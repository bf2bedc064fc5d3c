// The army editor's rules that need no window: what each hull and turret
// offers, the rounds a slot may hold, the warning protocol's paths, and what
// the editor refuses from a damaged army file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "battle/data/catalogue.h"
#include "tools/armyeditor/Fitting.h"
#include "tools/armyeditor/Warning.h"

namespace vxm::army {
namespace {

// Turns each index from turretsOffered into its catalogue name, so the expectations below can be
// written as names. A hull that offers nothing gives an empty list.
std::vector<std::string> turretNames(int hull)
{
    std::vector<std::string> names;
    for (int t : turretsOffered(hull))
        names.push_back(turretTypes[std::size_t(t)].name);
    return names;
}

// Same as turretNames, but for the shells a turret offers.
std::vector<std::string> shellNames(int turret)
{
    std::vector<std::string> names;
    for (int s : shellsOffered(turret))
        names.push_back(shellTypes[std::size_t(s)].name);
    return names;
}

// Shared by the expectation tables. A misspelt name makes a comparison fail rather than silently
// matching something else.
const std::string medium = "Medium Turret", artillery = "Artillery Turret", sensor = "Sensor Unit",
                  mg = "50cal. Machinegun turret", light = "Light Turret", heavy = "Heavy Turret";

// Cases are found by hull name, so their order in the table is free. The order of turrets inside
// each list must match exactly, because the vectors are compared element by element.
TEST(Fitting, EachHullOffersTheTurretsItTakesInTableOrder)
{
    struct Case {
        const char* hull;
        std::vector<std::string> turrets;
    };
    const std::vector<Case> cases = {
        {"Hover Tank Hull", {sensor, mg, light}},
        {"Light Tank Hull", {sensor, mg, light}},
        {"Medium Tank Hull", {medium, sensor, mg, light}},
        {"Heavy Tank Hull", {medium, sensor, mg, light, heavy}},
        {"Artillery Truck", {medium, artillery, sensor, mg, light, heavy}},
        {"Artillery Implacement", {medium, artillery, sensor, mg, light, heavy}},
        {"IFV", {sensor, mg}},
        {"Refuel Truck", {}},
    };
    // Equal sizes, together with every hull being found below, mean each offered hull has exactly
    // one case and no case is left unused.
    ASSERT_EQ(cases.size(), std::size_t(offeredHullCount));
    for (int h = 0; h < offeredHullCount; ++h) {
        auto it = std::find_if(cases.begin(), cases.end(),
                               [&](const Case& c) { return std::string(c.hull) == hullTypes[std::size_t(h)].name; });
        // ASSERT rather than EXPECT, because a hull with no case would leave `it` at end() and the
        // next line would dereference it.
        ASSERT_NE(it, cases.end()) << hullTypes[std::size_t(h)].name;
        EXPECT_EQ(turretNames(h), it->turrets) << it->hull;
    }
    // Nothing chosen, or an index no file should hold, offers nothing.
    for (int hull : {-1, hullTypeCount, 1000, -7})
        EXPECT_TRUE(turretsOffered(hull).empty()) << hull;
}

// The three gun turrets share one shell list. The sensor offers none, so its case is an empty list
// rather than a missing one.
TEST(Fitting, EachTurretOffersTheShellsOfItsAmmunitionClass)
{
    const std::vector<std::string> gunShells = {"Standard AP Round", "HEAT Round", "SABOT Round"};
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {medium, gunShells},
        {light, gunShells},
        {heavy, gunShells},
        {artillery, {"Smoke Burst Shell", "Scatter HEAT Round"}},
        {mg, {"7.62mm Machingun Round"}},
        {sensor, {}},
    };
    // As with hulls, this ties the case count to the number of offered turrets.
    ASSERT_EQ(cases.size(), std::size_t(offeredTurretCount));
    for (const auto& [turret, shells] : cases) {
        // Linear search by name. If t reaches offeredTurretCount the name was not found, and
        // ASSERT_LT stops the test before t is used as an index.
        int t = 0;
        while (t < offeredTurretCount && turret != turretTypes[std::size_t(t)].name)
            ++t;
        ASSERT_LT(t, offeredTurretCount) << turret;
        EXPECT_EQ(shellNames(t), shells) << turret;
    }
    // refuelTurret is in the catalogue but offers no shells, just like the indices outside it.
    for (int turret : {-1, refuelTurret, turretTypeCount, 99})
        EXPECT_TRUE(shellsOffered(turret).empty()) << turret;
}

// The cases cover both sides of each edge: 30 and 29 are kept, 45 becomes 30, 0 stays and -1
// becomes 0. Values far beyond int range become 0 and 30 in the same way.
TEST(Fitting, RoundsAreClampedToZeroToThirty)
{
    const std::vector<std::pair<long long, int>> cases = {
        {45, 30}, {30, 30}, {29, 29}, {0, 0}, {-1, 0}, {-2147483648LL, 0}, {9'000'000'000LL, 30}};
    for (auto [rounds, shown] : cases)
        EXPECT_EQ(clampAmmo(rounds), shown) << rounds;
}

// The ask and save callbacks only set flags, so the test can see whether passWarning called each
// one and what it returned. For example, Save with a failed write gives asked, saved and not going
// on.
TEST(WarningProtocol, EachAnswerEitherSavesGoesOnOrStops)
{
    struct Case {
        const char* what;
        bool modified;
        WarningAnswer answer;
        bool saveSucceeds;
        bool asked, saved, goesOn;
    };
    // The fields after the answer are the save result fed in, then the expected asked, saved and
    // goesOn.
    const Case cases[] = {
        {"unmodified: no question", false, WarningAnswer::Cancel, true, false, false, true},
        {"Save, written (or save dialog cancelled)", true, WarningAnswer::Save, true, true, true, true},
        {"Save, but the write failed", true, WarningAnswer::Save, false, true, true, false},
        {"Ok drops the changes", true, WarningAnswer::Ok, true, true, false, true},
        {"Cancel abandons the command", true, WarningAnswer::Cancel, true, true, false, false},
    };
    for (const Case& c : cases) {
        // Reset for every case, so a flag set by an earlier case cannot make a later one pass.
        bool asked = false, saved = false;
        bool goesOn = passWarning(
            c.modified,
            [&] {
                asked = true;
                return c.answer;
            },
            [&] {
                saved = true;
                return c.saveSucceeds;
            });
        EXPECT_EQ(asked, c.asked) << c.what;
        EXPECT_EQ(saved, c.saved) << c.what;
        EXPECT_EQ(goesOn, c.goesOn) << c.what;
    }
}

// checkEditorArmy returns an empty string when it accepts an army. In the good army, type 1 holds
// 45 and -3 rounds and is still accepted, so the check does not look at rounds. Type 0 is all -1,
// meaning nothing chosen.
TEST(EditorArmyCheck, RefusesLongNamesAndIndexesOutsideTheCatalogue)
{
    ArmyFile good{"Army_Name", {{"New Type", -1, -1, -1, -1, 0, 0, 0}, {"Tank", 1, 0, 1, 2, 45, -3, 5}}};
    EXPECT_EQ(checkEditorArmy(good, "good.vxa"), "");
    // The Head Quarters hull and the Refuel Unit are in the catalogue: shown
    // as nothing chosen, not refused.
    good.types[1].hull = headQuartersHull;
    // With both catalogue entries set, the army must still pass.
    good.types[1].turret = refuelTurret;
    EXPECT_EQ(checkEditorArmy(good, "good.vxa"), "");

    struct Case {
        const char* what;
        void (*damage)(ArmyFile&);
        std::string error;
    };
    // The messages count unit types from 1, so types[1] is "unit type 2", and they name the file
    // passed in. Hull 9 is refused where the catalogue has 9, and -2 is refused though -1 is
    // accepted.
    const Case cases[] = {
        {"army name of 64", [](ArmyFile& a) { a.name = std::string(64, 'a'); },
         "army file x.vxa: the army name is 64 characters long, at most 63 fit"},
        {"type name of 100", [](ArmyFile& a) { a.types[1].name = std::string(100, 'b'); },
         "army file x.vxa: unit type 2: the name is 100 characters long, at most 63 fit"},
        {"hull 9", [](ArmyFile& a) { a.types[1].hull = 9; },
         "army file x.vxa: unit type 2 names hull 9, the catalogue has 9 hulls"},
        {"hull -2", [](ArmyFile& a) { a.types[0].hull = -2; },
         "army file x.vxa: unit type 1 names hull -2, the catalogue has 9 hulls"},
        {"turret 7", [](ArmyFile& a) { a.types[1].turret = 7; },
         "army file x.vxa: unit type 2 names turret 7, the catalogue has 7 turrets"},
        {"shell1 6", [](ArmyFile& a) { a.types[1].shell1 = 6; },
         "army file x.vxa: unit type 2 names shell 6, the catalogue has 6 shells"},
        {"shell2 -100", [](ArmyFile& a) { a.types[1].shell2 = -100; },
         "army file x.vxa: unit type 2 names shell -100, the catalogue has 6 shells"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh army, so one damage never carries into the next case.
        ArmyFile army{"Army_Name", {{"New Type", -1, -1, -1, -1, 0, 0, 0}, {"Tank", 1, 0, 1, 2, 20, 10, 5}}};
        c.damage(army);
        EXPECT_EQ(checkEditorArmy(army, "x.vxa"), c.error) << c.what;
    }
    // 63 characters is the longest name that fits.
    ArmyFile longest{std::string(63, 'n'), {{std::string(63, 't'), 0, -1, -1, -1, 0, 0, 1}}};
    // One character more than this is refused, as the cases above show with 64.
    EXPECT_EQ(checkEditorArmy(longest, "x.vxa"), "");
}

} // namespace
} // namespace vxm::army
