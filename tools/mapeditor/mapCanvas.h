// The map being edited and the editor's drawing tools on it.
//
// The pointer can leave the view while a button is held, so cells handed to
// the tools may lie outside the map or be negative; every tool writes only
// the cells inside the map. The flood fill keeps its own stack, because a
// region can be the whole 256 x 256 map.
#pragma once

#include <array>
#include <cstdint>

#include "battle/data/mapFile.h"

namespace vxm {

class MapCanvas {
public:
    static constexpr int defaultSize = 64;

    int mapWidth = defaultSize;
    int mapHeight = defaultSize;

    bool inside(int x, int y) const { return x >= 0 && x < mapWidth && y >= 0 && y < mapHeight; }
    // Any cell of the 256 x 256 store; outside it, -1.
    int32_t cell(int x, int y) const;
    // Writes only inside the map; true when written.
    bool setCell(int x, int y, int32_t code);

    // The rectangle from (x0, y0) to (x0 + dx, y0 + dy), both ends included.
    void outlineRect(int x0, int y0, int dx, int dy, int32_t code);
    void fillCells(int x0, int y0, int dx, int dy, int32_t code);
    // Turns the 4-connected region of `target` around (x, y) into
    // `replacement`; nothing when the start cell does not hold `target` or
    // when both are the same.
    void floodFill(int x, int y, int32_t target, int32_t replacement);

    // A new map of the given size, all Grass; cells outside it keep theirs.
    void newMap(int width, int height);
    // Takes a map read from a file (its sizes already checked by the reader).
    void load(const MapData& map);
    MapData toMap() const;

private:
    std::array<std::array<int32_t, maxMapSize>, maxMapSize> cells_{};
};

} // namespace vxm
