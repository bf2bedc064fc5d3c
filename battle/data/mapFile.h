// Map files (.vxt): two int32 sizes and one int32 terrain code per cell,
// column by column. Shared by the battle program and every tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/data/binaryIo.h"

namespace vxm {

enum Terrain : int32_t { Grass = 0, Road = 1, Water = 2, Bridge = 3, Wall = 4 };
inline constexpr int terrainCount = 5;
inline constexpr int maxMapSize = 256;
// Two sizes and the cells of the largest map; no reader looks further.
inline constexpr std::size_t maxMapFileSize = 8 + std::size_t(maxMapSize) * maxMapSize * 4;

struct MapData {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<int32_t> cells; // cell (x, y) at x * height + y, as in the file

    MapData() = default;
    MapData(int32_t w, int32_t h, int32_t fill = Grass) : width(w), height(h), cells(std::size_t(w) * h, fill) {}
    int32_t at(int x, int y) const { return cells[std::size_t(x) * height + y]; }
    int32_t& at(int x, int y) { return cells[std::size_t(x) * height + y]; }
};

// What to do with a file shorter than its sizes promise: the battle keeps the
// missing cells as Grass, the editing tools refuse the file.
enum class ShortMap { KeepGrass, Refuse };

// Parses map bytes; `fileName` names the file in the error sentence. Sizes
// outside 1..256 are refused; terrain codes are kept as they are.
bool decodeMap(const Bytes& bytes, const std::string& fileName, ShortMap shortMap, MapData& out, std::string& error);
Bytes encodeMap(const MapData& map);

bool readMapFile(const std::string& path, ShortMap shortMap, MapData& out, std::string& error);
bool writeMapFile(const std::string& path, const MapData& map, std::string& error);

} // namespace vxm
