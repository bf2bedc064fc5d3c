/*
 * Serves the server's figures as a plain-text page over HTTP on a thread of its own.
 * ServerFigures::page renders gauges, counters and two Histograms into the text format named by
 * pageType. MetricsListener binds an address, then its io_context thread accepts connections. Each
 * connection is handled by one HttpExchange, which reads a single bodiless request under a size
 * limit and deadline, writes one response from the page callback, and closes. At most mostOpen
 * exchanges live at once, and destruction stops the io_context and joins the thread.
 */
#include "net/metrics.h"

#include <utility> // Boost 1.74's Asio uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace vxm::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// A scraper asks at once and reads its answer at once; anything slower is
// not a scraper.
constexpr auto requestDeadline = std::chrono::seconds(5);
// Passed to the parser as its head limit; the read buffer is twice this.
constexpr std::size_t mostHeadBytes = 4096;
// Checked against `open` when a connection is accepted.
constexpr int mostOpen = 8;
constexpr const char* pageType = "text/plain; version=0.0.4; charset=utf-8";

std::string number(double value)
{
    char text[32];
    // %.6g gives short forms such as "0.25" or "1e-05".
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Each figure is a HELP line, a TYPE line and one sample line.
void figure(std::string& page, const std::string& name, const char* type, const std::string& help,
            const std::string& value)
{
    page += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n" + name + " " + value + "\n";
}

} // namespace

void Histogram::observe(double seconds)
{
    // lower_bound picks the first bound not below the value, so with bounds {0.1, 0.5}: 0.1 goes
    // to slot 0, 0.3 to slot 1, 2.0 to slot 2, the slot past every bound.
    const std::size_t bucket =
        static_cast<std::size_t>(std::lower_bound(bounds.begin(), bounds.end(), seconds) - bounds.begin());
    ++counts_[bucket];
    // The sum is kept in whole microseconds with negatives taken as 0: 0.0012 s adds 1200.
    microseconds_ += static_cast<uint64_t>(std::llround(std::max(0.0, seconds) * 1e6));
}

void Histogram::write(std::string& page, const std::string& name, const std::string& help) const
{
    page += "# HELP " + name + " " + help + "\n# TYPE " + name + " histogram\n";
    uint64_t below = 0;
    // Buckets are written cumulatively, each holding every value at or below its bound: counts {3,
    // 1, 2} print 3, 4, 6, and the final "+Inf" total is reused as _count.
    for (std::size_t i = 0; i <= bounds.size(); ++i) {
        below += counts_[i];
        const std::string bound = i < bounds.size() ? number(bounds[i]) : "+Inf";
        page += name + "_bucket{le=\"" + bound + "\"} " + std::to_string(below) + "\n";
    }
    // Turned back from microseconds into seconds for the page.
    page += name + "_sum " + number(static_cast<double>(microseconds_.load()) / 1e6) + "\n";
    page += name + "_count " + std::to_string(below) + "\n";
}

std::string ServerFigures::page(int64_t gamesStored) const
{
    std::string page;
    const std::string p = "vexmoor_server_";
    figure(page, p + "games_in_memory", "gauge", "Games held in memory now.", std::to_string(gamesInMemory));
    figure(page, p + "games_stored", "gauge", "Games in the store.", std::to_string(gamesStored));
    figure(page, p + "connections", "gauge", "Player and watcher connections open now.", std::to_string(connections));
    figure(page, p + "turns_checked_total", "counter", "Players' turns played again and checked.",
           std::to_string(turnsChecked));
    figure(page, p + "turns_refused_total", "counter", "Checked turns refused.", std::to_string(turnsRefused));
    checkSeconds.write(page, p + "turn_check_seconds", "Time to play a turn again and check it.");
    figure(page, p + "received_bytes_total", "counter", "Bytes received from connections.", std::to_string(bytesIn));
    figure(page, p + "sent_bytes_total", "counter", "Bytes sent to connections.", std::to_string(bytesOut));
    storeWriteSeconds.write(page, p + "store_write_seconds", "Time to write turns and live ticks to the store.");
    return page;
}

struct MetricsListener::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::function<std::string()> page;
    int open = 0; // on the listener's thread only
    std::thread thread;

    void accept();
};

namespace {

// One request, one answer, then the connection closes.
struct HttpExchange : std::enable_shared_from_this<HttpExchange> {
    // The constructor counts an exchange in and the destructor out, so `open` follows the
    // exchange's lifetime, which pending handlers hold through shared_from_this.
    HttpExchange(MetricsListener::Impl& l, tcp::socket socket) : listener(l), stream(std::move(socket))
    {
        ++listener.open;
    }
    ~HttpExchange() { --listener.open; }

