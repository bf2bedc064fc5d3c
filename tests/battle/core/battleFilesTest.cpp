/*
 * Tests for reading army and map files into the battle state. The ArmyLoading fixture encodes
 * armies into files, points armyFiles at them and sets lastPlayer so loadArmies reads exactly
 * those players. Each check then looks at the unit slots, the army names and the whole text of
 * LogFile.txt. MapLoading encodes filled maps and checks which directory a map name resolves to
 * and which files are refused. Both fixtures' SetUp resets the battle state and recreates the log,
 * so every log comparison starts from "Log file started".
 */
#include "battle/core/battleFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "battle/state/battleState.h"
#include "battle/core/log.h"
#include "battle/data/mapFile.h"
#include "battle/data/catalogue.h"
#include "support/tempDir.h"

using namespace vxm;
using vxm::test::TempDir;

namespace {

// Arguments follow the aggregate's order: name, hull, turret, two shell types, two ammo counts,
// then how many units of this type the army fields.
ArmyUnitType type(const char* name, int hull, int turret, int shell1, int shell2, int ammo1, int ammo2, int count)
{
    return ArmyUnitType{name, hull, turret, shell1, shell2, ammo1, ammo2, count};
}

struct ArmyLoading : testing::Test {
    TempDir dir{true};
    void SetUp() override
    {
        resetBattleState();
        logCreate("LogFile.txt");
    }
    std::array<Text, playerCount> armyFiles;

    // Files are named army0.vxa, army1.vxa… in list order. lastPlayer is set to one less than the
    // count, so loadArmies reads only the files written here.
    void useArmies(std::initializer_list<ArmyFile> armies)
    {
        int p = 0;
        for (const ArmyFile& a : armies) {
            std::string name = "army" + std::to_string(p) + ".vxa";
            dir.write(name, encodeArmy(a));
            armyFiles[p++] = name;
        }
        battle().lastPlayer = p - 1;
    }
};

} // namespace

TEST_F(ArmyLoading, SlotsFollowTheFileWithHeadQuartersFirst)
{
    useArmies({ArmyFile{"North", {type("Tank", 1, 0, 1, 2, 20, 10, 3), type("None", 3, 4, 1, -1, 5, 0, 0),
                                  type("Scout", 0, 4, 3, -1, 12, 0, 2)}},
               ArmyFile{"", {}}});
    ASSERT_TRUE(loadArmies(armyFiles));

    const Unit& hq = unitAt(0, 0);
    EXPECT_TRUE(hq.present);
    EXPECT_STREQ(hq.name, "Head Quarters");
    EXPECT_EQ(hq.hullType, headQuartersHull);
    EXPECT_EQ(hq.turretType, refuelTurret);
    EXPECT_EQ(hq.ammo[0], 99999);
    EXPECT_EQ(hq.ammoMax[1], 99999);
    EXPECT_EQ(hq.shellType[0], -1);

    // Slot 0 is the Head Quarters, and the Tank row's count of 3 fills slots 1..3. The zero-count
    // row adds nothing, so the two Scouts take slots 4 and 5, and slot 6 stays empty.
    for (int s = 1; s <= 3; ++s) {
        EXPECT_STREQ(unitAt(0, s).name, "Tank");
        EXPECT_EQ(unitAt(0, s).ammoMax[0], 20);
        EXPECT_FLOAT_EQ(unitAt(0, s).fuel, 72.0f);
        EXPECT_FLOAT_EQ(unitAt(0, s).hullArmour[0].ac, 7.0f);
        EXPECT_FLOAT_EQ(unitAt(0, s).turretArmour[1].ac, 4.0f);
        EXPECT_FLOAT_EQ(unitAt(0, s).hullArmour[5].sdc, 1.0f);
    }
    EXPECT_STREQ(unitAt(0, 4).name, "Scout"); // a type with count 0 takes no slot
    EXPECT_TRUE(unitAt(0, 5).present);
    EXPECT_FALSE(unitAt(0, 6).present);

    // An army with no types is its Head Quarters alone; an empty name loads.
    EXPECT_TRUE(unitAt(1, 0).present);
    EXPECT_FALSE(unitAt(1, 1).present);
    EXPECT_EQ(battle().armyNames[0], "North");
    EXPECT_EQ(battle().armyNames[1], "");
    for (int p = 2; p < playerCount; ++p)
        for (int s = 0; s < slotsPerPlayer; ++s)
            ASSERT_FALSE(unitAt(p, s).present);

    // On success each file name is logged as it is read, then "Complete". The refusal tests below
    // show the line cut off after the failing file instead.
    EXPECT_EQ(test::readText("LogFile.txt"),
              "Log file started\nLoading Armies...army0.vxa...army1.vxa...Complete\n");
}

