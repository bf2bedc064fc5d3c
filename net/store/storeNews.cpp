/*
 * Carries store news in two ways. NewsHub hands a message to every listener registered in this
 * process for one database file. For PostgreSQL's NOTIFY, a message is packed as a channel-length
 * byte, the channel and the payload, then base64-encoded and cut by newsPieces into lines of the
 * form "v1 ID INDEX COUNT TEXT". NewsAssembler::take gathers such lines per message id, in index
 * order, and returns the channel and payload once the last piece has come. checkNews bounds what
 * is sent, and take keeps both the pieces a message may have and the number of unfinished messages
 * bounded.
 */
#include "net/store/storeNews.h"

#include <charconv>
#include <cstdio>

namespace vxm::net::detail {

namespace {

// The channel's length travels in the single byte at the front of the packed message, so 255 is
// the most it can state.
constexpr std::size_t maxChannel = 255;
// Below NOTIFY's 8000 bytes with room for the piece's header.
constexpr std::size_t pieceText = 7800;
// At most eight pieces a message: 8 × 7800 = 62,400 base64 characters, which decode to at most
// 46,800 bytes.
constexpr uint32_t maxPieces = 8;
// How many messages may be part-received at once before the one begun longest ago is dropped to
// make room.
constexpr std::size_t maxUnfinished = 64;

const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value 0 to 63 of one base64 character, its place in alphabet; -1 for any other character,
// '=' included.
int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// True only when the whole of text is a number in base. An empty text, any character after the
// digits, or a value that does not fit in T all fail.
template <typename T>
bool parseNumber(std::string_view text, T& value, int base = 10)
{
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

// Splits "a b c d e" into exactly five words, or fails.
bool words(std::string_view text, std::string_view (&out)[5])
{
    // The fifth word is the rest of text, spaces and all. Two spaces in a row yield an empty word,
    // which the number checks in take then refuse.
    for (int i = 0; i < 4; ++i) {
        const std::size_t space = text.find(' ');
        if (space == std::string_view::npos)
            return false;
        out[i] = text.substr(0, space);
        text.remove_prefix(space + 1);
    }
    out[4] = text;
    return true;
}

} // namespace

// These limits match what take accepts when it rebuilds a message: the channel fits its length
// byte and the payload stays within maxNewsPayload.
void checkNews(const std::string& channel, const Blob& payload)
{
    if (channel.size() > maxChannel)
        throw StoreError("news channel of " + std::to_string(channel.size()) + " bytes; at most "
                         + std::to_string(maxChannel) + " are sent");
    if (payload.size() > maxNewsPayload)
        throw StoreError("news of " + std::to_string(payload.size()) + " bytes; at most "
                         + std::to_string(maxNewsPayload) + " are sent");
}

// Every caller with the same canonical path gets the same hub while any of them holds it. The
// registry keeps only weak pointers, so once the last holder lets go, the next call makes a fresh
// hub.
std::shared_ptr<NewsHub> NewsHub::forFile(const std::string& canonicalPath)
{
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<NewsHub>> hubs;
    std::lock_guard lock(mutex);
    std::shared_ptr<NewsHub> hub = hubs[canonicalPath].lock();
    if (!hub) {
        hub = std::make_shared<NewsHub>();
        hubs[canonicalPath] = hub;
    }
    // Hubs of files no longer open are let go as they are met.
    for (auto it = hubs.begin(); it != hubs.end();)
        it = it->second.expired() ? hubs.erase(it) : std::next(it);
    return hub;
}

int NewsHub::add(NewsListener listener)
{
    std::lock_guard lock(mutex_);
    // Tokens count up from 1. Each listener is held by a shared_ptr so that deliver can run it
    // after the lock is released.
    listeners_[nextToken_] = std::make_shared<NewsListener>(std::move(listener));
    return nextToken_++;
}

void NewsHub::remove(int token)
{
    std::lock_guard lock(mutex_);
    // An unknown or already removed token erases nothing.
    listeners_.erase(token);
}

void NewsHub::deliver(const std::string& channel, const Blob& payload)
{
    // The listeners are copied under the lock. One removed while delivery runs is still called
    // this once, its copy kept alive by the shared_ptr; one added meanwhile is first called on the
    // next delivery.
    std::vector<std::shared_ptr<NewsListener>> listeners;
    {
        std::lock_guard lock(mutex_);
        for (auto& [token, listener] : listeners_)
            listeners.push_back(listener);
    }
    // Called without the lock, so that a listener may publish in turn.
    for (auto& listener : listeners)
        (*listener)(channel, payload);
}

std::string base64(const uint8_t* data, std::size_t size)
{
    std::string out;
    // Four characters for every three bytes or part of three: 5 bytes reserve (5 + 2) / 3 × 4 = 8.
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        const uint32_t a = data[i];
        const uint32_t b = i + 1 < size ? data[i + 1] : 0;
        const uint32_t c = i + 2 < size ? data[i + 2] : 0;
        const uint32_t word = a << 16 | b << 8 | c;
        out += alphabet[word >> 18 & 63];
        out += alphabet[word >> 12 & 63];
        // A last group of one byte ends in "==", and a last group of two bytes ends in a single
        // '='.
        out += i + 1 < size ? alphabet[word >> 6 & 63] : '=';
        out += i + 2 < size ? alphabet[word & 63] : '=';
    }
    return out;
}

std::optional<Blob> fromBase64(std::string_view text)
{
    // Only padded base64 is read: its length must be a multiple of four.
    if (text.size() % 4 != 0)
        return std::nullopt;
    Blob out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            // '=' is taken only in the last group, at place 3, or at place 2 when place 3 is also
            // '='. Anywhere else it reaches sextet and fails.
            if (last && k >= 2 && text[i + k] == '=' && (k == 3 || text[i + 3] == '=')) {
                v[k] = 0;
                ++padding;
                continue;
            }
            v[k] = sextet(text[i + k]);
            if (v[k] < 0)
                return std::nullopt;
        }
        const uint32_t word = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        out.push_back(uint8_t(word >> 16));
        // Each '=' drops one byte of the group: one '=' gives two bytes, two give one.
        if (padding < 2)
            out.push_back(uint8_t(word >> 8));
        if (padding < 1)
            out.push_back(uint8_t(word));
    }
    return out;
}

