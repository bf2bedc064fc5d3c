// Where a unit's turret stands on its turned, stepping hull.
#include <gtest/gtest.h>

#include "battle/state/battleState.h"
#include "battle/presentation/units.h"

namespace vxm {
namespace {

TEST(UnitsTest, TurretFollowsHullHeadingAndStep)
{
    // Each case gives a hull type, a heading and the progress of a step, and the turret offset
    // expected. Hull 1's mount sits on the centre, so only the step moves it.
    struct Case {
        const char* what;
        int32_t hull, heading;
        float step;
        float x, y, z;
    };
    // Medium hull mount (0, 0.175, 0); artillery truck mount (0, 0.175, -0.14).
    const Case cases[] = {
        {"facing +y, standing", 1, 0, 0.0f, 0.0f, 0.175f, 0.0f},
        {"facing +x, half a step", 1, 1, 0.5f, 0.5f, 0.175f, 0.0f},
        {"facing -x, half a step", 1, 3, 0.5f, -0.5f, 0.175f, 0.0f},
        {"mount behind the centre, facing +y", 2, 0, 0.0f, 0.0f, 0.175f, -0.14f},
        {"mount behind the centre, facing -y", 2, 2, 0.0f, 0.0f, 0.175f, 0.14f},
        {"mount behind the centre, facing +x, stepping", 2, 1, 0.3f, 0.16f, 0.175f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Value-initialised, so every field the case does not set starts at zero.
        Unit u{};
        u.hullType = c.hull;
        u.heading = c.heading;
        u.stepProgress = c.step;
        // In the last case the mount's -0.14 turns onto x at heading 1 and adds to the 0.3 step:
        // 0.3 - 0.14 = 0.16, with z back at 0.
        Vec3 t = turretOffset(u);
        EXPECT_NEAR(t.x(), c.x, 1e-5f);
        EXPECT_NEAR(t.y(), c.y, 1e-5f);
        EXPECT_NEAR(t.z(), c.z, 1e-5f);
    }
}

} // namespace
} // namespace vxm
