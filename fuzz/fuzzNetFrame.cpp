// Every frame a server or a client reads comes from someone else's program.
// The first two bytes pick the message type (so that every message's
// decoder is reached from the start), the rest is its payload; the input
// is also tried as a whole frame. Whatever decodes must encode again to a
// frame that decodes to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/protocol.h"

using namespace vxm::net;

namespace {

void roundTrip(const Message& m)
{
    const Blob frame = encodeFrame(m);
    std::string error;
    const std::optional<Message> again = decodeFrame(frame, error);
    if (!again || encodeFrame(*again) != frame)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // Type 0 and one past the last stay in reach: both must be refused.
    const uint16_t type =
        static_cast<uint16_t>((data[0] | data[1] << 8) % (static_cast<unsigned>(lastMessageType) + 2));
    std::string error;
    if (std::optional<Message> m = decodeMessage(type, data + 2, size - 2, error))
        roundTrip(*m);
    const Blob frame(data, data + size);
    if (std::optional<Message> m = decodeFrame(frame, error))
        roundTrip(*m);
    return 0;
}
