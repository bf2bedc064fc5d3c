#include "visibility.h"

namespace vxm {

// Placeholder until the sight rules land: nobody sees anything new.
void updateVisibility() {}

int angleDistance(int a, int b)
{
    int d = ((b - a) % 256 + 256) % 256;
    return d > 128 ? 256 - d : d;
}

bool hasLineOfSight(float, float, float, float) { return true; }

} // namespace vxm