    void start()
    {
        // body_limit(0) makes any request body an error, which read answers with 413.
        parser.emplace();
        parser->header_limit(mostHeadBytes);
        parser->body_limit(0);
        // One deadline for the whole request: a head sent a byte at a time
        // gets no more time than one sent at once.
        stream.expires_after(requestDeadline);
        http::async_read(stream, buffer, *parser,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->read(ec); });
    }

    void read(beast::error_code ec)
    {
        // A timeout or a peer that left gets no answer; an oversized head gets 431, a body 413,
        // any other parse error 400, a method other than GET 405 and another target 404.
        if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == asio::error::eof ||
            ec == asio::error::connection_reset) {
            close();
        } else if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
            answer(http::status::request_header_fields_too_large, "The request's head is too large.\n");
        } else if (ec == http::error::body_limit || ec == http::error::unexpected_body) {
            answer(http::status::payload_too_large, "A request here has no body.\n");
        } else if (ec) {
            answer(http::status::bad_request, "That is not an HTTP request.\n");
        } else if (parser->get().method() != http::verb::get) {
            answer(http::status::method_not_allowed, "Only GET /metrics is answered here.\n");
        } else if (parser->get().target() != "/metrics") {
            answer(http::status::not_found, "Only GET /metrics is answered here.\n");
        } else {
            answer(http::status::ok, listener.page(), pageType);
        }
    }

    void answer(http::status status, std::string body, const char* type = "text/plain; charset=utf-8")
    {
        // 11 is HTTP/1.1.
        auto response = std::make_shared<http::response<http::string_body>>(status, 11);
        response->set(http::field::content_type, type);
        if (status == http::status::method_not_allowed)
            response->set(http::field::allow, "GET");
        // No keep-alive: one request per connection, which frees the slot for the next.
        response->keep_alive(false);
        response->body() = std::move(body);
        response->prepare_payload();
        // The write gets a fresh deadline, so a client that does not read cannot hold a slot for
        // long.
        stream.expires_after(requestDeadline);
        // `response` is captured so it outlives the write; the connection closes whether or not
        // the write succeeded.
        http::async_write(stream, *response, [self = shared_from_this(), response](beast::error_code, std::size_t) {
            self->close();
        });
    }

    void close()
    {
        // The shutdown error is dropped, since the peer may already have reset the socket.
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream.close();
    }

    MetricsListener::Impl& listener;
    beast::tcp_stream stream;
    beast::flat_buffer buffer{2 * mostHeadBytes};
    std::optional<http::request_parser<http::empty_body>> parser;
};

} // namespace

void MetricsListener::Impl::accept()
{
    acceptor.async_accept([this](const beast::error_code& ec, tcp::socket socket) {
        // operation_aborted comes when the acceptor closes or stops, and ends the loop; other
        // errors still queue the next accept.
        if (ec == asio::error::operation_aborted)
            return;
        if (!ec && open < mostOpen)
            std::make_shared<HttpExchange>(*this, std::move(socket))->start();
        accept(); // a socket over the limit closes as it goes out of scope
    });
}

MetricsListener::MetricsListener() : impl_(std::make_unique<Impl>()) {}

MetricsListener::~MetricsListener()
{
    // Stopping abandons pending handlers so run returns and the join cannot hang.
    impl_->io.stop();
    if (impl_->thread.joinable())
        impl_->thread.join();
}

bool MetricsListener::start(const std::string& address, uint16_t port, std::function<std::string()> page,
                            std::string& error)
{
    Impl& l = *impl_;
    l.page = std::move(page);
    beast::error_code ec;
    // Only IPv4 or IPv6 literals are accepted here, not host names.
    const tcp::endpoint endpoint(asio::ip::make_address(address, ec), port);
    if (ec) {
        error = "\"" + address + "\" is no IP address for the figures";
        return false;
    }
    l.acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        l.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        l.acceptor.bind(endpoint, ec);
    if (!ec)
        l.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot serve the figures on " + address + ":" + std::to_string(port) + ": " + ec.message();
        return false;
    }
    // The accept is queued before run, which would otherwise find no work and return at once.
    l.accept();
    // `l` is owned by impl_, which lives until the destructor has joined this thread.
    l.thread = std::thread([&l] { l.io.run(); });
    return true;
}

uint16_t MetricsListener::port() const
{
    beast::error_code ec;
    // Gives the port actually bound, useful when started with port 0; on error the default
    // endpoint yields 0.
    return impl_->acceptor.local_endpoint(ec).port();
}

} // namespace vxm::net
