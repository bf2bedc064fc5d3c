/*
 * Implements the editor's cell store and tools. Every cell lives in a fixed maxMapSize-square
 * array, and mapWidth and mapHeight mark the corner in use. The tools take points that may lie off
 * the map: setCell and floodFill test inside(), and fillCells clips its range, so none of them
 * writes outside that corner. load is the one writer that trusts its input and copies whatever
 * size the MapData carries.
 */
#include "tools/mapeditor/mapCanvas.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vxm {

// Bounds are the whole store, not the map, so a cell beyond mapWidth still returns whatever it
// last held.
int32_t MapCanvas::cell(int x, int y) const
{
    if (x < 0 || x >= maxMapSize || y < 0 || y >= maxMapSize)
        return -1;
    return cells_[std::size_t(x)][std::size_t(y)];
}

bool MapCanvas::setCell(int x, int y, int32_t code)
{
    if (!inside(x, y))
        return false;
    cells_[std::size_t(x)][std::size_t(y)] = code;
    return true;
}

// Example: (1,1) with dx 3 and dy 2 writes rows 1 and 3 over columns 1..4, then columns 1 and 4
// over rows 1..3; the corners are written twice, and setCell drops any part off the map.
void MapCanvas::outlineRect(int x0, int y0, int dx, int dy, int32_t code)
{
    for (int i = 0; i <= dx; ++i) {
        setCell(x0 + i, y0, code);
        setCell(x0 + i, y0 + dy, code);
    }
    for (int i = 0; i <= dy; ++i) {
        setCell(x0, y0 + i, code);
        setCell(x0 + dx, y0 + i, code);
    }
}

void MapCanvas::fillCells(int x0, int y0, int dx, int dy, int32_t code)
{
    // Clipped first: a drag far outside the view must not loop over cells
    // that can never be written.
    int left = std::max(x0, 0), right = std::min(x0 + dx, mapWidth - 1);
    int top = std::max(y0, 0), bottom = std::min(y0 + dy, mapHeight - 1);
    for (int x = left; x <= right; ++x)
        for (int y = top; y <= bottom; ++y)
            cells_[std::size_t(x)][std::size_t(y)] = code;
}

void MapCanvas::floodFill(int x, int y, int32_t target, int32_t replacement)
{
    // Required: with equal values every replaced cell would still match target, so neighbours
    // would push each other back onto the stack forever.
    if (target == replacement)
        return;
    std::vector<std::pair<int, int>> pending{{x, y}};
    while (!pending.empty()) {
        auto [cx, cy] = pending.back();
        pending.pop_back();
        if (!inside(cx, cy) || cells_[std::size_t(cx)][std::size_t(cy)] != target)
            continue;
        cells_[std::size_t(cx)][std::size_t(cy)] = replacement;
        pending.push_back({cx, cy - 1});
        pending.push_back({cx + 1, cy});
        pending.push_back({cx, cy + 1});
        pending.push_back({cx - 1, cy});
    }
}

void MapCanvas::newMap(int width, int height)
{
    mapWidth = width;
    mapHeight = height;
    // dx and dy are inclusive extents, so a 64-wide map fills columns 0..63.
    fillCells(0, 0, width - 1, height - 1, Grass);
}

void MapCanvas::load(const MapData& map)
{
    mapWidth = map.width;
    mapHeight = map.height;
    for (int x = 0; x < map.width; ++x)
        for (int y = 0; y < map.height; ++y)
            cells_[std::size_t(x)][std::size_t(y)] = map.at(x, y);
}

MapData MapCanvas::toMap() const
{
    MapData out(mapWidth, mapHeight);
    for (int x = 0; x < mapWidth; ++x)
        for (int y = 0; y < mapHeight; ++y)
            out.at(x, y) = cells_[std::size_t(x)][std::size_t(y)];
    return out;
}

} // namespace vxm
