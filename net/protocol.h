// What a net game's programs say to each other: frames of a little-endian
// u32 length (the type and payload that follow) and a u16 message type,
// then the message's fields one by one, also little-endian.
//
// Everything that arrives came from someone else's program. A frame longer
// than maxFrameSize is refused before a byte of it is kept, every count and
// text is bounded, every number range-checked, and a message must use its
// payload exactly; the first fault becomes one sentence and the connection
// that sent it is closed. Large blobs (a game file, a long turn's ticks)
// travel deflated and are inflated only up to a fixed bound.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vxm::net {

using Blob = std::vector<uint8_t>;

inline constexpr uint16_t protocolVersion = 1;
inline constexpr std::size_t frameHeaderSize = 6;         // u32 length, u16 type
inline constexpr uint32_t maxFrameSize = 1u << 20;        // type + payload
inline constexpr std::size_t maxInflatedSize = 16u << 20; // a battle stream is about 1.5 MB
inline constexpr std::size_t keySize = 32;
inline constexpr std::size_t digestSize = 32;
inline constexpr std::size_t maxChatBytes = 400;
inline constexpr std::size_t maxSentenceBytes = 1000;
inline constexpr std::size_t maxGameIdBytes = 64;
inline constexpr std::size_t maxMapNameBytes = 255;
inline constexpr int maxSeats = 8;
inline constexpr int64_t maxTicksPerMessage = 20 * 60 * 60; // an hour of play in one message at most
inline constexpr std::size_t maxListedGames = 2000;

enum class MessageType : uint16_t {
    Hello = 1,
    Welcome = 2,
    Ticks = 3,
    TurnEnd = 4,
    TurnAccepted = 5,
    TurnRefused = 6,
    TurnStarted = 7,
    Chat = 8,
    Error = 9,
    Ping = 10,
    Pong = 11,
    CreateGame = 12,
    GameCreated = 13,
    ListGames = 14,
    GameList = 15,
    AskStatus = 16,
    GameStatus = 17,
    View = 18,
};
inline constexpr MessageType lastMessageType = MessageType::View;

enum class ErrorCode : uint16_t {
    BadMessage = 1,
    WrongVersion = 2,
    NoSuchGame = 3,
    RefusedInvitation = 4,
    NotYourTurn = 5,
    TooFast = 6,
    NotAllowed = 7,
    ServerFault = 8,
    Replaced = 9, // the seat connected again elsewhere
};
inline constexpr uint16_t highestErrorCode = 9;

// A player or watcher joins one seat of one game.
struct Hello {
    uint16_t version = protocolVersion;
    std::string gameId;
    int32_t seat = 0;
    std::array<uint8_t, keySize> key{};
    int64_t knownTurn = -1; // the last turn the client holds, -1: none
    int64_t knownTick = 0;  // ticks of that turn it holds
};

// The game as the current turn began, and that turn's ticks so far.
struct Welcome {
    std::string gameId;
    int32_t seat = 0;
    int64_t turnNumber = 0;
    int32_t player = 0; // whose turn
    uint32_t seed = 0;
    int32_t round = 0;
    bool finished = false;
    int32_t victor = -1;
    Blob file;         // the game file (battle and extra blocks)
    int64_t tickCount = 0;
    Blob ticks;        // the turn's ticks so far, as the turn record encodes them
    // A sealed game: the server plays it, `file` is empty, the seed is 0,
    // the ticks are the seat's own (none unless it is moving), and View
    // messages follow. Sent only when set, so that a program that knows no
    // sealed games refuses the Welcome rather than play without a battle.
    bool sealed = false;
};

struct Ticks {
    int64_t turnNumber = 0;
    int64_t firstTick = 0;
    int64_t count = 0;
    Blob ticks; // encoded runs of exactly `count` ticks
};

struct TurnEnd {
    int64_t turnNumber = 0;
    int64_t tickCount = 0;
    std::array<uint8_t, digestSize> digest{};
};

struct TurnAccepted {
    int64_t turnNumber = 0;
};

struct TurnRefused {
    int64_t turnNumber = 0;
    std::string reason;
};

struct TurnStarted {
    int64_t turnNumber = 0;
    int32_t player = 0;
    uint32_t seed = 0;
    int32_t round = 0;
    bool finished = false;
    int32_t victor = -1;
};

