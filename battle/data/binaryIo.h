// Little-endian field-by-field reading and writing of the suite's file formats,
// and the atomic file write every writer of the suite goes through.
//
// All formats of the suite are headerless sequences of int32, float32 and
// length-prefixed strings. Files come from other players, so the reader never
// trusts a count: every read is bounds-checked and a failed read leaves the
// reader in a failed state that the caller turns into one clear error.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vxm {

using Bytes = std::vector<uint8_t>;

class ByteReader {
public:
    explicit ByteReader(const Bytes& bytes) : data_(bytes.data()), size_(bytes.size()) {}
    ByteReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool readInt32(int32_t& out);
    bool readFloat(float& out);
    // A suite string: int32 length counting the terminating zero, then the
    // bytes. The text is taken up to the first zero byte inside that length.
    bool readString(std::string& out);
    bool skip(std::size_t n);

    std::size_t offset() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

class ByteWriter {
public:
    void int32(int32_t v);
    void float32(float v);
    void string(std::string_view s); // length + 1, bytes, zero
    void bytes(const void* p, std::size_t n);
    void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
    Bytes& data() { return out_; }

private:
    Bytes out_;
};

void putInt32(uint8_t* at, int32_t v);
void putFloat(uint8_t* at, float v);
int32_t getInt32(const uint8_t* at);
float getFloat(const uint8_t* at);

// The last component of a path (after the last '/', '\\' or ':').
std::string fileNamePart(std::string_view path);

// Reads a whole file; false with a sentence in `error` when it cannot be read.
// A file larger than `maxBytes` is refused after reading one byte past the
// limit, so a device or a runaway file never fills the memory.
bool readWholeFile(const std::string& path, Bytes& out, std::string& error, std::size_t maxBytes = SIZE_MAX);

// Writes beside the target and renames over it only once everything is on
// disk, so a failed write never leaves a half-written file in its place.
bool writeFileAtomically(const std::string& path, const Bytes& bytes, std::string& error);

} // namespace vxm
