// Invitation links are pasted from chat windows and mails. What parses must
// format back to a link that parses to the same seat of the same game.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<vxm::net::InvitationLink> link = vxm::net::parseLink(text, error);
    if (!link) {
        if (error.empty())
            std::abort();
        return 0;
    }
    const std::string again = vxm::net::formatLink(*link);
    const std::optional<vxm::net::InvitationLink> back = vxm::net::parseLink(again, error);
    if (!back || back->host != link->host || back->port != link->port || back->gameId != link->gameId ||
        back->seat != link->seat || back->key != link->key || back->fingerprint != link->fingerprint)
        std::abort();
    return 0;
}
