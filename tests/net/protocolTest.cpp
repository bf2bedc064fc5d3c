/*
 * Checks the wire frames. Every message kind is encoded, decoded and encoded again to the same
 * bytes. Hand-built or patched frames that break one rule each must be refused with a sentence
 * naming it. Optional trailing fields (computer levels, the sealed mark) are written only when
 * they carry something. Chat and name text must be valid UTF-8 without control characters.
 */
#include <gtest/gtest.h>

#include "battle/record/turnRecord.h"
#include "net/protocol.h"

namespace vxm::net {
namespace {

// Three runs of 5, 1 and 2 ticks, 8 in all. That is why the Welcome and Ticks messages below say 8
// ticks, and why a count of 9 is refused.
std::vector<TickRun> someTicks()
{
    InputSnapshot a;
    a.cursorX = 12;
    a.cursorY = 7;
    InputSnapshot b = a;
    b.leftButton = true;
    b.mickeyX = -3;
    return {{5, a}, {1, b}, {2, a}};
}

// One message of each kind, with fields off their defaults so that a dropped field would change
// the bytes. Later tests take index 1 (the Welcome) and index 11 (the CreateGame) from this list.
std::vector<Message> everyMessage()
{
    Hello hello;
    hello.gameId = "g-1";
    hello.seat = 7;
    hello.key.fill(0xab);
    hello.knownTurn = 41;
    hello.knownTick = 300;
    Welcome welcome;
    welcome.gameId = "g-1";
    welcome.seat = 2;
    welcome.turnNumber = 9;
    welcome.player = 1;
    welcome.seed = 0xdeadbeef;
    welcome.round = 4;
    welcome.victor = -1;
    welcome.file = Blob(200000, 0x11); // packs small, unpacks to its size
    welcome.tickCount = 8;
    welcome.ticks = encodeTicks(someTicks());
    TurnEnd end;
    end.turnNumber = 9;
    end.tickCount = 8;
    end.digest.fill(0x5a);
    CreateGame create;
    create.mapName = "Skirmish.vxt";
    create.map = {1, 2, 3};
    create.armies = {{4}, {5, 6}, {7}};
    create.computers = 0b100;
    create.turnLimitHours = 48;
    create.levels = {1, 1, 2};
    GameCreated created;
    created.gameId = "abc";
    created.keys.resize(3);
    created.keys[1].fill(9);
    created.fingerprint = "fp";
    GameList list;
    list.games.push_back({"a", "Town.vxt", 3, 1, 7, 1700000000, false, -1});
    list.games.push_back({"b", "Skirmish.vxt", 9, 0, 20, 1700000001, true, 1});
    AskStatus ask;
    ask.gameId = "abc";
    ask.seat = 7;
    ask.key.fill(0x42);
    GameStatus status{{"abc", "River.vxt", 12, 1, 23, 1700000002, true, 0}, {"North", "Süd", ""}};
    // Ping's value has only the top bit of 64 set, which catches a sign or width mistake. The chat
    // and the army name "Süd" carry multi-byte UTF-8.
    return {hello,
            welcome,
            Ticks{9, 8, 8, encodeTicks(someTicks())},
            end,
            TurnAccepted{9},
            TurnRefused{9, "The battle after this turn differs from the server's."},
            TurnStarted{10, 0, 77, 5, true, 0},
            Chat{3, "Forward, Sir! Über alles – ✓"},
            Error{ErrorCode::NoSuchGame, "There is no game x on this server."},
            Ping{1ull << 63},
            Pong{5},
            create,
            created,
            ListGames{},
            list,
            ask,
            status,
            View{9, {1, 0, 5, 0, 2}}};
}

TEST(Protocol, EveryMessageSurvivesItsFrame)
{
    // Comparing variant indices shows the frame kept the message kind. Re-encoding the decoded
    // message to the identical frame shows no field was lost or rewritten.
    for (const Message& m : everyMessage()) {
        const Blob frame = encodeFrame(m);
        std::string error;
        const std::optional<Message> back = decodeFrame(frame, error);
        ASSERT_TRUE(back) << "type " << int(typeOf(m)) << ": " << error;
        EXPECT_EQ(back->index(), m.index());
        EXPECT_EQ(encodeFrame(*back), frame) << "type " << int(typeOf(m));
    }
    // The Welcome's 200000 bytes of one value pack to under 2000 bytes. Encoding it with an
    // already deflated file gives the same frame as packing it anew.
    const Welcome w = std::get<Welcome>(everyMessage()[1]);
    std::string error;
    const Welcome back = std::get<Welcome>(*decodeFrame(encodeFrame(w), error));
    EXPECT_EQ(back.file, w.file);
    EXPECT_EQ(encodeWelcome(w, deflateBlob(w.file)), encodeFrame(w)) << "a stored file goes out as it is kept";
    EXPECT_LT(encodeFrame(w).size(), 2000u) << "a game file travels packed";
}

// Builds a frame by hand with no checks. A 4-byte little-endian length counts the 2-byte type plus
// the payload, so a 4-byte payload gets length 6. Then comes the type, low byte first, then the
// payload.
Blob frameOf(uint16_t type, const Blob& payload)
{
    const uint32_t length = static_cast<uint32_t>(payload.size() + 2);
    Blob f(frameHeaderSize + payload.size());
    for (int i = 0; i < 4; ++i)
        f[i] = static_cast<uint8_t>(length >> (8 * i));
    f[4] = static_cast<uint8_t>(type);
    f[5] = static_cast<uint8_t>(type >> 8);
    std::copy(payload.begin(), payload.end(), f.begin() + frameHeaderSize);
    return f;
}

// The payload is the frame minus its header, which lets a test patch fields at known offsets.
Blob payloadOf(const Message& m)
{
    const Blob f = encodeFrame(m);
    return Blob(f.begin() + frameHeaderSize, f.end());
}

// A message's payload with the bytes at `at` replaced.
Blob patched(const Message& m, std::size_t at, const Blob& bytes)
{
    // The bytes overwrite rather than insert, so the payload keeps its size. The patch must fit
    // within the payload.
    Blob p = payloadOf(m);
    std::copy(bytes.begin(), bytes.end(), p.begin() + static_cast<std::ptrdiff_t>(at));
    return frameOf(static_cast<uint16_t>(typeOf(m)), p);
}

// Each case differs from a valid frame in one way, and its error must name that way.
TEST(Protocol, DamagedFramesAreRefusedWithASentence)
{
    Hello hello;
    hello.gameId = "g";
    const Blob helloFrame = encodeFrame(hello);
    Blob tooLong = helloFrame;
    tooLong[2] = 0x20; // 2 MiB announced
    Blob tooShort = helloFrame;
    // A length of 1 leaves no room for the 2-byte type.
    tooShort[0] = 1;
    tooShort[1] = tooShort[2] = tooShort[3] = 0;
    Blob cut = helloFrame;
    cut.pop_back();
    // Adding one trailing byte and raising the length by one keeps the header consistent. Only the
    // decoder's leftover check can catch it.
    Blob extra = helloFrame;
    extra.push_back(0);
    extra[0] += 1;
    // Hello: version u16, id length u32 at 2, id at 6, seat at 7.
    const Blob badSeat = patched(hello, 7, {8, 0, 0, 0});
    const Blob badId = patched(hello, 6, {'/'});
    // Little-endian {0,0,0,1} is 2^24, an id length far over the limit.
    const Blob hugeId = patched(hello, 2, {0, 0, 0, 1});
    // The known turn follows version(2), id length(4), id(1), seat(4) and the 32-byte key, at 43.
    // These bytes read as -2, just below the lowest allowed turn of -1.
    const Blob badTurn = patched(hello, 11 + 32, {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});

    Ticks ticks{0, 0, 8, encodeTicks(someTicks())};
    Ticks miscounted = ticks;
    miscounted.count = 9;
    // Zero ticks is refused, though it is self-consistent.
    Ticks noTicks{0, 0, 0, {}};
    Ticks pastTheEnd = ticks;
    // Eight ticks starting two before longestTurnTicks would run past the longest turn.
    pastTheEnd.firstTick = longestTurnTicks - 2;

    // Each of these chats breaks one text rule named by its case below. The last is one byte over
    // maxChatBytes.
    Chat control{0, "line\x1b[2J"};
    Chat badUtf8{0, "\xc3\x28"};
    Chat overlong{0, "\xc0\xaf"};
    Chat surrogate{0, "\xed\xa0\x80"};
    Chat tooMuch{0, std::string(maxChatBytes + 1, 'a')};

    TurnStarted started{1, 0, 0, 0, false, -1};
    // Byte 20 of this TurnStarted payload holds the finished mark. The value 2 is neither 0 nor 1.
    const Blob badFlag = patched(started, 20, {2});

    CreateGame noArmies;
    noArmies.mapName = "m";
    CreateGame strayComputer;
    strayComputer.mapName = "m";
    strayComputer.armies = {{1}, {2}};
    // Bit 2 marks a computer seat, but there are only two armies.
    strayComputer.computers = 0b100;
    CreateGame hardSecond;
    hardSecond.mapName = "m";
    hardSecond.armies = {{1}, {2}};
    hardSecond.computers = 0b10;
    hardSecond.levels = {1, 2};
    // With two levels and no sealed mark, the payload ends in a level count byte followed by the
    // two levels. levelsAt is the count, and levelsAt+2 is the second level.
    const std::size_t levelsAt = payloadOf(hardSecond).size() - 3;
    CreateGame hardPerson = hardSecond;
    // Seat 1 is still asked to be Hard, but the mask now makes seat 0 the only computer.
    hardPerson.computers = 0b01;

    // Two armies. The variants below set the turn to army 2, grow the list to nine, or lengthen a
    // name by one byte.
    GameStatus twoArmies{{"g", "m", 1, 0, 0, 0, false, -1}, {"North", "South"}};
    GameStatus turnOfNoArmy = twoArmies;
    turnOfNoArmy.game.player = 2;
    GameStatus manyArmies = twoArmies;
    manyArmies.armies.resize(9);
    GameStatus longName = twoArmies;
    longName.armies[1] = std::string(maxArmyNameBytes + 1, 'a');
    AskStatus askOddSeat;
    askOddSeat.gameId = "g";
    askOddSeat.seat = 8;
    AskStatus askNoId;

    // A small packed blob that unpacks beyond the bound.
    Welcome bomb;
    bomb.gameId = "g";
    // All zeros pack small, but unpack one byte over maxInflatedSize.
    bomb.file = Blob(maxInflatedSize + 1, 0);
    Welcome notPacked;
    notPacked.gameId = "g";
    // Flipping one byte inside the packed file makes it fail to unpack.
    Blob notPackedFrame = encodeFrame(notPacked);
    // The file's packed blob starts after id(4+1) seat(4) turn(8) player(4) seed(4) round(4) flag(1) victor(4).
    notPackedFrame[frameHeaderSize + 34 + 4] ^= 0xff;

    struct Case {
        const char* name;
        Blob frame;
        const char* says;
    };
    const Case cases[] = {
        {"empty", {}, "shorter than its header"},
        {"header cut", Blob(helloFrame.begin(), helloFrame.begin() + 4), "shorter than its header"},
        {"longer than allowed", tooLong, "longer than the"},
        {"no room for a type", tooShort, "too short"},
        {"payload cut", cut, "announces"},
        {"unknown type 0", frameOf(0, {}), "unknown"},
        {"unknown type 99", frameOf(99, {}), "unknown"},
        {"bytes left over", extra, "left over"},
        {"field cut off", frameOf(1, {1, 0, 1, 0}), "cut off"},
        {"seat out of range", badSeat, "seat"},
        {"game id character", badId, "game id"},
        {"game id longer than allowed", hugeId, "game id"},
        {"turn below -1", badTurn, "known turn"},
        {"ticks miscounted", encodeFrame(miscounted), "well-formed ticks"},
        {"ticks of nothing", encodeFrame(noTicks), "tick count"},
        {"ticks past the longest turn", encodeFrame(pastTheEnd), "longest turn"},
        {"ticks not ticks", frameOf(3, [&] {
             // The count stays 8, but the last byte of the encoded ticks is spoiled, so they no
             // longer decode.
             Blob p = payloadOf(ticks);
             p.back() = 0xff;
             return p;
         }()), "ticks"},
        {"chat control character", encodeFrame(control), "UTF-8"},
        {"chat broken UTF-8", encodeFrame(badUtf8), "UTF-8"},
        {"chat overlong UTF-8", encodeFrame(overlong), "UTF-8"},
        {"chat surrogate", encodeFrame(surrogate), "UTF-8"},
        {"chat too long", encodeFrame(tooMuch), "more than"},
        {"flag neither 0 nor 1", badFlag, "finished mark"},
        {"error code unknown", frameOf(9, {0, 0, 0, 0, 0, 0}), "error code"},
        {"no armies", encodeFrame(noArmies), "army count"},
        {"computer without army", encodeFrame(strayComputer), "computer seats"},
        {"levels miscounted", patched(hardSecond, levelsAt, {3}), "level count"},
        {"level beyond hard", patched(hardSecond, levelsAt + 2, {3}), "not 0 to 2"},
        {"level for a person", encodeFrame(hardPerson), "person's seat"},
        {"unpacks too far", encodeFrame(bomb), "more than"},
        {"not packed", notPackedFrame, "game file"},
        {"status asked of a seat out of range", encodeFrame(askOddSeat), "seat"},
        {"status asked of no game", encodeFrame(askNoId), "game id"},
        {"status of more than eight armies", encodeFrame(manyArmies), "army count"},
        {"status army name too long", encodeFrame(longName), "more than"},
        {"status turn of an army not there", encodeFrame(turnOfNoArmy), "beyond"},
    };
    // Each frame must be refused, with the case's phrase in the error.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(decodeFrame(c.frame, error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << " gave: " << error;
    }
}

// Levels go only with a game that has a seat off normal: a server that knows
// none still makes every other game, and cannot take a Hard seat for Normal.
TEST(Protocol, ComputerLevelsTravelOnlyWhenSomeSeatIsNotNormal)
{
    // Levels all 1 (Normal) encode exactly as no levels, and decode back to an empty list.
    CreateGame plain = std::get<CreateGame>(everyMessage()[11]);
    plain.levels.clear();
    CreateGame allNormal = plain;
    allNormal.levels = {1, 1, 1};
    EXPECT_EQ(encodeFrame(allNormal), encodeFrame(plain));
    std::string error;
    const auto back = decodeFrame(encodeFrame(plain), error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(std::get<CreateGame>(*back).levels.empty());

    // One Easy seat (0) makes the levels travel and come back as given.
    CreateGame easy = plain;
    easy.levels = {1, 1, 0};
    const auto easyBack = decodeFrame(encodeFrame(easy), error);
    ASSERT_TRUE(easyBack) << error;
    EXPECT_EQ(std::get<CreateGame>(*easyBack).levels, (std::vector<uint8_t>{1, 1, 0}));
}

// A sealed game's mark goes only with a sealed game, after everything an
// older program reads: a game made or joined without it is as before, and
// an older reader refuses a sealed one (its bytes left over) rather than
// take it for a game it can play.
TEST(Protocol, TheSealedMarkTravelsLastAndOnlyWhenSet)
{
    CreateGame plain = std::get<CreateGame>(everyMessage()[11]);
    plain.levels.clear();
    CreateGame sealed = plain;
    sealed.sealed = true;
    std::string error;
    const auto back = decodeFrame(encodeFrame(sealed), error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(std::get<CreateGame>(*back).sealed);
    // With no levels given, a sealed game still decodes with level 1 for each of its three armies.
    EXPECT_EQ(std::get<CreateGame>(*back).levels, (std::vector<uint8_t>{1, 1, 1}));
    const Blob plainFrame = encodeFrame(plain), sealedFrame = encodeFrame(sealed);
    ASSERT_GT(sealedFrame.size(), plainFrame.size());
    // The plain payload is a prefix of the sealed one, so the mark and anything written for it
    // come only after it.
    EXPECT_TRUE(std::equal(plainFrame.begin() + frameHeaderSize, plainFrame.end(), sealedFrame.begin() + frameHeaderSize))
        << "an older server reads the sealed game as far as it knows, then finds bytes left over";

    CreateGame hardSealed = plain;
    hardSealed.levels = {1, 1, 2};
    hardSealed.sealed = true;
    const auto hardBack = decodeFrame(encodeFrame(hardSealed), error);
    ASSERT_TRUE(hardBack) << error;
    EXPECT_TRUE(std::get<CreateGame>(*hardBack).sealed);
    EXPECT_EQ(std::get<CreateGame>(*hardBack).levels, hardSealed.levels);

    // A Welcome without the mark decodes as not sealed. The sealed Welcome here has an empty file.
    Welcome w = std::get<Welcome>(everyMessage()[1]);
    EXPECT_FALSE(std::get<Welcome>(*decodeFrame(encodeFrame(w), error)).sealed);
    w.sealed = true;
    w.file.clear();
    const auto welcomeBack = decodeFrame(encodeFrame(w), error);
    ASSERT_TRUE(welcomeBack) << error;
    EXPECT_TRUE(std::get<Welcome>(*welcomeBack).sealed);

    // The frame's last byte is the mark, and 2 is refused as neither 0 nor 1.
    Blob badMark = encodeFrame(sealed);
    badMark.back() = 2;
    EXPECT_FALSE(decodeFrame(badMark, error));
    EXPECT_NE(error.find("sealed mark"), std::string::npos) << error;
    // A View with an empty frame list is refused.
    EXPECT_FALSE(decodeFrame(encodeFrame(View{3, {}}), error)) << "a view with no frame";
}

TEST(Protocol, TextMayBeAnyLanguageButNoControl)
{
    EXPECT_TRUE(validText("Ready, Sir! Готов. 準備完了 🚀"));
    EXPECT_TRUE(validText(""));
    // Each is either a control character or a broken UTF-8 sequence. The empty string and mixed
    // scripts with an emoji pass.
    for (const char* bad : {"tab\there", "\x7f", "\xc2\x85", "\xf4\x90\x80\x80", "\xe2\x82", "\xff"})
        EXPECT_FALSE(validText(bad)) << bad;
}

} // namespace
} // namespace vxm::net
