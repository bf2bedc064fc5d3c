// The battle's exact arithmetic: Allegro 4's 16.16 fixed-point routines.
//
// Sight, ballistics and hit location were tuned against these routines, with
// their table sine and cosine (half a binary degree apart), their rounding and
// their saturation, so the rules call them by name through this header rather
// than the float library. Angles here are binary degrees, 256 to a full turn,
// bearing 0 toward +y and 64 toward +x. Allegro must be installed first (even
// with SYSTEM_NONE): its routines report errors through a pointer that only
// installation sets.
#pragma once

#include <cstdint>

namespace vxm {

using Fixed = int32_t;

inline constexpr Fixed fixedOne = 0x10000;
inline constexpr Fixed fixedLargest = 0x7FFFFFFF;

// Degrees to binary degrees. Not 256/360: every figure of the catalogue was
// balanced with this factor, so half-widths and bearings depend on it.
inline constexpr double degreesToBinary = 0.708333;

// Float to fixed, rounded to nearest; beyond +-32767 it saturates; NaN is 0.
Fixed toFixed(double x);
double fromFixed(Fixed x);
Fixed intToFixed(int x);
// Rounded to the nearest whole number, halves up.
int fixedToInt(Fixed x);

// Saturates instead of overflowing.
Fixed fixedMul(Fixed a, Fixed b);
// 0 for zero and negative arguments.
Fixed fixedSqrt(Fixed x);
// Binary-degree bearing of (sine part, cosine part), -128..128; 0 for (0, 0).
Fixed fixedAtan2(Fixed sinePart, Fixed cosinePart);
// Table look-ups on binary-degree angles.
Fixed fixedSin(Fixed angle);
Fixed fixedCos(Fixed angle);
// Binary degrees, -64..64; 0 outside -1..1.
Fixed fixedAsin(Fixed x);

// Degrees to binary degrees as the sight rules take them: whole degrees,
// scaled, truncated toward zero (45 -> 31, 180 -> 127). For half-widths.
int wholeBinaryDegrees(float degrees);
// Degrees scaled, then truncated toward zero (a turret direction: 90 -> 63).
// Figures read from a game file may be anything; they come out as some angle
// of the same turn, never as an undefined conversion.
int truncatedBinaryDegrees(float degrees);

} // namespace vxm