TEST_F(ArmyLoading, RefuelTruckBecomesASupplyUnitWhateverTheFileSays)
{
    // Both rows use hull 7 but give different turrets, shells and ammo. Loading overrides all of
    // it with the refuel turret, fixed ammo of 120 and 480, and no shell types.
    useArmies({ArmyFile{"Supply", {type("Truck", 7, 2, 3, 4, 30, 30, 1), type("Bare", 7, -1, -1, -1, 0, 0, 1)}}});
    ASSERT_TRUE(loadArmies(armyFiles));
    for (int s : {1, 2}) {
        const Unit& u = unitAt(0, s);
        EXPECT_EQ(u.turretType, refuelTurret);
        EXPECT_EQ(u.ammo[0], 120);
        EXPECT_EQ(u.ammo[1], 480);
        EXPECT_EQ(u.ammoMax[1], 480);
        EXPECT_EQ(u.shellType[0], -1);
        EXPECT_EQ(u.shellType[1], -1);
        EXPECT_FLOAT_EQ(u.turretArmour[0].ac, 2.0f);
    }
}

TEST_F(ArmyLoading, TypesWithoutUnitsMayNameAnything)
{
    // An editor's untouched "New Type" names no parts; other stale rows may
    // name parts the catalogue lacks. None of them takes a slot, and 127
    // units still fit beside them.
    useArmies({ArmyFile{"North", {type("New Type", -1, -1, -1, -1, 0, 0, 0), type("Tank", 1, 0, 1, 2, 20, 10, 100),
                                  type("Stale", 40, 9, 17, -8, 5, 5, 0), type("Scout", 0, 4, 3, -1, 12, 0, 27)}}});
    ASSERT_TRUE(loadArmies(armyFiles));
    // 100 Tanks take slots 1..100 and 27 Scouts take 101..127. That is exactly the 127 slots
    // beside the Head Quarters, and the zero-count rows with bad parts use none of them.
    EXPECT_STREQ(unitAt(0, 1).name, "Tank");
    EXPECT_STREQ(unitAt(0, 100).name, "Tank");
    EXPECT_STREQ(unitAt(0, 101).name, "Scout");
    EXPECT_STREQ(unitAt(0, 127).name, "Scout");
    for (int s = 1; s < slotsPerPlayer; ++s)
        ASSERT_TRUE(validHull(unitAt(0, s).hullType)) << s;
    // An empty result means a lone row naming no parts and fielding no units raises no fault.
    EXPECT_EQ(fieldingFault(ArmyFile{"North", {type("New Type", -1, -1, -1, -1, 0, 0, 0)}}, "north.vxa"), "");
}

TEST_F(ArmyLoading, EndlessFilesEndInOneLine)
{
    // A device that never ends must be refused at the format's size limit,
    // not read until the memory runs out.
    armyFiles[0] = "/dev/zero";
    // With lastPlayer 0, only armyFiles[0] is read.
    battle().lastPlayer = 0;
    EXPECT_FALSE(loadArmies(armyFiles));
    // The read stops at the size limit, and the error follows on its own line with no "Complete".
    EXPECT_EQ(test::readText("LogFile.txt"),
              "Log file started\nLoading Armies.../dev/zero...\narmy file /dev/zero: it is larger than 1048576 bytes, "
              "more than the format can hold\n");
}

