// A TCP proxy on the loopback address that does to a link what a bad
// network does (netem is not available here): it delays every chunk, stalls
// (holds every byte while the link seems alive), cuts every open connection
// at once, and refuses new ones while the link is "down".
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace vxm::net::test {

class FaultProxy {
public:
    explicit FaultProxy(uint16_t targetPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    uint16_t port() const;
    void setDelay(std::chrono::milliseconds delay);
    void setStalled(bool stalled);
    void setDown(bool down); // new connections are closed at once
    void cutAll();
    int connectionsSeen() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace vxm::net::test
