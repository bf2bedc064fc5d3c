// The colours in which every tool shows terrain codes.
//
// A map file comes from another player and may hold any int32 in a cell, so
// looking a colour up never indexes past the five known codes: an unknown
// code is drawn black, which stands out on every terrain colour.
#pragma once

#include <array>
#include <cstdint>

#include <QColor>

namespace vxm {

inline constexpr int paletteSize = 5;

const std::array<QColor, paletteSize>& terrainPalette();
QColor terrainColour(int32_t code);
inline const QColor unknownTerrainColour{0, 0, 0};

} // namespace vxm
