#include "fixedMath.h"

#include <cmath>

#include <allegro.h>

namespace vxm {

Fixed toFixed(double x)
{
    // Allegro saturates out-of-range values but would cast a NaN blindly.
    return std::isnan(x) ? 0 : ftofix(x);
}
double fromFixed(Fixed x) { return fixtof(x); }
Fixed intToFixed(int x) { return itofix(x); }
int fixedToInt(Fixed x) { return fixtoi(x); }

Fixed fixedMul(Fixed a, Fixed b) { return fixmul(a, b); }
Fixed fixedSqrt(Fixed x) { return fixsqrt(x); }
Fixed fixedAtan2(Fixed sinePart, Fixed cosinePart) { return fixatan2(sinePart, cosinePart); }
Fixed fixedSin(Fixed angle) { return fixsin(angle); }
Fixed fixedCos(Fixed angle) { return fixcos(angle); }
Fixed fixedAsin(Fixed x) { return fixasin(x); }

namespace {
// Any float, reduced to a whole number of degrees within a few turns of zero
// with the same angle mod 360 as truncation would give; NaN becomes 0.
double saneDegrees(float degrees)
{
    if (!(degrees == degrees))
        return 0.0;
    double whole = std::trunc(static_cast<double>(degrees));
    if (whole > 3600.0 || whole < -3600.0)
        whole = std::fmod(whole, 360.0);
    return static_cast<double>(degrees) - std::trunc(static_cast<double>(degrees)) + whole;
}
} // namespace

int wholeBinaryDegrees(float degrees)
{
    return static_cast<int>(std::trunc(saneDegrees(degrees)) * degreesToBinary);
}

int truncatedBinaryDegrees(float degrees)
{
    return static_cast<int>(saneDegrees(degrees) * degreesToBinary);
}

} // namespace vxm
