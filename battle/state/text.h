// Text: the battle's small string value of fixed capacity.
//
// Every name and path in the battle program passes through buffers of a known
// size (the e-mail game file and the unit record store names in 64 bytes), so
// the value type itself refuses to grow: whatever does not fit is cut off,
// never written past the end.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace vxm {

class Text {
public:
    static constexpr std::size_t capacity = 255;

    Text() { data_[0] = '\0'; }
    Text(const char* s) { assign(s ? std::string_view(s) : std::string_view()); }
    Text(std::string_view s) { assign(s); }
    Text(const std::string& s) { assign(s); }

    Text& operator=(std::string_view s) { assign(s); return *this; }
    Text& operator=(const char* s) { assign(s ? std::string_view(s) : std::string_view()); return *this; }
    Text& operator=(const std::string& s) { assign(s); return *this; }

    const char* c_str() const { return data_; }
    std::size_t size() const { return std::strlen(data_); }
    bool empty() const { return data_[0] == '\0'; }
    std::string str() const { return data_; }
    operator std::string_view() const { return data_; }

    Text operator+(std::string_view s) const {
        Text t(*this);
        t += s;
        return t;
    }
    Text& operator+=(std::string_view s) {
        std::size_t n = size();
        std::size_t take = std::min(s.size(), capacity - n);
        std::memcpy(data_ + n, s.data(), take);
        data_[n + take] = '\0';
        return *this;
    }
    bool operator==(std::string_view s) const { return std::string_view(data_) == s; }

private:
    void assign(std::string_view s) {
        std::size_t take = std::min(s.size(), capacity);
        std::memcpy(data_, s.data(), take);
        data_[take] = '\0';
    }
    char data_[capacity + 1];
};

} // namespace vxm
