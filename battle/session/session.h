// One battle's life, whoever sits at its seats: the one place where a battle
// is started, where each turn begins from its seed, and where one logic tick
// is stepped from a seat's input.
//
// A seat is whatever produces the input of a tick: the person at the window,
// the computer, a recorded turn, or (in net play) a player whose ticks
// arrive over the network. The session asks the current player's seat for
// each tick's input and does not care which kind it is; adding a kind of
// seat touches nothing here. Everything here works on the battle bound to
// the calling thread (battle/state/battleState.h), the seats included: a
// copy of a battle keeps its seats, and two battles never share one. It
// holds no window, GL or sound device, and runs headless in the arena, the
// soak, the tests, verification and the server exactly as in the battle
// program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "battle/core/logicTick.h"
#include "battle/record/replay.h"
#include "battle/session/options.h"

namespace vxm::session {

// What a new battle is made of: what the battle program's switches say.
struct BattleSetup {
    std::string map;                 // looked up as -map is
    std::vector<std::string> armies; // army files in player order, one to eight
    uint32_t computerPlayers = 0;    // bit p: player p is the computer's
};

// A fresh battle: every rule's state reset, the map and armies loaded, the
// first turn begun from `seed`. False with the reason in `error`, the
// battle then undefined.
bool startBattle(const BattleSetup& setup, uint32_t seed, std::string& error);

// How the battle program's switches open a battle: a new one (-map,
// -army), a received e-mail turn (-email FILE that exists), or a saved game
// resumed as hot-seat play (-load; its e-mail file is dropped), or a game
// watched again from its first turn (-watch, before all others). Nothing
// when they describe no battle ("No map on command line" in the log).
// Watching and resuming drop the e-mail file from `options`.
enum class Opening { Nothing, New, Received, Resumed, Watched };
Opening openingFromSwitches(Options& options);

// What the battle program loads around the battle itself, in the order its
// log tells it: effects before any game file, the catalogue's models after
// it, the scene once the armies stand.
struct Loading {
    std::function<void()> effects;
    std::function<void()> models;
    std::function<void()> scene;
};

// Loads the battle `opening` describes and starts its turn record (a
// received turn is checked against it first). False when it cannot be
// played; the log says why.
bool loadBattle(const Options& options, Opening opening, const Loading& loading);

// Every rule's state back to a fresh process's, with no map or army: what
// each battle, test and bench starts from.
void resetAll();

// The logic as the current player's turn begins, its start captured and its
// dice seeded with `seed`: vxm::beginTurn (battle/record/turnStart.h), the
// one way into a turn.
void beginTurn(uint32_t seed);

// The battle as a game file's turn begins, its dice seeded with `seed`: the
// file read with its computer players and memory, defeats taken as already
// announced, the turn begun. What every program of a net game, the server
// included, starts a turn from, so that all of them play it alike. Call it
// on a battle reset with resetAll(). False with a sentence, the battle then
// undefined.
bool beginTurnFromFile(const Bytes& file, uint32_t seed, std::string& error);

// A seat: the input of the next tick of the player it sits for.
class Seat {
public:
    virtual ~Seat() = default;
    virtual InputSnapshot nextInput() = 0;
};

// The person at this desk: input from the window.
class PersonSeat : public Seat {
public:
    explicit PersonSeat(std::function<InputSnapshot()> read) : read_(std::move(read)) {}
    InputSnapshot nextInput() override { return read_(); }

private:
    std::function<InputSnapshot()> read_;
};

// The computer, by the same orders and knowledge as a person.
class ComputerSeat : public Seat {
public:
    InputSnapshot nextInput() override;
};

// A recorded turn, tick by tick (replay and verification). begin() puts
// the battle back as the turn began and seeds its dice.
class RecordSeat : public Seat {
public:
    bool begin(const TurnRecord& turn, std::string& error) { return replay_.begin(turn, error); }
    bool done() const { return replay_.done(); }
    InputSnapshot nextInput() override { return replay_.nextTick(); }

private:
    TurnReplay replay_;
};

// Seats by player. A player without one is played by the computer if the
// battle says so (-cpu, the game file), else idles.
void sitDown(int player, std::shared_ptr<Seat> seat);
std::shared_ptr<Seat> seatOf(int player);

// One tick of the current player: input from their seat, recorded, run.
TickOutcome stepTick();
// One tick from a given input (the caller is the seat), recorded and run.
TickOutcome stepTick(const InputSnapshot& input);

} // namespace vxm::session
