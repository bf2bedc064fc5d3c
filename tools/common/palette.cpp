/*
 * Maps terrain codes to colours through a fixed table of five entries, with a range check so that
 * any int32 code is handled.
 */
#include "tools/common/palette.h"

namespace vxm {

const std::array<QColor, paletteSize>& terrainPalette()
{
    static const std::array<QColor, paletteSize> colours = {
        QColor(0, 128, 0),     // Grass
        QColor(128, 128, 128), // Road
        QColor(0, 0, 255),     // Water
        QColor(192, 192, 192), // Bridge
        QColor(255, 0, 0),     // Wall
    };
    return colours;
}

QColor terrainColour(int32_t code)
{
    // Negative codes are caught here, before the cast to size_t.
    if (code < 0 || code >= paletteSize)
        return unknownTerrainColour;
    return terrainPalette()[std::size_t(code)];
}

} // namespace vxm
