// Drawing a whole map into a square image, as the generator's preview and the
// launcher's preview both show it: the largest whole number of pixels per cell
// that fits the longer side, the shorter side centred, the rest white.
//
// Drawing happens in two steps because the tools repaint between them: first
// the white image with its "Loading..." notice, then the cells over it.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>

#include "battle/data/mapFile.h"

namespace vxm {

struct PreviewLayout {
    int cellSize = 0; // pixels per cell
    int left = 0;
    int top = 0;
};

// Layout of a width x height map in a square image of imageSize pixels.
// Sizes outside 1..imageSize give cellSize 0 (nothing is drawn) rather than a
// division by zero.
PreviewLayout previewLayout(int imageSize, int width, int height);

inline const QString loadingText = QStringLiteral("Loading...");

// Fills the image white and writes "Loading..." in black with the top left
// of its text at `at`.
void drawLoadingNotice(QImage& image, QPoint at);

// Fills each cell's square with its terrain colour; pixels outside the map
// keep what they held.
void drawMapCells(QImage& image, const MapData& map);

} // namespace vxm
