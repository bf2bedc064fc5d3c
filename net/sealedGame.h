// A sealed game as the server plays it: the battle of the turn in play,
// stepped tick by tick as the mover's ticks arrive, one filter for each army
// and the last view each army was sent. No program of a sealed game holds
// the battle; each is sent its army's view after every tick that changed it.
//
// An army's programs all hold the view it was last sent: a program that
// joins gets that view whole, and every army's next change is made against
// it, so that every connection of one army takes the same frames. A tick
// that changes nothing an army sees sends that army nothing.
//
// The filters live as long as the game is held, across its turns: what an
// army remembers (the ids of units it keeps in sight, the smoke it saw laid)
// is theirs. A game read again from the store starts with new filters, which
// know no smoke laid before; they forget, and never tell more.
//
// One object is used by one thread at a time (the game's jobs run in order),
// though not always the same thread: it binds its own battle for each call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/battleHost.h"
#include "net/sealed/armyFilter.h"
#include "net/sealed/armyView.h"

namespace vxm::net {

class SealedGame {
public:
    // Gets each army's frame as it is made; army from 0.
    using Send = std::function<void(int army, const Blob& frame)>;

    // The battle as turn `turnNumber` begins from `file` (unpacked) and its
    // dice, and every army's view of it sent. False with a sentence.
    bool beginTurn(const Blob& file, uint32_t seed, int64_t turnNumber, const Send& send, std::string& error);

    // Plays `runs` of the turn in play through the rules, sending the views
    // after each tick; it stops where the turn ends. The ticks played.
    int64_t play(const std::vector<TickRun>& runs, const Send& send);

    // The army's view whole, as the base of the frames the army is sent next.
    Blob wholeView(int army);

    int64_t turnNumber() const { return turnNumber_; }
    bool begun() const { return live_.begun(); }
    bool turnEnded() const { return live_.ended(); }
    const std::vector<TickRun>& played() const { return live_.played(); }
    const Blob& turnStartFile() const { return startFile_; }
    uint32_t seed() const { return seed_; }
    int armies() const { return static_cast<int>(filters_.size()); }

private:
    void sendViews(const std::vector<sealed::SoundHeard>& sounds, const Send& send);

    LiveTurn live_;
    Blob startFile_;
    uint32_t seed_ = 0;
    int64_t turnNumber_ = -1;
    std::vector<sealed::ArmyFilter> filters_;
    std::vector<std::optional<sealed::ArmyView>> sent_; // by army
    sealed::TickFacts facts_;
    bool factsRead_ = false;
    std::vector<sealed::SoundHeard> heard_; // in the tick being played
};

} // namespace vxm::net
