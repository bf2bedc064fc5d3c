/*
 * Parses and formats invitation links and does the base64url coding of their key and fingerprint.
 * parseLink takes the text apart from the end: the fingerprint after '#', then the single key=
 * parameter after '?', then HOST:PORT before the first '/', then GAME/SEAT. It stops with one
 * sentence at the first part that fails. formatLink writes the same shape back, putting brackets
 * around any host that holds a colon.
 */
#include "net/link.h"

#include "net/protocol.h"

namespace vxm::net {

namespace {

// A character's index here is its 6-bit value; valueOf is the inverse.
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::string_view scheme = "vexmoor://";
constexpr std::size_t mostHostBytes = 253;

int valueOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '-')
        return 62;
    if (c == '_')
        return 63;
    return -1;
}

// Letters, digits, '-' and '.', not starting with '.' or '-', not ending with '.', and with no
// empty label between two dots; a dotted IPv4 address passes as a name.
bool hostName(const std::string& h)
{
    if (h.empty() || h.size() > mostHostBytes || h.front() == '.' || h.front() == '-' || h.back() == '.')
        return false;
    for (char c : h)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    return h.find("..") == std::string::npos;
}

// Only a loose check: hex digits, ':' and '.' for an IPv4 tail, with at least one ':'; the groups
// are not counted.
bool ipv6(const std::string& h)
{
    if (h.size() < 2 || h.size() > 45)
        return false;
    for (char c : h)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.'))
            return false;
    return h.find(':') != std::string::npos;
}

// Decimal without sign, leading zeros or more digits than needed.
bool decimal(const std::string& s, long most, long& out)
{
    // Five digits cover 65535 and keep `out` far from overflowing; "0" alone passes but "05" does
    // not, so each number has one spelling.
    if (s.empty() || s.size() > 5 || (s.size() > 1 && s[0] == '0'))
        return false;
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    return out <= most;
}

} // namespace

// Bits gather in `acc`, and whenever six or more wait, the top six become a character; 32 bytes
// are 256 bits, giving 42 characters with 4 bits left over.
std::string base64url(const uint8_t* data, std::size_t size)
{
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        acc = acc << 8 | data[i];
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += alphabet[(acc >> bits) & 63];
        }
    }
    // Leftover bits are moved to the top of one last character with zero low bits, and no '='
    // padding is added.
    if (bits > 0)
        out += alphabet[(acc << (6 - bits)) & 63];
    return out;
}

bool fromBase64url(const std::string& text, uint8_t* out, std::size_t size)
{
    // (size * 8 + 5) / 6 rounds bits / 6 up: 32 bytes need 43 characters, 9 bytes need 12.
    if (text.size() != (size * 8 + 5) / 6)
        return false;
    uint32_t acc = 0;
    int bits = 0;
    std::size_t n = 0;
    for (char c : text) {
        const int v = valueOf(c);
        if (v < 0)
            return false;
        acc = acc << 6 | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[n++] = static_cast<uint8_t>(acc >> bits);
        }
    }
    // The unused low bits of the last character must be zero, so that each
    // key has one spelling only.
    return n == size && (acc & ((1u << bits) - 1)) == 0;
}

std::optional<InvitationLink> parseLink(const std::string& text, std::string& error)
{
    auto fail = [&](const std::string& why) -> std::optional<InvitationLink> {
        error = "The invitation link " + why + ".";
        return std::nullopt;
    };
    // The length cap comes before any other work on the text.
    if (text.size() > 600)
        return fail("is too long");
    if (text.compare(0, scheme.size(), scheme) != 0)
        return fail("does not start with vexmoor://");
    // Rejects space, control characters, DEL and every byte outside ASCII.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            return fail("holds a space or a character links do not use");
    std::string rest = text.substr(scheme.size());
    // The fingerprint is all text after the first '#', so a second '#' lands in it and fails
    // decoding; '?' is looked for only before that.
    const std::size_t hash = rest.find('#');
    if (hash == std::string::npos)
        return fail("has no server fingerprint after #");
    const std::string fingerprint = rest.substr(hash + 1);
    rest.resize(hash);
    const std::size_t question = rest.find('?');
    if (question == std::string::npos)
        return fail("has no key");
    const std::string query = rest.substr(question + 1);
    rest.resize(question);
    // After "key=", any '&', '=' or '?' means a second or malformed parameter.
    if (query.compare(0, 4, "key=") != 0 || query.find_first_of("&=?", 4) != std::string::npos)
        return fail("must have exactly one parameter, key=");

    InvitationLink link;
    if (!fromBase64url(query.substr(4), link.key.data(), link.key.size()))
        return fail("has a key that is not 43 base64url characters");
    if (!fromBase64url(fingerprint, link.fingerprint.data(), link.fingerprint.size()))
        return fail("has a fingerprint that is not 43 base64url characters");

    std::string authority;
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return fail("names no game");
    authority = rest.substr(0, slash);
    const std::string path = rest.substr(slash + 1);

    std::string port;
    // In the bracketed form the port must follow "]:" directly; "[::1]8080" fails.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos || close + 1 >= authority.size() || authority[close + 1] != ':')
            return fail("has an IPv6 address without ]:PORT after it");
        link.host = authority.substr(1, close - 1);
        port = authority.substr(close + 2);
        if (!ipv6(link.host))
            return fail("has a malformed IPv6 address");
    } else {
        const std::size_t colon = authority.find(':');
        if (colon == std::string::npos)
            return fail("names no port");
        link.host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (!hostName(link.host))
            return fail("has a malformed server name");
    }
    // decimal allows 0, so the port's lower bound is checked here.
    long number = 0;
    if (!decimal(port, 65535, number) || number == 0)
        return fail("has a port that is not 1 to 65535");
    link.port = static_cast<uint16_t>(number);

    // The path splits at its first '/', so a seat part like "3/x" fails as a number.
    const std::size_t split = path.find('/');
    if (split == std::string::npos)
        return fail("names no seat");
    link.gameId = path.substr(0, split);
    if (!wellFormedGameId(link.gameId))
        return fail("has a game name that is not 1 to 64 letters, digits, - or _");
    // The seat's upper bound is maxSeats - 1.
    if (!decimal(path.substr(split + 1), maxSeats - 1, number))
        return fail("has a seat that is not 0 to 7");
    link.seat = static_cast<int32_t>(number);
    return link;
}

std::string formatLink(const InvitationLink& link)
{
    // A colon in the host can only be IPv6, which needs brackets to keep it apart from the port.
    const bool v6 = link.host.find(':') != std::string::npos;
    return std::string(scheme) + (v6 ? "[" + link.host + "]" : link.host) + ":" + std::to_string(link.port) + "/" +
           link.gameId + "/" + std::to_string(link.seat) + "?key=" + base64url(link.key.data(), link.key.size()) +
           "#" + base64url(link.fingerprint.data(), link.fingerprint.size());
}

} // namespace vxm::net
