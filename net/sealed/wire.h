// The view frame's field writer and reader: varints (zigzag for signed
// figures), single floats and short texts, little-endian.
//
// The reader keeps the first fault as a sentence naming the field, and every
// read after it fails, so that a decoder may read on and test once. A count
// is checked against its bound before anything is made room for.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vxm::sealed::wire {

class Writer {
public:
    void byte(uint8_t v) { out.push_back(v); }
    void count(uint64_t v)
    {
        while (v >= 0x80) {
            out.push_back(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    void number(int64_t v) { count((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
    void real(float v)
    {
        const uint32_t bits = std::bit_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    void text(const std::string& s)
    {
        count(s.size());
        out.insert(out.end(), s.begin(), s.end());
    }

    std::vector<uint8_t> out;
};

class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool ok() const { return error.empty(); }
    bool atEnd() const { return pos_ == size_; }
    void fail(const std::string& field, const std::string& why)
    {
        if (ok())
            error = "the view frame's " + field + " " + why;
    }

    uint8_t byte(const std::string& field)
    {
        if (!ok())
            return 0;
        if (pos_ == size_) {
            fail(field, "is cut off");
            return 0;
        }
        return data_[pos_++];
    }
    // A varint of at most ten bytes, within [0, most].
    uint64_t count(const std::string& field, uint64_t most)
    {
        uint64_t v = 0;
        for (int shift = 0; ok(); shift += 7) {
            const uint8_t b = byte(field);
            if (shift == 63 && b > 1) {
                fail(field, "is longer than any number");
                return 0;
            }
            v |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80))
                break;
        }
        if (ok() && v > most)
            fail(field, "is " + std::to_string(v) + ", more than " + std::to_string(most));
        return ok() ? v : 0;
    }
    int64_t number(const std::string& field, int64_t low, int64_t high)
    {
        const uint64_t z = count(field, UINT64_MAX);
        const int64_t v = static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1);
        if (ok() && (v < low || v > high))
            fail(field, "is " + std::to_string(v) + ", outside " + std::to_string(low) + " to " + std::to_string(high));
        return ok() ? v : 0;
    }
    int32_t number32(const std::string& field, int64_t low, int64_t high)
    {
        return static_cast<int32_t>(number(field, low, high));
    }
    // A finite single float.
    float real(const std::string& field)
    {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= uint32_t(byte(field)) << (8 * i);
        const float v = std::bit_cast<float>(bits);
        if (ok() && !std::isfinite(v))
            fail(field, "is not a finite number");
        return ok() ? v : 0.0f;
    }
    bool flag(const std::string& field)
    {
        const uint8_t v = byte(field);
        if (ok() && v > 1)
            fail(field, "is neither 0 nor 1");
        return v == 1;
    }
    // Printable text of at most `most` bytes: no control characters, no zero.
    std::string text(const std::string& field, std::size_t most)
    {
        const std::size_t n = count(field + "'s length", most);
        if (!ok())
            return {};
        if (size_ - pos_ < n) {
            fail(field, "is cut off");
            return {};
        }
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        for (unsigned char c : s)
            if (c < 0x20 || c == 0x7f) {
                fail(field, "holds a control character");
                return {};
            }
        return s;
    }

    std::string error;

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

} // namespace vxm::sealed::wire
