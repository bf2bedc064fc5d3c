#include "battle/session/session.h"

#include <array>

#include "battle/computer/computer.h"
#include "battle/core/battleFiles.h"
#include "battle/core/pathField.h"
#include "battle/core/switches.h"
#include "battle/core/turnFlow.h"
#include "battle/record/replay.h"
#include "battle/record/turnRecorder.h"
#include "battle/record/turnStart.h"
#include "battle/simulation/dice.h"
#include "battle/simulation/projectiles.h"
#include "battle/simulation/visibility.h"
#include "battle/state/battleState.h"
#include "battle/state/messageLine.h"

namespace vxm::session {

namespace {
std::array<std::shared_ptr<Seat>, playerCount> seats;
} // namespace

void resetAll()
{
    resetBattleState();
    resetSwitches();
    resetLogicTick();
    releasePathWindow();
    clearProjectiles();
    clearMessages();
    computer::resetComputer();
    for (auto& seat : seats)
        seat.reset();
}

bool startBattle(const BattleSetup& setup, uint32_t seed, std::string& error)
{
    resetAll();
    if (setup.armies.empty() || setup.armies.size() > static_cast<std::size_t>(playerCount)) {
        error = "a battle needs one to eight armies";
        return false;
    }
    mapName = setup.map;
    lastPlayer = static_cast<int32_t>(setup.armies.size()) - 1;
    for (std::size_t p = 0; p < setup.armies.size(); ++p)
        armyFiles[p] = setup.armies[p];
    computerPlayers = setup.computerPlayers;
    if (!loadMap(mapName.str())) {
        error = "the map " + setup.map + " could not be loaded";
        return false;
    }
    resetOccupancy();
    if (!loadArmies()) {
        error = "the armies could not be loaded";
        return false;
    }
    beginTurn(seed);
    return true;
}

void beginTurn(uint32_t seed)
{
    enterTurnStart();
    captureTurnStart();
    seedDice(seed);
}

InputSnapshot ComputerSeat::nextInput() { return computer::computerTick(); }

void sitDown(int player, std::shared_ptr<Seat> seat) { seats.at(static_cast<std::size_t>(player)) = std::move(seat); }

std::shared_ptr<Seat> seatOf(int player) { return seats.at(static_cast<std::size_t>(player)); }

TickOutcome stepTick(const InputSnapshot& input)
{
    recordTick(input);
    return runLogicTick(input);
}

TickOutcome stepTick()
{
    const std::shared_ptr<Seat>& seat = seats.at(static_cast<std::size_t>(currentPlayer));
    InputSnapshot input;
    if (seat)
        input = seat->nextInput();
    else if (isComputerPlayer(currentPlayer))
        input = computer::computerTick();
    return stepTick(input);
}

} // namespace vxm::session
