// Every view frame a program of a sealed game reads comes from the server,
// which may be anyone's. The input is tried as a whole frame and as a change
// to a view the program holds; whatever decodes must be a view that passes
// the checks, must encode again, whole and as the same change, to frames
// that decode to the same view, and must make a viewed battle.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/sealed/viewFrame.h"
#include "net/sealed/viewedBattle.h"

using namespace vxm;
using namespace vxm::sealed;

namespace {

// The view the program holds when a change comes: a little of everything,
// as the seed's first frame makes it.
const ArmyView& heldView()
{
    static const ArmyView held = [] {
        ArmyView v;
        v.sequence = 1;
        v.army = 0;
        v.mapWidth = v.mapHeight = 16;
        v.terrain = std::make_shared<const std::vector<int32_t>>(256, 0);
        v.lastPlayer = 1;
        v.hotkeys.fill(-1);
        OwnUnit tank;
        tank.slot = 1;
        tank.unit.present = tank.unit.placed = true;
        tank.unit.x = tank.unit.y = 2;
        tank.unit.shellType[0] = tank.unit.shellType[1] = -1;
        v.ownUnits = {tank};
        Contact c;
        c.id = 1;
        c.player = 1;
        c.x = c.y = 9;
        v.contacts = {c};
        v.smoke = {{5, 5, 3}};
        return v;
    }();
    return held;
}

void roundTrip(const ArmyView& v, const ArmyView* previous)
{
    static ViewedBattle viewed;
    std::string error;
    if (!checkView(v).empty())
        std::abort();
    viewed.apply(v);
    const FrameBytes whole = encodeViewFrame(nullptr, v);
    const std::optional<ArmyView> again = decodeViewFrame(whole.data(), whole.size(), nullptr, error);
    if (!again || !(*again == v))
        std::abort();
    if (previous) {
        const FrameBytes change = encodeViewFrame(previous, v);
        const std::optional<ArmyView> changed = decodeViewFrame(change.data(), change.size(), previous, error);
        if (!changed || !(*changed == v))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    if (std::optional<ArmyView> v = decodeViewFrame(data, size, nullptr, error))
        roundTrip(*v, nullptr);
    if (std::optional<ArmyView> v = decodeViewFrame(data, size, &heldView(), error))
        roundTrip(*v, &heldView());
    return 0;
}
