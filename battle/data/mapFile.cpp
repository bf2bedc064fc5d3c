/*
 * Converts map files to and from MapData and reads or writes them on disk. readMapFile caps the
 * read at maxMapFileSize before decodeMap checks the sizes and the cell count, and writing goes
 * through writeFileAtomically.
 */
#include "battle/data/mapFile.h"

namespace vxm {

bool decodeMap(const Bytes& bytes, const std::string& fileName, ShortMap shortMap, MapData& out, std::string& error)
{
    ByteReader in(bytes);
    int32_t width, height;
    if (!in.readInt32(width) || !in.readInt32(height)) {
        error = "map file " + fileName + ": too short to hold its width and height";
        return false;
    }
    // Checking the sizes before multiplying keeps cellCount at most 65536 and the byte count in
    // the test below far from overflow.
    if (width < 1 || width > maxMapSize || height < 1 || height > maxMapSize) {
        error = "map file " + fileName + ": size " + std::to_string(width) + " x " + std::to_string(height) +
                " is outside 1..256";
        return false;
    }
    std::size_t cellCount = std::size_t(width) * height;
    // Example: a 3 x 2 map needs 24 bytes after its 8-byte header; a 28-byte file holds 5 cells,
    // so Refuse fails it while KeepGrass leaves the sixth cell as Grass. Bytes past the last cell
    // are ignored.
    if (shortMap == ShortMap::Refuse && in.remaining() < cellCount * 4) {
        error = "map file " + fileName + ": holds " + std::to_string(in.remaining() / 4) + " of its " +
                std::to_string(cellCount) + " cells";
        return false;
    }
    MapData map(width, height, Grass);
    for (std::size_t i = 0; i < cellCount; ++i)
        if (!in.readInt32(map.cells[i]))
            break; // a short file keeps the rest as Grass
    out = std::move(map);
    return true;
}

Bytes encodeMap(const MapData& map)
{
    ByteWriter out;
    out.int32(map.width);
    out.int32(map.height);
    for (int32_t code : map.cells)
        out.int32(code);
    return std::move(out.data());
}

bool readMapFile(const std::string& path, ShortMap shortMap, MapData& out, std::string& error)
{
    Bytes bytes;
    if (!readWholeFile(path, bytes, error, maxMapFileSize)) {
        error = "map file " + error;
        return false;
    }
    return decodeMap(bytes, fileNamePart(path), shortMap, out, error);
}

bool writeMapFile(const std::string& path, const MapData& map, std::string& error)
{
    return writeFileAtomically(path, encodeMap(map), error);
}

} // namespace vxm