std::vector<std::string> newsPieces(const std::string& channel, const Blob& payload, uint64_t messageId)
{
    checkNews(channel, payload);
    Blob raw;
    raw.reserve(1 + channel.size() + payload.size());
    raw.push_back(uint8_t(channel.size()));
    raw.insert(raw.end(), channel.begin(), channel.end());
    raw.insert(raw.end(), payload.begin(), payload.end());
    const std::string text = base64(raw.data(), raw.size());
    // raw always holds at least the length byte, so text has four characters or more. A
    // 10,000-character text makes (10000 + 7799) / 7800 = 2 pieces, of 7800 and 2200 characters.
    const std::size_t count = text.empty() ? 1 : (text.size() + pieceText - 1) / pieceText;
    char id[17];
    // Sixteen zero-padded hex digits, the exact width take requires of the id.
    std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(messageId));
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < count; ++i)
        pieces.push_back("v1 " + std::string(id) + " " + std::to_string(i) + " " + std::to_string(count) + " "
                         + text.substr(i * pieceText, pieceText));
    return pieces;
}

std::optional<std::pair<std::string, Blob>> NewsAssembler::take(std::string_view piece)
{
    std::string_view word[5];
    uint64_t id = 0;
    uint32_t index = 0;
    uint32_t count = 0;
    if (!words(piece, word) || word[0] != "v1" || word[1].size() != 16 || !parseNumber(word[1], id, 16)
        || !parseNumber(word[2], index) || !parseNumber(word[3], count) || count == 0 || count > maxPieces
        || index >= count || word[4].size() > pieceText)
        return std::nullopt;

    // A piece 0 always begins the message afresh, dropping whatever was gathered under the same
    // id. The entry with the smallest age, the one begun longest ago, is evicted only when the
    // table is full and the id is new.
    if (index == 0) {
        if (partial_.size() >= maxUnfinished && !partial_.count(id)) {
            auto oldest = partial_.begin();
            for (auto it = partial_.begin(); it != partial_.end(); ++it)
                if (it->second.age < oldest->second.age)
                    oldest = it;
            partial_.erase(oldest);
        }
        partial_[id] = Partial{count, {}, 0, ++clock_};
    }
    auto it = partial_.find(id);
    // A later piece whose message has no entry is dropped, whether its piece 0 never came, was
    // evicted, or the message was given up.
    if (it == partial_.end())
        return std::nullopt;
    Partial& p = it->second;
    // A changed count, or a piece that is skipped or repeated, gives up the whole message, not
    // only this piece.
    if (p.count != count || p.next != index) {
        partial_.erase(it);
        return std::nullopt;
    }
    p.data.append(word[4]);
    if (++p.next < p.count)
        return std::nullopt;

    const std::optional<Blob> raw = fromBase64(p.data);
    partial_.erase(it);
    // The decoded bytes must hold the length byte and the whole channel it names, and the rest,
    // the payload, must be within maxNewsPayload. The entry is already erased, so a bad message is
    // gone either way.
    if (!raw || raw->empty() || 1 + std::size_t((*raw)[0]) > raw->size()
        || raw->size() - 1 - (*raw)[0] > maxNewsPayload)
        return std::nullopt;
    const std::size_t channelSize = (*raw)[0];
    std::string channel(raw->begin() + 1, raw->begin() + 1 + std::ptrdiff_t(channelSize));
    Blob payload(raw->begin() + 1 + std::ptrdiff_t(channelSize), raw->end());
    return std::make_pair(std::move(channel), std::move(payload));
}

} // namespace vxm::net::detail