TEST_F(ArmyLoading, LongNamesAreCutTo63Characters)
{
    // An 80-character name is used for both the army and its single unit type, so both cuts to 63
    // are checked.
    std::string longName(80, 'x');
    useArmies({ArmyFile{longName, {type(longName.c_str(), 1, 0, 1, -1, 1, 0, 1)}}});
    ASSERT_TRUE(loadArmies(armyFiles));
    EXPECT_EQ(std::string(unitAt(0, 1).name), std::string(63, 'x'));
    EXPECT_EQ(battle().armyNames[0].str(), std::string(63, 'x'));
}

TEST_F(ArmyLoading, RefusedFilesFieldNoArmyAtAll)
{
    Bytes good = encodeArmy(ArmyFile{"Good", {type("Tank", 1, 0, 1, -1, 10, 0, 1)}});
    // Dropping the last three bytes leaves the first unit-type record incomplete, which gives the
    // "ends inside the record" error.
    Bytes shortFile(good.begin(), good.end() - 3);
    struct Case {
        const char* what;
        Bytes bytes;
        const char* error;
    };
    // The "too many units" case sums 100 + 28 = 128, one over the 127 that fit. The "bad part"
    // case shows a zero-count row with no parts passes, while a one-unit row naming shell -9 is
    // refused as type 2.
    const Case cases[] = {
        {"cut short", shortFile, "army file bad.vxa: unit type 1: the file ends inside the record"},
        {"hull out of range", encodeArmy(ArmyFile{"A", {type("T", 12, 0, 1, -1, 1, 0, 1)}}),
         "army file bad.vxa: unit type 1 names hull 12, the catalogue has 9 hulls"},
        {"no hull", encodeArmy(ArmyFile{"A", {type("T", -1, 0, 1, -1, 1, 0, 1)}}),
         "army file bad.vxa: unit type 1 names hull -1, the catalogue has 9 hulls"},
        {"no turret on a tank", encodeArmy(ArmyFile{"A", {type("T", 1, -1, 1, -1, 1, 0, 1)}}),
         "army file bad.vxa: unit type 1 names turret -1, the catalogue has 7 turrets"},
        {"shell out of range", encodeArmy(ArmyFile{"A", {type("T", 1, 0, 6, -1, 1, 0, 1)}}),
         "army file bad.vxa: unit type 1 names shell 6, the catalogue has 6 shells"},
        {"too many units", encodeArmy(ArmyFile{"A", {type("T", 1, 0, 1, -1, 1, 0, 100), type("U", 1, 0, 1, -1, 1, 0, 28)}}),
         "army file bad.vxa: holds 128 units, at most 127 fit beside the Head Quarters"},
        {"a bad part in a type of one unit",
         encodeArmy(ArmyFile{"A", {type("T", -1, -1, -1, -1, 0, 0, 0), type("U", 1, 0, 1, -9, 1, 0, 1)}}),
         "army file bad.vxa: unit type 2 names shell -9, the catalogue has 6 shells"},
        {"huge type count", Bytes{2, 0, 0, 0, 'A', 0, 0xff, 0xff, 0xff, 0x7f},
         "army file bad.vxa: it promises 2147483647 unit types but is shorter than that"},
        {"negative name length", Bytes{0xff, 0xff, 0xff, 0xff},
         "army file bad.vxa: the army name is missing or cut short"},
    };
    for (const Case& c : cases) {
        // SetUp is called again per case so the battle state and the log are fresh before each
        // comparison.
        SetUp();
        dir.write("good.vxa", good);
        dir.write("bad.vxa", c.bytes);
        armyFiles[0] = "good.vxa";
        armyFiles[1] = "bad.vxa";
        battle().lastPlayer = 1;
        EXPECT_FALSE(loadArmies(armyFiles)) << c.what;
        // The bad file is player 1's, yet player 0's good army is not fielded either: no Head
        // Quarters and an empty name.
        EXPECT_FALSE(unitAt(0, 0).present) << c.what;
        EXPECT_EQ(battle().armyNames[0], "") << c.what;
        EXPECT_EQ(test::readText("LogFile.txt"),
                  std::string("Log file started\nLoading Armies...good.vxa...bad.vxa...\n") + c.error + "\n")
            << c.what;
    }
}

