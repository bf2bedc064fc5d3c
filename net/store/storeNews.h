// News between store objects. Within one process the SQLite stores on one
// file share a hub. Across processes PostgreSQL's NOTIFY carries it, whose
// payload is text of fewer than 8000 bytes: a message is cut into pieces,
// each one line of text, sent in one transaction so that they arrive
// together and in order, and put back together by the listener.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/store/gameStore.h"

namespace vxm::net::detail {

using NewsListener = std::function<void(const std::string& channel, const Blob& payload)>;

// Throws StoreError when the channel or payload is too large to send.
void checkNews(const std::string& channel, const Blob& payload);

class NewsHub {
public:
    // The hub of the database file at this canonical path, made on first use.
    static std::shared_ptr<NewsHub> forFile(const std::string& canonicalPath);

    int add(NewsListener listener);
    void remove(int token);
    void deliver(const std::string& channel, const Blob& payload);

private:
    std::mutex mutex_;
    int nextToken_ = 1;
    std::map<int, std::shared_ptr<NewsListener>> listeners_;
};

std::string base64(const uint8_t* data, std::size_t size);
std::optional<Blob> fromBase64(std::string_view text);

// The pieces of one message, each short enough for one NOTIFY.
std::vector<std::string> newsPieces(const std::string& channel, const Blob& payload, uint64_t messageId);

// Puts pieces back together. A piece that does not parse, or a message
// whose pieces come out of order, is dropped; it holds a bounded number of
// unfinished messages.
class NewsAssembler {
public:
    std::optional<std::pair<std::string, Blob>> take(std::string_view piece);

private:
    struct Partial {
        uint32_t count = 0;
        std::string data;   // the base64 of the pieces so far
        uint32_t next = 0;
        uint64_t age = 0;
    };
    std::map<uint64_t, Partial> partial_;
    uint64_t clock_ = 0;
};

} // namespace vxm::net::detail
