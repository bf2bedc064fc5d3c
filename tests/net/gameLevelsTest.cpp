// How well the server's computer plays a seat is chosen when the game is
// made (over the network or with --create) and kept in the game file's block
// of levels, which every turn the server plays starts from.
#include <gtest/gtest.h>

#include <fstream>

#include "battle/computer/computer.h"
#include "battle/session/session.h"
#include "battle/state/battleState.h"
#include "net/battleHost.h"
#include "net/client.h"
#include "net/gameSetup.h"
#include "net/protocol.h"
#include "net/store/gameStore.h"
#include "netFixture.h"

namespace vxm::net {
namespace {

using namespace test;

Blob bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Blob(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The level the server's computer plays `player` at in a game file: the file
// is entered as the server enters it before a computer's turn.
ComputerLevel levelInFile(const Blob& file, int player)
{
    ScratchBattle entered(ScratchBattle::Fresh);
    session::resetAll();
    std::string error;
    EXPECT_TRUE(session::beginTurnFromFile(file, 0, error)) << error;
    return computer::levelOf(player);
}

ComputerLevel storedLevel(const ServerProcess& server, const std::string& gameId, int player)
{
    auto store = openGameStore(server.database());
    Blob file;
    std::string error;
    EXPECT_TRUE(fromStoredForm(store->currentFile(gameId), file, error)) << error;
    return levelInFile(file, player);
}

class GameLevels : public ::testing::Test {
protected:
    TempDir dir;
    GameFiles files{dir.path, 3};
    Blob map = bytesOf(files.map);
    std::vector<Blob> armies{bytesOf(files.armies[0]), bytesOf(files.armies[1]), bytesOf(files.armies[2])};
};

TEST_F(GameLevels, EachComputerSeatKeepsItsLevelAndPeopleHaveNone)
{
    Blob file;
    BattleSummary summary;
    std::string error;
    ASSERT_TRUE(createGameFile("River.vxt", map, armies, 0b110, file, summary, error, {1, 2, 0})) << error;
    EXPECT_EQ(levelInFile(file, 1), HardLevel);
    EXPECT_EQ(levelInFile(file, 2), EasyLevel);
    // A level never leaks from one game into the next the server enters.
    ASSERT_TRUE(createGameFile("River.vxt", map, armies, 0b110, file, summary, error)) << error;
    EXPECT_EQ(levelInFile(file, 1), NormalLevel);
    EXPECT_EQ(levelInFile(file, 2), NormalLevel);

    struct Case {
        uint32_t computers;
        std::vector<uint8_t> levels;
        const char* says;
    };
    const Case refused[] = {
        {0b100, {1, 1}, "levels are 2, the armies 3"},
        {0b100, {1, 1, 2, 1}, "levels are 4"},
        {0b100, {1, 1, 3}, "army 3 has a computer level of 3, not easy"},
        {0b100, {2, 1, 1}, "army 1 is played by a person"},
    };
    for (const Case& c : refused) {
        error.clear();
        EXPECT_FALSE(createGameFile("River.vxt", map, armies, c.computers, file, summary, error, c.levels));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// A Hard seat asked for by the launcher's request and by the command line
// is Hard in the game the server stored and plays.
TEST_F(GameLevels, ServerStoresTheLevelsItWasGiven)
{
    ServerProcess server(dir.path / "server", freePort());
    server.start();

    CreateGame create;
    create.mapName = "River.vxt";
    create.map = map;
    create.armies = armies;
    create.computers = 0b100;
    create.levels = {1, 1, 2};
    Message reply;
    std::array<uint8_t, 32> seen{};
    std::string error;
    ASSERT_TRUE(requestOnce("127.0.0.1", server.port(), nullptr, create, reply, seen, error)) << error;
    const auto* created = std::get_if<GameCreated>(&reply);
    ASSERT_TRUE(created) << (std::holds_alternative<Error>(reply) ? std::get<Error>(reply).sentence : "");
    EXPECT_EQ(storedLevel(server, created->gameId, 2), HardLevel);

    // A level for a seat a person plays is refused with its sentence.
    create.computers = 0b001;
    error.clear();
    if (requestOnce("127.0.0.1", server.port(), nullptr, create, reply, seen, error)) {
        ASSERT_TRUE(std::holds_alternative<Error>(reply));
        error = std::get<Error>(reply).sentence;
    }
    EXPECT_NE(error.find("person's seat"), std::string::npos) << error;

    std::vector<std::string> args = {VXM_SERVER_PATH, "--create", "--map", files.map, "--cpu", "1", "--cpulevel",
                                     "1:EASY", "--cpu", "2", "--cpulevel", "2:hard"};
    for (const std::string& a : server.where())
        args.push_back(a);
    for (const std::string& a : files.armies) {
        args.push_back("--army");
        args.push_back(a);
    }
    std::string out;
    ASSERT_EQ(runProgram(args, dir.path, out), 0) << out;
    const std::optional<InvitationLink> link = parseLink(out.substr(0, out.find('\n')), error);
    ASSERT_TRUE(link) << out;
    EXPECT_EQ(storedLevel(server, link->gameId, 1), EasyLevel);
    EXPECT_EQ(storedLevel(server, link->gameId, 2), HardLevel);

    struct Case {
        std::vector<std::string> extra;
        const char* says;
    };
    const Case refused[] = {
        {{"--cpulevel", "1:expert"}, "--cpulevel takes PLAYER:LEVEL"},
        {{"--cpulevel", "9:hard"}, "--cpulevel takes PLAYER:LEVEL"},
        {{"--cpulevel", "5:hard"}, "player 5, who has no army"},
        {{"--cpulevel", "0:hard"}, "army 1 is played by a person"},
    };
    for (const Case& c : refused) {
        std::vector<std::string> bad = args;
        bad.insert(bad.end(), c.extra.begin(), c.extra.end());
        EXPECT_NE(runProgram(bad, dir.path, out), 0) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
}

} // namespace
} // namespace vxm::net