TEST_F(ArmyLoading, AFileThatCannotBeOpenedIsNamed)
{
    armyFiles[0] = "missing.vxa";
    battle().lastPlayer = 0;
    EXPECT_FALSE(loadArmies(armyFiles));
    // Only a substring is checked, since the error text comes from the system after the file name.
    EXPECT_NE(test::readText("LogFile.txt").find("army file missing.vxa: No such file or directory"), std::string::npos);
}

struct MapLoading : testing::Test {
    TempDir dir{true};
    void SetUp() override
    {
        resetBattleState();
        logCreate("LogFile.txt");
    }
    Bytes map(int w, int h, int32_t code)
    {
        // Builds a w x h map with every cell set to `code`, then encodes it to file bytes.
        MapData m(w, h, code);
        return encodeMap(m);
    }
};

TEST_F(MapLoading, GameDirectoryFirstThenBase)
{
    dir.write("basevxm/maps/Both.vxt", map(64, 64, Road));
    dir.write("basevxm/maps/BaseOnly.vxt", map(100, 70, Water));
    dir.write("Mod/maps/Both.vxt", map(80, 64, Bridge));

    // With gameDir "Mod", Mod/maps is searched before basevxm/maps. Both.vxt resolves to Mod's
    // 80-wide map, while BaseOnly.vxt falls back to basevxm.
    battle().gameDir = "Mod";
    ASSERT_TRUE(loadMap("C:/somewhere/else/Both.vxt")); // the directory part is dropped
    EXPECT_EQ(battle().mapWidth, 80);
    EXPECT_EQ(battle().grid[79][63].terrain, Bridge);

    ASSERT_TRUE(loadMap("BaseOnly.vxt"));
    EXPECT_EQ(battle().mapWidth, 100);
    EXPECT_EQ(battle().mapHeight, 70);
    EXPECT_EQ(battle().grid[99][69].terrain, Water);

    // With no game directory, only basevxm is searched, so Both.vxt gives the 64-wide map. The
    // backslash path loses its directory part too.
    battle().gameDir = "";
    ASSERT_TRUE(loadMap("maps\\Both.vxt"));
    EXPECT_EQ(battle().mapWidth, 64);
    EXPECT_EQ(battle().grid[0][0].terrain, Road);
    EXPECT_EQ(test::readText("LogFile.txt"), "Log file started\nMap Loaded\nMap Loaded\nMap Loaded\n");
}

TEST_F(MapLoading, MissingAndOversizedMapsAreRefused)
{
    std::filesystem::create_directories("basevxm/maps");
    // The symlink makes the map file endless, so the read must stop at the map size limit.
    std::filesystem::create_symlink("/dev/zero", "basevxm/maps/Endless.vxt");
    EXPECT_FALSE(loadMap("Endless.vxt"));
    dir.write("basevxm/maps/Huge.vxt", map(2, 2, Grass));
    Bytes huge = map(2, 2, Grass);
    // Overwriting the first int32 with 300 makes the stated size 300 x 2, outside the allowed
    // 1..256.
    putInt32(huge.data(), 300);
    dir.write("basevxm/maps/Huge.vxt", huge);
    EXPECT_FALSE(loadMap("Nowhere.vxt"));
    EXPECT_FALSE(loadMap("Huge.vxt"));
    // None of the three refused loads changes the map width from what it was before them.
    EXPECT_EQ(battle().mapWidth, 128); // untouched
    EXPECT_EQ(test::readText("LogFile.txt"),
              "Log file started\nmap file basevxm/maps/Endless.vxt: it is larger than 262152 bytes, more than the format "
              "can hold\nMap not found\nmap file basevxm/maps/Huge.vxt: size 300 x 2 is outside 1..256\n");
}
