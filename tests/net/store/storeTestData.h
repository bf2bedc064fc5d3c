// The games, turns and files the store tests write, made from a number so
// that a test can tell what a killed writer must have stored for each turn
// without having been told.
#pragma once

#include <string>
#include <vector>

#include "net/store/gameStore.h"

namespace vxm::test {

inline net::Blob patternBytes(std::size_t size, uint64_t seed)
{
    net::Blob out(size);
    uint64_t x = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        out[i] = uint8_t(x >> 56);
    }
    return out;
}

// A turn's ticks of about 6 KB, as a real turn's record runs.
inline net::StoredTurn turnFor(int64_t n)
{
    return net::StoredTurn{n,
                           int32_t(n % 8),
                           uint32_t(n * 2654435761u),
                           patternBytes(6000 + std::size_t(n % 7), uint64_t(n)),
                           100 + n,
                           patternBytes(32, uint64_t(n) + 1000000)};
}

inline net::Blob fileFor(int64_t n)
{
    net::Blob file = patternBytes(20000, uint64_t(n) ^ 0xf11e);
    for (int i = 0; i < 8; ++i)
        file[std::size_t(i)] = uint8_t(uint64_t(n) >> (8 * i));
    return file;
}

inline net::Blob liveFor(int64_t n) { return patternBytes(900, uint64_t(n) ^ 0x11fe); }

// The game as turn n begins.
inline net::GameRow rowFor(const std::string& id, int64_t n)
{
    net::GameRow row;
    row.id = id;
    row.mapName = "Twin Rivers";
    row.round = int32_t(n / 8 + 1);
    row.currentPlayer = int32_t(n % 8);
    row.turnNumber = n;
    row.turnSince = 1700000000 + n;
    row.turnLimitHours = 24;
    row.turnSeed = uint32_t(n * 40503u + 7);
    return row;
}

inline std::vector<net::SeatRow> seatsFor(int count)
{
    std::vector<net::SeatRow> seats;
    for (int s = 0; s < count; ++s)
        seats.push_back(net::SeatRow{s, "Army " + std::to_string(s), patternBytes(32, uint64_t(s) + 77), s % 3 == 2});
    return seats;
}

} // namespace vxm::test
