#include "battle/core/dataFiles.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "battle/state/battleState.h"

using namespace vxm;
namespace fs = std::filesystem;

namespace {

// A scratch working directory holding a basevxm tree and a game directory;
// the look-up works relative to the working directory, as the battle does.
class DataFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        previous_ = fs::current_path();
        root_ = fs::temp_directory_path() / ("vxm-datafiles-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        fs::current_path(root_);
        for (const char* file : {"basevxm/bmp/Grass.bmp", "basevxm/bmp/Road.bmp", "basevxm/models/Shell.3dm",
                                 "basevxm/maps/Skirmish.vxt", "basevxm/sounds/A.wav", "basevxm/sounds/a.wav",
                                 "mygame/BMP/GRASS.BMP", "mygame/models/htb.3dm", "secret.txt"})
            touch(file);
        fs::create_directories("basevxm/maps/Folder.vxt");
        savedGameDir_ = battle().gameDir;
    }
    void TearDown() override
    {
        battle().gameDir = savedGameDir_;
        setInstalledBaseDirectory("");
        fs::current_path(previous_);
        fs::remove_all(root_);
    }
    static void touch(const fs::path& p)
    {
        if (p.has_parent_path())
            fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }

private:
    fs::path previous_, root_;
    Text savedGameDir_;
};

} // namespace

TEST_F(DataFilesTest, GameDirectoryFirstThenBaseMatchingCaseWhenNeeded)
{
    struct Case {
        const char* gameDirectory;
        const char* subPath;
        const char* expected;
    };
    const Case cases[] = {
        {"", "bmp/Grass.bmp", "basevxm/bmp/Grass.bmp"},
        {"", "models/shell.3dm", "basevxm/models/Shell.3dm"},      // the catalogue's other spelling
        {"", "BMP/road.BMP", "basevxm/bmp/Road.bmp"},              // directory and name
        {"", "sounds/a.WAV", "basevxm/sounds/A.wav"},              // two candidates: the same one every run
        {"", "sounds/a.wav", "basevxm/sounds/a.wav"},              // exact spelling wins
        {"mygame", "bmp/Grass.bmp", "mygame/BMP/GRASS.BMP"},       // a player's directory, any case
        {"mygame", "bmp/Road.bmp", "basevxm/bmp/Road.bmp"},        // not overridden: base
        {"mygame", "models/HTB.3dm", "mygame/models/htb.3dm"},
        {"nowhere", "maps/Skirmish.vxt", "basevxm/maps/Skirmish.vxt"},
        {"", "maps/Missing.vxt", "basevxm/maps/Missing.vxt"},      // untested fallback
        {"", "maps/folder.vxt", "basevxm/maps/folder.vxt"},        // a directory is no file
        {"", "../SECRET.TXT", "basevxm/../SECRET.TXT"},            // never climbs out by case matching
    };
    for (const Case& c : cases) {
        battle().gameDir = c.gameDirectory;
        EXPECT_EQ(lookupDataPath(c.subPath).str(), c.expected) << c.gameDirectory << " | " << c.subPath;
    }
}

TEST_F(DataFilesTest, OpensTheFileItFinds)
{
    battle().gameDir = "";
    PACKFILE* f = openDataFile("MODELS/SHELL.3DM", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(pack_getc(f), 'x');
    pack_fclose(f);
    EXPECT_EQ(openDataFile("models/none.3dm", "r"), nullptr);
}

TEST_F(DataFilesTest, InstalledDataIsTheLastCandidate)
{
    for (const char* file : {"share/basevxm/bmp/Grass.bmp", "share/basevxm/maps/Plains.vxt",
                             "share/basevxm/sounds/HSS.wav", "share/basevxm/models/htb.3dm"})
        touch(file);
    const std::string installed = (fs::current_path() / "share/basevxm").string();
    setInstalledBaseDirectory(installed);
    struct Case {
        const char* gameDirectory;
        const char* subPath;
        std::string expected;
    };
    const Case cases[] = {
        {"", "bmp/Grass.bmp", "basevxm/bmp/Grass.bmp"},           // the working directory's data wins
        {"mygame", "bmp/Grass.bmp", "mygame/BMP/GRASS.BMP"},      // and a game directory before it
        {"mygame", "models/htb.3dm", "mygame/models/htb.3dm"},
        {"", "models/htb.3dm", installed + "/models/htb.3dm"},    // only installed
        {"mygame", "maps/Plains.vxt", installed + "/maps/Plains.vxt"},
        {"", "Sounds/hss.WAV", installed + "/sounds/HSS.wav"},    // matched without regard to case there too
        {"", "maps/Missing.vxt", "basevxm/maps/Missing.vxt"},     // nowhere: still the untested fallback
    };
    for (const Case& c : cases) {
        battle().gameDir = c.gameDirectory;
        EXPECT_EQ(lookupDataPath(c.subPath).str(), c.expected) << c.gameDirectory << " | " << c.subPath;
    }

    // Without a working-directory basevxm at all, as in a player's fresh folder.
    fs::remove_all("basevxm");
    battle().gameDir = "";
    EXPECT_EQ(lookupDataPath("bmp/Grass.bmp").str(), installed + "/bmp/Grass.bmp");
}
