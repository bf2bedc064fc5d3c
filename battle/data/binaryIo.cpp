/*
 * Writes and reads little-endian int32 and float values and length-prefixed strings, with
 * ByteReader and ByteWriter built on those helpers. A float travels as its bit pattern through the
 * int32 path, so the bytes do not depend on the host's byte order. A string is an int32 length
 * that counts a terminating zero, then the characters, then the zero. The file helpers read a
 * whole file up to a size cap and write a file through a temporary that is renamed into place.
 */
#include "battle/data/binaryIo.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <unistd.h>

namespace vxm {

void putInt32(uint8_t* at, int32_t v)
{
    // Unsigned, so the shifts are well defined; 0x01020304 is stored as 04 03 02 01.
    uint32_t u = static_cast<uint32_t>(v);
    at[0] = static_cast<uint8_t>(u);
    at[1] = static_cast<uint8_t>(u >> 8);
    at[2] = static_cast<uint8_t>(u >> 16);
    at[3] = static_cast<uint8_t>(u >> 24);
}

void putFloat(uint8_t* at, float v)
{
    uint32_t u;
    // memcpy carries the float's exact bits into the integer, with no numeric conversion.
    std::memcpy(&u, &v, 4);
    putInt32(at, static_cast<int32_t>(u));
}

int32_t getInt32(const uint8_t* at)
{
    uint32_t u = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
    return static_cast<int32_t>(u);
}

float getFloat(const uint8_t* at)
{
    uint32_t u = static_cast<uint32_t>(getInt32(at));
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

bool ByteReader::readInt32(int32_t& out)
{
    // A short read moves pos_ to the end, so every later read fails as well.
    if (remaining() < 4) {
        pos_ = size_;
        return false;
    }
    out = getInt32(data_ + pos_);
    pos_ += 4;
    return true;
}

bool ByteReader::readFloat(float& out)
{
    if (remaining() < 4) {
        pos_ = size_;
        return false;
    }
    out = getFloat(data_ + pos_);
    pos_ += 4;
    return true;
}

bool ByteReader::readString(std::string& out)
{
    int32_t length;
    if (!readInt32(length))
        return false;
    // The length includes the terminator, so 0 or a negative value is refused, as is one longer
    // than the bytes left.
    if (length < 1 || static_cast<std::size_t>(length) > remaining())
        return false;
    const char* p = reinterpret_cast<const char*>(data_ + pos_);
    // The text ends at the first zero byte, but the whole length is skipped: length 5 with
    // "abc\0\0" gives "abc" and moves 5 bytes on.
    out.assign(p, strnlen(p, static_cast<std::size_t>(length)));
    pos_ += static_cast<std::size_t>(length);
    return true;
}

bool ByteReader::skip(std::size_t n)
{
    if (remaining() < n)
        return false;
    pos_ += n;
    return true;
}

void ByteWriter::int32(int32_t v)
{
    uint8_t b[4];
    putInt32(b, v);
    out_.insert(out_.end(), b, b + 4);
}

void ByteWriter::float32(float v)
{
    uint8_t b[4];
    putFloat(b, v);
    out_.insert(out_.end(), b, b + 4);
}

void ByteWriter::string(std::string_view s)
{
    // "abc" is written as length 4, then a, b, c and a zero byte.
    int32(static_cast<int32_t>(s.size() + 1));
    bytes(s.data(), s.size());
    out_.push_back(0);
}

void ByteWriter::bytes(const void* p, std::size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
}

std::string fileNamePart(std::string_view path)
{
    // Cuts after the last '/', '\' or ':': "C:\a\b.vxa" gives "b.vxa".
    std::size_t cut = path.find_last_of("/\\:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

bool readWholeFile(const std::string& path, Bytes& out, std::string& error, std::size_t maxBytes)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    out.clear();
    uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        out.insert(out.end(), buffer, buffer + n);
        // Reading stops once the cap is passed, so at most maxBytes plus one 65536-byte buffer is
        // held.
        if (out.size() > maxBytes)
            break;
    }
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        error = path + ": read error";
        return false;
    }
    // A file of exactly maxBytes is accepted; only a larger one is refused.
    if (out.size() > maxBytes) {
        out.clear();
        error = path + ": it is larger than " + std::to_string(maxBytes) + " bytes, more than the format can hold";
        return false;
    }
    return true;
}

bool writeFileAtomically(const std::string& path, const Bytes& bytes, std::string& error)
{
    std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // An empty file counts as written without calling fwrite.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    // The data is flushed and synced to disk before the rename, so the file that replaces path is
    // complete.
    ok = fsync(fileno(f)) == 0 && ok;
    // errno is kept from before fclose, which may change it; EIO stands in when it is zero.
    int savedErrno = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        error = path + ": " + std::strerror(savedErrno ? savedErrno : EIO);
        std::remove(temp.c_str());
        return false;
    }
    std::error_code ec;
    // The rename replaces path in one step, so a reader sees either the old file or the new one.
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        error = path + ": " + ec.message();
        // A failed rename removes the temporary, leaving path as it was.
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace vxm