struct Chat {
    int32_t seat = 0; // filled in by the server
    std::string text;
};

struct Error {
    ErrorCode code = ErrorCode::BadMessage;
    std::string sentence;
};

struct Ping {
    uint64_t nonce = 0;
};

struct Pong {
    uint64_t nonce = 0;
};

struct CreateGame {
    std::string mapName;
    Blob map;                // a map file's bytes
    std::vector<Blob> armies; // army files' bytes in player order, one to eight
    uint32_t computers = 0;  // bit p: the server plays player p
    int32_t turnLimitHours = 0;
    // How well the server plays each seat, one an army (0 easy, 1 normal,
    // 2 hard; a person's seat 1), or none: every computer seat at normal.
    // Sent only when some seat is not at normal, so that a server without
    // levels still makes the games it can make as asked, and refuses the
    // others rather than play them at another level.
    std::vector<uint8_t> levels;
    // The server plays the game and sends each program its army's view.
    // Sent after the levels (all at normal when none are given) and only
    // when set, so that a server that knows no sealed games refuses the
    // message rather than make a game that shows every program everything.
    bool sealed = false;
};
inline constexpr uint8_t normalComputerLevel = 1;
inline constexpr uint8_t highestComputerLevel = 2;

struct GameCreated {
    std::string gameId;
    std::vector<std::array<uint8_t, keySize>> keys; // one per seat, in seat order
    std::string fingerprint;                        // of the server's certificate, as links carry it
};

struct ListGames {};

struct GameSummary {
    std::string gameId;
    std::string mapName;
    int32_t round = 0;
    int32_t player = 0;
    int64_t turnNumber = 0;
    int64_t turnSince = 0;
    bool finished = false;
    int32_t victor = -1;
};

struct GameList {
    std::vector<GameSummary> games;
};

// How one game stands, asked by anyone holding one of its seats' links,
// from anywhere, without joining: the seat's secret is checked as a Hello's
// is, and a wrong one is answered as a Hello's would be.
struct AskStatus {
    std::string gameId;
    int32_t seat = 0;
    std::array<uint8_t, keySize> key{};
};

struct GameStatus {
    GameSummary game;
    std::vector<std::string> armies; // the armies' names in player order
};
inline constexpr std::size_t maxArmyNameBytes = 255;

// A sealed game's army view after a tick, for one program: a view frame
// (net/sealed/viewFrame.h), whole after a join and a change to the view
// before it otherwise. Only its length is checked here; the program checks
// the frame against the view it holds, and a bad one closes the link.
struct View {
    int64_t turnNumber = 0;
    Blob frame;
};

using Message = std::variant<Hello, Welcome, Ticks, TurnEnd, TurnAccepted, TurnRefused, TurnStarted, Chat, Error, Ping,
                             Pong, CreateGame, GameCreated, ListGames, GameList, AskStatus, GameStatus, View>;

MessageType typeOf(const Message& message);

// The whole frame: header and payload.
Blob encodeFrame(const Message& message);

// A Welcome whose game file is already deflated (as the server stores it),
// so that a join costs no packing; `w.file` is ignored.
Blob encodeWelcome(const Welcome& w, const Blob& deflatedFile);

// The payload length a header announces, or nullopt with a sentence when the
// header itself is unacceptable (too long, too short, unknown type).
struct FrameHeader {
    uint32_t length = 0; // of the payload alone
    uint16_t type = 0;
};
std::optional<FrameHeader> decodeFrameHeader(const uint8_t* header, std::string& error);

// A message from its type and payload; nullopt with a sentence on any fault.
std::optional<Message> decodeMessage(uint16_t type, const uint8_t* payload, std::size_t size, std::string& error);

// One whole frame (header and payload exactly), for tests and fuzzing.
std::optional<Message> decodeFrame(const Blob& frame, std::string& error);

// Game ids: [A-Za-z0-9_-], 1 to 64 characters.
bool wellFormedGameId(const std::string& id);
// Well-formed UTF-8 without control characters other than none at all.
bool validText(const std::string& text);

// Deflated blobs: raw zlib stream; inflating stops at maxInflatedSize.
Blob deflateBlob(const Blob& data);
std::optional<Blob> inflateBlob(const uint8_t* data, std::size_t size, std::string& error);

} // namespace vxm::net
