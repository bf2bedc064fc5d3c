// Invitation links: vexmoor://HOST:PORT/GAME/SEAT?key=SECRET#FINGERPRINT.
//
// Holding a seat's link is the right to play that seat, and the fingerprint
// in it is how the program knows it reached the server that made the link;
// so a link is parsed strictly and anything odd (a second '?', an unknown
// parameter, a key of the wrong length, spaces, a port of 0) refuses the
// whole link rather than guessing. HOST is a name, an IPv4 address or an
// IPv6 address in brackets; SEAT is the player number, 0 to 7; the key and
// the fingerprint are 32 bytes each in unpadded base64url.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vxm::net {

struct InvitationLink {
    std::string host; // without brackets
    uint16_t port = 0;
    std::string gameId;
    int32_t seat = 0;
    std::array<uint8_t, 32> key{};
    std::array<uint8_t, 32> fingerprint{};
};

// nullopt with a sentence in `error` on the first fault.
std::optional<InvitationLink> parseLink(const std::string& text, std::string& error);
std::string formatLink(const InvitationLink& link);

std::string base64url(const uint8_t* data, std::size_t size);
// Unpadded base64url of exactly `size` bytes into `out`; false on any fault.
bool fromBase64url(const std::string& text, uint8_t* out, std::size_t size);

} // namespace vxm::net
