// The figures a running server shows to whoever watches it, in the text
// format Prometheus scrapes, on an HTTP port of their own.
//
// Every figure is an atomic the network and battle threads add to without
// a lock; the page is put together from them when it is asked for. The HTTP
// side (Boost.Beast) answers GET /metrics and nothing else, on a thread of
// its own so that a slow scraper never holds a game up, and is bounded like
// every reader: a request's head is a few kilobytes at most, a body is
// refused, a connection says what it wants within a few seconds or is
// closed, and only a handful are open at once.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vxm::net {

// Durations in seconds, counted into fixed buckets (Prometheus's
// histogram: each bucket counts what took at most its bound).
class Histogram {
public:
    static constexpr std::array<double, 12> bounds{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                    0.05,   0.1,   0.25,   0.5,   1.0,  2.5};
    void observe(double seconds);
    // The _bucket, _sum and _count lines of `name`.
    void write(std::string& page, const std::string& name, const std::string& help) const;

private:
    std::array<std::atomic<uint64_t>, bounds.size() + 1> counts_{}; // the last: beyond every bound
    std::atomic<uint64_t> microseconds_{0};
};

struct ServerFigures {
    std::atomic<int64_t> gamesInMemory{0};
    std::atomic<int64_t> connections{0};
    std::atomic<uint64_t> turnsChecked{0};
    std::atomic<uint64_t> turnsRefused{0};
    std::atomic<uint64_t> bytesIn{0};
    std::atomic<uint64_t> bytesOut{0};
    Histogram checkSeconds;
    Histogram storeWriteSeconds;

    // The whole page; `gamesStored` read from the store by the caller.
    std::string page(int64_t gamesStored) const;
};

// The HTTP side: listens on its own thread until destroyed.
class MetricsListener {
public:
    MetricsListener();
    ~MetricsListener();
    MetricsListener(const MetricsListener&) = delete;
    MetricsListener& operator=(const MetricsListener&) = delete;

    // `page` is called on the listener's thread for each GET /metrics.
    // False with a sentence when it cannot listen.
    bool start(const std::string& address, uint16_t port, std::function<std::string()> page, std::string& error);
    uint16_t port() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace vxm::net
