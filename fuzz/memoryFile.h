// Allegro's loaders read through a PACKFILE; this one reads a byte buffer, so
// that a fuzz run hands the loader exactly the bytes our checks passed,
// without touching the disk.
#pragma once

#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vxm::fuzz {

struct MemoryFile {
    const uint8_t* data;
    long size;
    long pos = 0;
};

inline int memClose(void*) { return 0; }
inline int memGetc(void* u)
{
    auto* m = static_cast<MemoryFile*>(u);
    return m->pos < m->size ? m->data[m->pos++] : EOF;
}
inline int memUngetc(int c, void* u)
{
    auto* m = static_cast<MemoryFile*>(u);
    if (m->pos == 0)
        return EOF;
    --m->pos;
    return c;
}
inline long memRead(void* p, long n, void* u)
{
    auto* m = static_cast<MemoryFile*>(u);
    long got = std::max(0L, std::min(n, m->size - m->pos));
    if (got > 0)
        std::memcpy(p, m->data + m->pos, static_cast<std::size_t>(got));
    m->pos += got;
    return got;
}
inline int memPutc(int, void*) { return EOF; }
inline long memWrite(const void*, long, void*) { return 0; }
inline int memSeek(void* u, int offset)
{
    auto* m = static_cast<MemoryFile*>(u);
    if (offset < 0)
        return -1;
    m->pos = std::min(m->size, m->pos + offset);
    return 0;
}
inline int memEof(void* u)
{
    auto* m = static_cast<MemoryFile*>(u);
    return m->pos >= m->size;
}
inline int memError(void*) { return 0; }

inline const PACKFILE_VTABLE memoryVtable = {memClose, memGetc,  memUngetc, memRead, memPutc,
                                             memWrite, memSeek,  memEof,    memError};

} // namespace vxm::fuzz
