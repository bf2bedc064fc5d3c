/*
 * Checks that invitation links survive formatLink and parseLink unchanged, and that parseLink
 * refuses every malformed link with an error naming what is wrong. The first test covers host
 * names, IPv4 and IPv6 hosts. The second builds each bad link from the parts of a good one, so
 * that each case breaks exactly one rule.
 */
#include <gtest/gtest.h>

#include "net/link.h"

namespace vxm::net {
namespace {

InvitationLink sample()
{
    InvitationLink l;
    l.host = "games.example.org";
    l.port = 24680;
    l.gameId = "Ab-9_z";
    l.seat = 3;
    // The key and the fingerprint are each 32 bytes. They get different patterns so that the round
    // trip would show it if they were swapped or shifted.
    for (uint8_t i = 0; i < 32; ++i) {
        l.key[i] = static_cast<uint8_t>(i * 7 + 1);
        l.fingerprint[i] = static_cast<uint8_t>(255 - i);
    }
    return l;
}

TEST(Link, FormatsAndParsesBackForNamesAndBothAddressKinds)
{
    // "::1" and "fe80::1:2" need brackets in the text so their colons are not read as the port
    // separator. Each host must still parse back to the same plain string.
    for (const std::string host : {"games.example.org", "192.168.1.20", "::1", "fe80::1:2"}) {
        InvitationLink l = sample();
        l.host = host;
        const std::string text = formatLink(l);
        std::string error;
        const std::optional<InvitationLink> back = parseLink(text, error);
        ASSERT_TRUE(back) << text << ": " << error;
        EXPECT_EQ(back->host, host);
        EXPECT_EQ(back->port, l.port);
        EXPECT_EQ(back->gameId, l.gameId);
        EXPECT_EQ(back->seat, l.seat);
        EXPECT_EQ(back->key, l.key);
        EXPECT_EQ(back->fingerprint, l.fingerprint);
        // Formatting the parsed link gives the same text again, so a link has only one spelling.
        EXPECT_EQ(formatLink(*back), text);
    }
    // The text starts at position 0 with scheme, host:port, game and seat in that order. The key
    // follows as the first query parameter.
    EXPECT_EQ(formatLink(sample()).find("vexmoor://games.example.org:24680/Ab-9_z/3?key="), 0u);
}

TEST(Link, RefusesAnythingOdd)
{
    const std::string good = formatLink(sample());
    // The key lies between "?key=" (five characters past the '?') and the '#'. The fingerprint is
    // everything after the '#'. The cases reuse both so that only the part under test is wrong.
    const std::size_t q = good.find('?'), h = good.find('#');
    const std::string key = good.substr(q + 5, h - q - 5), print = good.substr(h + 1);
    auto with = [&](const std::string& authorityAndPath, const std::string& query, const std::string& fragment) {
        return "vexmoor://" + authorityAndPath + "?" + query + "#" + fragment;
    };
    struct Case {
        std::string text;
        std::string says;
    };
    const Case cases[] = {
        {"", "does not start"},
        {"http://h:1/g/0?key=" + key + "#" + print, "does not start"},
        {"VEXMOOR://h:1/g/0?key=" + key + "#" + print, "does not start"},
        {with("h:1/g/0", "key=" + key, ""), "fingerprint"},
        {"vexmoor://h:1/g/0?key=" + key, "no server fingerprint"},
        {"vexmoor://h:1/g/0#" + print, "no key"},
        {with("h:1/g/0", "key=" + key + "&x=1", print), "exactly one parameter"},
        {with("h:1/g/0", "secret=" + key, print), "exactly one parameter"},
        {with("h:1/g/0", "key=" + key.substr(1), print), "key"},
        {with("h:1/g/0", "key=" + key + "A", print), "key"},
        {with("h:1/g/0", "key=" + key.substr(0, 42) + "B", print), "key"}, // stray low bits: a second spelling
        {with("h:1/g/0", "key=" + key.substr(0, 42) + "+", print), "key"},
        {with("h:1/g/0", "key=" + key, print + "="), "fingerprint"},
        {with("h:1/g/0 ", "key=" + key, print), "space"},
        {with("h:1/g/0\n", "key=" + key, print), "space"},
        {with("h/g/0", "key=" + key, print), "no port"},
        {with("h:1", "key=" + key, print), "names no game"},
        {with("h/g", "key=" + key, print), "port"},
        {with("h:0/g/0", "key=" + key, print), "port"},
        {with("h:65536/g/0", "key=" + key, print), "port"},
        {with("h:080/g/0", "key=" + key, print), "port"},
        {with("h:-1/g/0", "key=" + key, print), "port"},
        {with(":1/g/0", "key=" + key, print), "server name"},
        {with("h_x:1/g/0", "key=" + key, print), "server name"},
        {with("a..b:1/g/0", "key=" + key, print), "server name"},
        {with("user@h:1/g/0", "key=" + key, print), "server name"},
        {with("[::1:1/g/0", "key=" + key, print), "IPv6"},
        {with("[zz::1]:1/g/0", "key=" + key, print), "IPv6"},
        {with("h:1//0", "key=" + key, print), "game name"},
        {with("h:1/g.x/0", "key=" + key, print), "game name"},
        {with("h:1/" + std::string(65, 'g') + "/0", "key=" + key, print), "game name"},
        {with("h:1/g", "key=" + key, print), "names no seat"},
        {with("h:1/g/8", "key=" + key, print), "seat"},
        {with("h:1/g/01", "key=" + key, print), "seat"},
        {with("h:1/g/0/", "key=" + key, print), "seat"},
        {with("h:1/g/", "key=" + key, print), "seat"},
        {good + std::string(600, 'A'), "too long"},
    };
    // Each case must be refused. The error must also contain the case's phrase, which shows the
    // refusal came from the intended check.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parseLink(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " gave: " << error;
    }
}

} // namespace
} // namespace vxm::net
