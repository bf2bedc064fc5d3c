#include "vxm/netplay/sealedView.h"

#include <algorithm>
#include <vector>

#include "battle/state/messageLine.h"
#include "battle/state/soundDoor.h"
#include "net/sealed/viewFrame.h"

namespace vxm::netplay {

bool SealedView::take(const net::View& frame, std::string& error)
{
    std::optional<sealed::ArmyView> view =
        sealed::decodeViewFrame(frame.frame.data(), frame.frame.size(), held_ ? &*held_ : nullptr, error);
    if (!view)
        return false;
    // The program's own sentences (chat, the link, whose turn) stay on the
    // line beside the army's reports, which the view brings whole.
    Battle& b = viewed_.battle();
    std::vector<Message> own;
    for (const Message& m : b.messageLine)
        if (!held_ || std::none_of(held_->messages.begin(), held_->messages.end(),
                                   [&](const Message& v) { return v.text == m.text && v.expiry == m.expiry; }))
            own.push_back(m);
    viewed_.apply(*view);
    b.messageLine.insert(b.messageLine.begin(), own.begin(), own.end());
    for (const sealed::SoundHeard& s : view->sounds)
        playSoundAt(s.sample.c_str(), s.x, s.height, s.y);
    held_ = std::move(view);
    return true;
}

} // namespace vxm::netplay
