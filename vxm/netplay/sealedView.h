// What the window of a sealed net game shows: its army's views as they come
// from the server, built into the window's own battle, which then holds no
// unit the player cannot see. The window draws, picks and plans paths on it
// as on any battle; the rules never run here.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "battle/state/battleState.h"
#include "net/protocol.h"
#include "net/sealed/armyView.h"
#include "net/sealed/viewedBattle.h"

namespace vxm::netplay {

class SealedView {
public:
    // Builds into `window`, emptied of every unit first.
    explicit SealedView(Battle& window) : viewed_(window) {}

    // A frame from the server, checked against the view held; false with
    // the decoder's sentence, and nothing changed.
    bool take(const net::View& frame, std::string& error);
    // After a join the next frame is whole.
    void forget() { held_.reset(); }
    bool holdsView() const { return held_.has_value(); }

private:
    sealed::ViewedBattle viewed_;
    std::optional<sealed::ArmyView> held_;
};

} // namespace vxm::netplay
