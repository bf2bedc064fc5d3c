/*
 * Runs a TCP proxy for tests on an ephemeral loopback port, forwarding each accepted connection to
 * a target port on 127.0.0.1. It can delay, stall, refuse or cut the traffic it carries. One
 * io_context runs on its own thread. Accepting creates a `Pair` per client and connects its second
 * socket to the target, then two pump chains copy each direction: read a chunk, pass through
 * `forward`'s waits, write, read again. The setters only write atomics that the io thread reads;
 * `cutAll` and the destructor post their work onto that thread.
 */
#include "faultProxy.h"

#include <utility> // Boost 1.74's Asio uses std::exchange without it

#include <boost/asio.hpp>

#include <array>
#include <atomic>
#include <list>
#include <thread>

namespace vxm::net::test {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// `a` is the accepted client and `b` the connection to the target. Both pump chains share the
// pair. `closed` makes `close` run once and tells pending handlers to stop.
struct Pair : std::enable_shared_from_this<Pair> {
    Pair(asio::io_context& io, tcp::socket client) : a(std::move(client)), b(io) {}
    tcp::socket a, b;
    bool closed = false;
    void close()
    {
        if (closed)
            return;
        closed = true;
        // Errors are ignored because either socket may already be shut, or `b` may never have
        // connected.
        boost::system::error_code ec;
        a.shutdown(tcp::socket::shutdown_both, ec);
        b.shutdown(tcp::socket::shutdown_both, ec);
        a.close(ec);
        b.close(ec);
    }
};

} // namespace

// Every handler captures a shared_ptr to the Impl, so the Impl lives until the last queued handler
// has run.
struct FaultProxy::Impl : std::enable_shared_from_this<FaultProxy::Impl> {
    // Port 0 lets the system pick a free port, which `port()` reads back.
    explicit Impl(uint16_t target) : acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)), target(target) {}

    void accept()
    {
        acceptor.async_accept([self = shared_from_this()](const boost::system::error_code& ec, tcp::socket s) {
            // An error, such as the acceptor closing in the destructor, ends the loop because no
            // new accept is armed.
            if (ec)
                return;
            // Connections refused while `down` are counted too.
            ++self->seen;
            // While `down`, the client is accepted and closed at once, so it sees the connection
            // drop without reaching the target.
            if (self->down) {
                boost::system::error_code ignored;
                s.close(ignored);
            } else {
                auto pair = std::make_shared<Pair>(self->io, std::move(s));
                // The list holds weak pointers, so only the handlers keep a pair alive; `cutAll`
                // can still reach it while it exists.
                self->pairs.push_back(pair);
                pair->b.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), self->target),
                                      [self, pair](const boost::system::error_code& ec) {
                                          if (ec) {
                                              pair->close();
                                              return;
                                          }
                                          // Pumping starts in both directions only once the target
                                          // has accepted.
                                          self->pump(pair, pair->a, pair->b);
                                          self->pump(pair, pair->b, pair->a);
                                      });
            }
            self->accept();
        });
    }

    // One direction: read a chunk, wait out the delay and any stall, write it on.
    void pump(std::shared_ptr<Pair> pair, tcp::socket& from, tcp::socket& to)
    {
        // The buffer is shared so it outlives the call and stays valid across the asynchronous
        // read and write. Each pass moves at most 16384 bytes.
        auto buffer = std::make_shared<std::array<uint8_t, 16384>>();
        from.async_read_some(asio::buffer(*buffer), [self = shared_from_this(), pair, &from, &to, buffer](
                                                        const boost::system::error_code& ec, std::size_t n) {
            if (ec || pair->closed) {
                pair->close();
                return;
            }
            // One timer per chunk, reused for each recheck while stalled.
            auto timer = std::make_shared<asio::steady_timer>(self->io);
            self->forward(pair, from, to, buffer, n, timer, true);
        });
    }

    void forward(std::shared_ptr<Pair> pair, tcp::socket& from, tcp::socket& to,
                 std::shared_ptr<std::array<uint8_t, 16384>> buffer, std::size_t n,
                 std::shared_ptr<asio::steady_timer> timer, bool first)
    {
        // The first pass always goes through the timer with the configured delay. Later passes
        // write the chunk unless stalled, and recheck every 20 ms while stalled. With a delay of
        // 100 and no stall, a chunk waits 100 ms and is then written on the second call.
        const auto wait = first ? std::chrono::milliseconds(delay.load()) : std::chrono::milliseconds(20);
        if (!first && !stalled) {
            asio::async_write(to, asio::buffer(*buffer, n),
                              [self = shared_from_this(), pair, &from, &to, buffer](const boost::system::error_code& ec,
                                                                                      std::size_t) {
                                  if (ec || pair->closed) {
                                      pair->close();
                                      return;
                                  }
                                  // The next read starts only after the write completes, so each
                                  // direction has one chunk in flight and keeps byte order.
                                  self->pump(pair, from, to);
                              });
            return;
        }
        timer->expires_after(wait);
        // The timer's error code is ignored; only the pair's `closed` flag ends the chain.
        timer->async_wait([self = shared_from_this(), pair, &from, &to, buffer, n, timer](const boost::system::error_code&) {
            if (pair->closed)
                return;
            self->forward(pair, from, to, buffer, n, timer, false);
        });
    }

    void cutAll()
    {
        for (auto& p : pairs)
            if (auto pair = p.lock())
                pair->close();
        // The list is emptied, so pairs accepted later are the only ones a further cut reaches.
        pairs.clear();
    }

    asio::io_context io;
    tcp::acceptor acceptor;
    uint16_t target;
    std::list<std::weak_ptr<Pair>> pairs;
    // The delay is kept in milliseconds.
    std::atomic<int> delay{0};
    std::atomic<bool> stalled{false}, down{false};
    std::atomic<int> seen{0};
    std::thread thread;
};

FaultProxy::FaultProxy(uint16_t targetPort) : impl_(std::make_shared<Impl>(targetPort))
{
    // The accept is queued before `run` starts, so the io_context has work and does not return at
    // once.
    impl_->accept();
    impl_->thread = std::thread([i = impl_] { i->io.run(); });
}

FaultProxy::~FaultProxy()
{
    // Closing runs on the io thread, which alone touches the acceptor and `pairs`.
    asio::post(impl_->io, [i = impl_] {
        boost::system::error_code ec;
        i->acceptor.close(ec);
        i->cutAll();
        i->io.stop();
    });
    impl_->thread.join();
    // The stop leaves the aborted operations' handlers queued, each holding
    // the proxy alive; running them lets go of it.
    impl_->io.restart();
    impl_->io.poll();
}

uint16_t FaultProxy::port() const { return impl_->acceptor.local_endpoint().port(); }
void FaultProxy::setDelay(std::chrono::milliseconds delay) { impl_->delay = static_cast<int>(delay.count()); }
void FaultProxy::setStalled(bool stalled) { impl_->stalled = stalled; }
void FaultProxy::setDown(bool down) { impl_->down = down; }
// Posted, so this returns before the connections are actually closed.
void FaultProxy::cutAll()
{
    asio::post(impl_->io, [i = impl_] { i->cutAll(); });
}
int FaultProxy::connectionsSeen() const { return impl_->seen; }

} // namespace vxm::net::test
