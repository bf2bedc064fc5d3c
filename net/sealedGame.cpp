/*
 * Runs the server's copy of a sealed turn and turns it into one view per army. beginTurn starts
 * the live turn, records where it began, routes the battle's sounds into heard_ and adds any
 * missing filters before sending the first views. play steps each tick and calls sendViews after
 * it. sendViews encodes each army's view as a change from the one last stored in sent_, which
 * wholeView also encodes whole.
 */
#include "net/sealedGame.h"

#include "battle/simulation/visibility.h"
#include "battle/state/battleState.h"
#include "net/sealed/viewFrame.h"

namespace vxm::net {

bool SealedGame::beginTurn(const Blob& file, uint32_t seed, int64_t turnNumber, const Send& send, std::string& error)
{
    if (!live_.begin(file, seed, error))
        return false;
    startFile_ = file;
    seed_ = seed;
    turnNumber_ = turnNumber;
    Battle& b = live_.battle();
    BattleScope bound(b);
    // The flags every army's own turn is seen through, as a program that
    // enters a turn's file sets them.
    updateVisibility();
    b.outlets->sound = [this](const char* sample, float x, float height, float y) {
        heard_.push_back({sample, x, height, y});
    };
    // Example: lastPlayer 2 and playerCount 8 give 3 armies. Filters are only ever added, so those
    // from earlier turns keep what they remember.
    const int armies = std::max(0, std::min(b.lastPlayer + 1, playerCount));
    for (int a = static_cast<int>(filters_.size()); a < armies; ++a)
        filters_.emplace_back(a);
    sent_.resize(filters_.size());
    factsRead_ = false; // the map may be another after a game is read again
    sendViews({}, send);
    return true;
}

int64_t SealedGame::play(const std::vector<TickRun>& runs, const Send& send)
{
    int64_t ticks = 0;
    for (const TickRun& run : runs)
        for (int32_t i = 0; i < run.count && live_.begun() && !live_.ended(); ++i) {
            // The sound outlet appends during step, so this leaves only this tick's sounds.
            heard_.clear();
            live_.step(run.tick);
            ++ticks;
            sendViews(heard_, send);
        }
    return ticks;
}

void SealedGame::sendViews(const std::vector<sealed::SoundHeard>& sounds, const Send& send)
{
    Battle& b = live_.battle();
    BattleScope bound(b);
    // The previous facts are passed in except on the first read after beginTurn.
    facts_ = sealed::readTick(b, sounds, factsRead_ ? &facts_ : nullptr);
    factsRead_ = true;
    for (sealed::ArmyFilter& filter : filters_) {
        sealed::ArmyView view = filter.view(b, facts_);
        std::optional<sealed::ArmyView>& last = sent_[static_cast<std::size_t>(filter.army())];
        // An unchanged view leaves last as the base for the next change.
        if (last && sealed::changesNothing(*last, view))
            continue;
        const Blob frame = sealed::encodeViewFrame(last ? &*last : nullptr, view);
        last = std::move(view);
        // With an empty send, last still moves on, so later frames are changes against a view no
        // one received.
        if (send)
            send(filter.army(), frame);
    }
}

Blob SealedGame::wholeView(int army)
{
    if (army < 0 || army >= armies())
        return {};
    std::optional<sealed::ArmyView>& last = sent_[static_cast<std::size_t>(army)];
    // A view made here becomes the base that later change frames build on.
    if (!last) {
        BattleScope bound(live_.battle());
        last = filters_[static_cast<std::size_t>(army)].view(live_.battle(), facts_);
    }
    return sealed::encodeViewFrame(nullptr, *last);
}

} // namespace vxm::net
