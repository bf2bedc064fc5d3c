/*
 * Works out how a map fits a square image and paints it. previewLayout picks the cell size and the
 * centring offsets, drawMapCells fills one square per cell with that layout, and drawLoadingNotice
 * blanks the image beforehand.
 */
#include "tools/common/mapPreview.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>

#include "tools/common/palette.h"

namespace vxm {

PreviewLayout previewLayout(int imageSize, int width, int height)
{
    PreviewLayout layout;
    int longer = std::max(width, height);
    if (width < 1 || height < 1 || longer > imageSize)
        return layout;
    // A 64 x 40 map in 256 pixels gives cellSize 4 and top (64 - 40) * 4 / 2 = 48.
    layout.cellSize = imageSize / longer;
    if (height < width)
        layout.top = ((width - height) * layout.cellSize) / 2;
    else
        layout.left = ((height - width) * layout.cellSize) / 2;
    return layout;
}

void drawLoadingNotice(QImage& image, QPoint at)
{
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawText(at + QPoint(0, painter.fontMetrics().ascent()), loadingText);
}

void drawMapCells(QImage& image, const MapData& map)
{
    int side = std::min(image.width(), image.height());
    PreviewLayout layout = previewLayout(side, map.width, map.height);
    // A map whose cell count differs from width x height is not drawn at all.
    if (layout.cellSize == 0 || map.cells.size() != std::size_t(map.width) * map.height)
        return;
    QPainter painter(&image);
    int s = layout.cellSize;
    for (int x = 0; x < map.width; ++x)
        for (int y = 0; y < map.height; ++y)
            painter.fillRect(layout.left + s * x, layout.top + s * y, s, s, terrainColour(map.at(x, y)));
}

} // namespace vxm
