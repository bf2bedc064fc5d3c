/*
 * Keeps one seat's connection to the game server over TLS, pinned to the fingerprint in the
 * invitation, on its own network thread that runs an Asio io_context. The public calls post their
 * work to that thread, and messages from the server come back as ClientEvents in a mutex-guarded
 * queue that poll and wait drain from any thread. Impl chains connect, handshake, Hello and a read
 * loop, while a watch timer pings and detects silence. A failure closes the stream and retries
 * with a doubling delay, unless an Error ends the client for good. requestOnce and askGameStatus
 * make a single blocking request over a connection of their own.
 */
#include "net/client.h"

#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <utility> // Boost 1.74's Asio uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "net/battleHost.h"
#include "net/tls.h"

namespace vxm::net {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// sendRuns splits a run list into Ticks messages of at most this many ticks each.
constexpr int64_t ticksPerMessage = 2000;

// The certificate is trusted when, and only when, it is the one the
// invitation names; chains and names do not matter, since the link is the
// trust.
void pinTo(ssl::context& tls, const Fingerprint* pin, std::shared_ptr<bool> mismatch,
           std::shared_ptr<Fingerprint> seen)
{
    // Only the leaf is judged: the callback returns true for every certificate above depth 0 and
    // ignores OpenSSL's own verdict, so a self-signed server certificate passes when its
    // fingerprint matches.
    tls.set_verify_mode(ssl::verify_peer);
    const std::optional<Fingerprint> expected = pin ? std::optional<Fingerprint>(*pin) : std::nullopt;
    tls.set_verify_callback([expected, mismatch, seen](bool, ssl::verify_context& ctx) {
        if (X509_STORE_CTX_get_error_depth(ctx.native_handle()) != 0)
            return true;
        X509* cert = X509_STORE_CTX_get_current_cert(ctx.native_handle());
        if (!cert)
            return false;
        const Fingerprint f = certificateFingerprint(cert);
        *seen = f;
        if (expected && CRYPTO_memcmp(f.data(), expected->data(), f.size()) != 0) {
            *mismatch = true;
            return false;
        }
        return true;
    });
}

void configure(ssl::context& tls)
{
    // Refuses any protocol below TLS 1.2, both for the held connection and for requestOnce.
    SSL_CTX_set_min_proto_version(tls.native_handle(), TLS1_2_VERSION);
}

} // namespace

std::string faultSentence(ClientFault fault)
{
    switch (fault) {
    case ClientFault::None:
        return "";
    case ClientFault::Unreachable:
        return "Cannot reach the server, Sir!";
    case ClientFault::KeyMismatch:
        return "The server's key does not match the invitation, Sir!";
    case ClientFault::Refused:
        return "The server refused this invitation, Sir!";
    case ClientFault::NoSuchGame:
        return "This game no longer exists on the server, Sir!";
    case ClientFault::WrongVersion:
        return "The server speaks another version of the game, Sir!";
    }
    return "";
}

struct Client::Impl : std::enable_shared_from_this<Client::Impl> {
    // The work guard keeps io.run() from returning while no operation is pending.
    Impl(InvitationLink l, ClientOptions o)
        : link(std::move(l)), options(o), work(asio::make_work_guard(io)), retryTimer(io), watchTimer(io)
    {
    }

    using Stream = ssl::stream<tcp::socket>;

    // Network thread from here on.
    void connect()
    {
        // After stop or end no new attempt starts, which is what ends the retry cycle.
        if (stopped || ended)
            return;
        // Every handler compares its gen with generation. Raising it here, and in closeStream,
        // makes callbacks of an earlier connection return without touching the new one.
        ++generation;
        const uint64_t gen = generation;
        // A fresh TLS context and mismatch flag for each attempt, so a mismatch from an earlier
        // attempt cannot be read as this one's.
        tls = std::make_unique<ssl::context>(ssl::context::tls_client);
        configure(*tls);
        mismatch = std::make_shared<bool>(false);
        pinTo(*tls, &link.fingerprint, mismatch, std::make_shared<Fingerprint>());
        stream = std::make_shared<Stream>(io, *tls);
        // lastHeard starts now so that the watch timer's five-second limit on opening is measured
        // from this attempt.
        lastHeard = Clock::now();
        connecting = true;
        auto self = shared_from_this();
        // The resolver is captured by its handler, so it lives until the lookup completes.
        auto resolver = std::make_shared<tcp::resolver>(io);
        resolver->async_resolve(
            link.host, std::to_string(link.port),
            [self, gen, resolver](const boost::system::error_code& ec, tcp::resolver::results_type results) {
                if (gen != self->generation)
                    return;
                if (ec) {
                    self->failed("the server's name could not be resolved");
                    return;
                }
                asio::async_connect(self->stream->lowest_layer(), results,
                                    [self, gen, strm = self->stream](const boost::system::error_code& ec, const tcp::endpoint&) {
                                        if (gen != self->generation)
                                            return;
                                        if (ec) {
                                            self->failed("cannot connect");
                                            return;
                                        }
                                        boost::system::error_code ignored;
                                        // Nagle is turned off so small frames such as pings and
                                        // tick batches go out at once; a failure to set the option
                                        // is ignored.
                                        self->stream->lowest_layer().set_option(tcp::no_delay(true), ignored);
                                        self->handshake(gen);
                                    });
            });
    }

    void handshake(uint64_t gen)
    {
        auto self = shared_from_this();
        stream->async_handshake(ssl::stream_base::client, [self, gen, strm = stream](const boost::system::error_code& ec) {
            if (gen != self->generation)
                return;
            if (ec) {
                // A handshake that failed because the pin refused the key ends the client with
                // KeyMismatch instead of retrying; any other failure retries.
                if (*self->mismatch) {
                    self->end(ClientFault::KeyMismatch);
                    return;
                }
                self->failed("the secure handshake failed");
                return;
            }
            // connecting is cleared before the Hello is sent, because send drops frames while it
            // is set.
            self->connecting = false;
            Hello h;
            h.gameId = self->link.gameId;
            h.seat = self->link.seat;
            h.key = self->link.key;
            // Hello carries the last turn and tick this client was told of, which are -1 and 0
            // before any.
            h.knownTurn = self->knownTurn;
            h.knownTick = self->knownTick;
            self->send(encodeFrame(h));
            self->readHeader(gen);
        });
    }

    void watch()
    {
        // Every 500 ms, a connected stream silent for deadSeconds is lost, and one still opening
        // after 5 s has failed. Otherwise a ping goes out once pingSeconds have passed; lastPing
        // starts at the clock's epoch, so the first check after a handshake pings at once.
        watchTimer.expires_after(std::chrono::milliseconds(500));
        watchTimer.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            if (ec || self->stopped || self->ended)
                return;
            const auto now = Clock::now();
            if (self->stream && !self->connecting && now - self->lastHeard > std::chrono::seconds(self->options.deadSeconds))
                self->lost("nothing heard from the server for " + std::to_string(self->options.deadSeconds) + " s");
            else if (self->stream && self->connecting && now - self->lastHeard > std::chrono::seconds(5))
                self->failed("the connection did not open");
            else if (self->stream && !self->connecting &&
                     now - self->lastPing > std::chrono::seconds(self->options.pingSeconds)) {
                self->lastPing = now;
                self->send(encodeFrame(Ping{++self->pings}));
            }
            // The timer rearms itself until it is cancelled or the client is stopped or ended.
            self->watch();
        });
    }

    // Reads one frame at a time, the fixed-size header into header and then length bytes into
    // payload. Both buffers and type are members, so only one read may be in flight, and the next
    // starts only after handle returns.
    void readHeader(uint64_t gen)
    {
        auto self = shared_from_this();
        // Every handler holds the stream it works on: a stream left after a
        // lost link must outlive the operations it still has under way.
        asio::async_read(*stream, asio::buffer(header), [self, gen, strm = stream](const boost::system::error_code& ec, std::size_t) {
            if (gen != self->generation)
                return;
            if (ec) {
                self->lost("the connection closed");
                return;
            }
            std::string error;
            std::optional<FrameHeader> h = decodeFrameHeader(self->header.data(), error);
            if (!h) {
                self->lost("bad frame from the server: " + error);
                return;
            }
            self->type = h->type;
            self->payload.resize(h->length);
            asio::async_read(*strm, asio::buffer(self->payload),
                             [self, gen, strm](const boost::system::error_code& ec, std::size_t) {
                                 if (gen != self->generation)
                                     return;
                                 if (ec) {
                                     self->lost("the connection closed");
                                     return;
                                 }
                                 // lastHeard is set only when a whole message has arrived, so a
                                 // stalled half frame still counts as silence.
                                 self->lastHeard = Clock::now();
                                 std::string error;
                                 std::optional<Message> m = decodeMessage(self->type, self->payload.data(),
                                                                          self->payload.size(), error);
                                 if (!m) {
                                     self->lost("bad message from the server: " + error);
                                     return;
                                 }
                                 // handle may end or lose the link, which raises generation, so
                                 // the loop goes on only when it returned true and the connection
                                 // is still the same.
                                 if (self->handle(*m) && gen == self->generation)
                                     self->readHeader(gen);
                             });
        });
    }

    // False when the connection is over.
    bool handle(Message& m)
    {
        // Pings are answered at once; a Pong needs nothing more, since lastHeard was already set
        // when it arrived.
        if (const Ping* p = std::get_if<Ping>(&m)) {
            send(encodeFrame(Pong{p->nonce}));
            return true;
        }
        if (std::holds_alternative<Pong>(m))
            return true;
        if (const Error* e = std::get_if<Error>(&m)) {
            // Refusal, a missing game and a wrong version end the client for good with a
            // ClientFault; any other error code is treated as a lost link and retried.
            switch (e->code) {
            case ErrorCode::RefusedInvitation:
            case ErrorCode::NotAllowed:
                end(ClientFault::Refused);
                return false;
            case ErrorCode::NoSuchGame:
                end(ClientFault::NoSuchGame);
                return false;
            case ErrorCode::WrongVersion:
                end(ClientFault::WrongVersion);
                return false;
            default:
                lost("the server closed the connection: " + e->sentence);
                return false;
            }
        }
        // A Welcome marks the seat joined, resets the retry delay to firstRetry and takes the
        // server's turn and tick as known. It is passed on to the program before resume sends
        // anything again.
        if (const Welcome* w = std::get_if<Welcome>(&m)) {
            isJoined = true;
            retry = options.firstRetry;
            knownTurn = w->turnNumber;
            knownTick = w->tickCount;
            push(ClientEvent{ClientEvent::Kind::Message, m, ClientFault::None, ""});
            resume(*w);
            return true;
        }
        if (const Ticks* t = std::get_if<Ticks>(&m)) {
            // knownTick follows the end of each Ticks batch of the current turn: firstTick 2000
            // with count 500 makes it 2500. Batches for another turn leave it as it is.
            if (t->turnNumber == knownTurn)
                knownTick = t->firstTick + t->count;
        } else if (const TurnStarted* s = std::get_if<TurnStarted>(&m)) {
            knownTurn = s->turnNumber;
            knownTick = 0;
        } else if (const TurnAccepted* a = std::get_if<TurnAccepted>(&m)) {
            // An answer for this seat's own turn drops the kept ticks and the pending end, so
            // nothing is sent again at the next rejoin.
            if (a->turnNumber == myTurn)
                forgetMyTurn();
        } else if (const TurnRefused* r = std::get_if<TurnRefused>(&m)) {
            if (r->turnNumber == myTurn)
                forgetMyTurn();
        }
        push(ClientEvent{ClientEvent::Kind::Message, std::move(m), ClientFault::None, ""});
        return true;
    }

    // After a (re)join: what the server lacks of this seat's turn goes again.
    void resume(const Welcome& w)
    {
        // Nothing is kept while myTurn is -1.
        if (myTurn < 0)
            return;
        // If the server is on another turn, or holds more ticks than are kept here, the kept turn
        // is dropped.
        if (w.turnNumber != myTurn || w.tickCount > countTicks(myRuns)) {
            forgetMyTurn(); // the turn moved on, or the server holds more than this program
            return;
        }
        const int64_t mine = countTicks(myRuns);
        // With 5000 ticks kept and a Welcome tickCount of 3000, ticks 3000 to 4999 go out as one
        // message of 2000.
        sendRuns(w.tickCount, sliceRuns(myRuns, w.tickCount, mine - w.tickCount));
        if (pendingEnd)
            send(encodeFrame(*pendingEnd));
    }

    void forgetMyTurn()
    {
        myTurn = -1;
        myRuns.clear();
        pendingEnd.reset();
    }

    // 4500 ticks from first 100 go as three Ticks messages starting at ticks 100, 2100 and 4100,
    // holding 2000, 2000 and 500 ticks, each tagged with myTurn.
    void sendRuns(int64_t first, const std::vector<TickRun>& runs)
    {
        const int64_t total = countTicks(runs);
        for (int64_t at = 0; at < total; at += ticksPerMessage) {
            const std::vector<TickRun> part = sliceRuns(runs, at, std::min(ticksPerMessage, total - at));
            send(encodeFrame(Ticks{myTurn, first + at, countTicks(part), encodeTicks(part)}));
        }
    }

    void send(Blob frame)
    {
        // Frames are dropped, not queued, when there is no stream or the handshake is not done.
        // Ticks and a turn end come back through resume after the next Welcome, while pongs, pings
        // and chat are lost.
        if (!stream || connecting)
            return; // sent again after the next join
        // Frames are held by shared_ptr so that the buffer given to async_write stays alive until
        // its handler runs.
        queue.push_back(std::make_shared<Blob>(std::move(frame)));
        if (!writing)
            writeNext(generation);
    }

    void writeNext(uint64_t gen)
    {
        // Only one write is in flight: each completion pops its frame and starts the next, and a
        // stale gen or an empty queue clears writing.
        if (queue.empty() || gen != generation) {
            writing = false;
            return;
        }
        writing = true;
        auto self = shared_from_this();
        auto frame = queue.front();
        asio::async_write(*stream, asio::buffer(*frame), [self, gen, frame, strm = stream](const boost::system::error_code& ec, std::size_t) {
            if (gen != self->generation)
                return;
            if (ec) {
                self->lost("the connection closed while sending");
                return;
            }
            self->queue.pop_front();
            self->writeNext(gen);
        });
    }

    void closeStream()
    {
        // Raising generation first makes every outstanding handler of this stream return
        // untouched; those handlers hold the stream through strm, so the object outlives them
        // after reset.
        ++generation;
        queue.clear();
        writing = false;
        if (stream) {
            boost::system::error_code ec;
            stream->lowest_layer().shutdown(tcp::socket::shutdown_both, ec);
            stream->lowest_layer().close(ec);
        }
        stream.reset();
    }

    // A connection that never joined.
    void failed(const std::string& why)
    {
        closeStream();
        // Before the first join, attempts go on until giveUpFirst has passed since start, and then
        // the client ends as Unreachable; once it has ever joined, failures retry without limit.
        if (!everJoined() && Clock::now() - startedAt > options.giveUpFirst) {
            end(ClientFault::Unreachable);
            return;
        }
        scheduleRetry();
        (void)why;
    }

    bool everJoined() const { return joinedOnce; }

    void lost(const std::string& why)
    {
        // A Lost event is pushed only when the seat was joined, so failed reconnect attempts do
        // not each report one. joinedOnce is set here, which lifts the giveUpFirst limit in
        // failed.
        const bool was = isJoined;
        closeStream();
        if (isJoined)
            joinedOnce = true;
        isJoined = false;
        if (was)
            push(ClientEvent{ClientEvent::Kind::Lost, Pong{}, ClientFault::None, why});
        scheduleRetry();
    }

    void scheduleRetry()
    {
        if (stopped || ended)
            return;
        // The delay doubles each time up to longestRetry, so from 100 ms it waits 100, 200, 400 ms
        // and on; a Welcome sets it back to firstRetry.
        retryTimer.expires_after(retry);
        retry = std::min(options.longestRetry, retry * 2);
        retryTimer.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            // A cancelled timer, as after stop, starts no attempt.
            if (!ec)
                self->connect();
        });
    }

    void end(ClientFault fault)
    {
        closeStream();
        isJoined = false;
        // ended makes connect, scheduleRetry and watch return early, so an Ended event is final.
        ended = true;
        push(ClientEvent{ClientEvent::Kind::Ended, Pong{}, fault, faultSentence(fault)});
    }

    void push(ClientEvent e)
    {
        {
            // The lock is released before notify_all, so woken waiters do not block on it at once.
            std::lock_guard lock(mutex);
            events.push_back(std::move(e));
        }
        arrived.notify_all();
    }

    InvitationLink link;
    ClientOptions options;
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    asio::steady_timer retryTimer, watchTimer;
    std::unique_ptr<ssl::context> tls;
    std::shared_ptr<Stream> stream;
    std::shared_ptr<bool> mismatch;
    std::array<uint8_t, frameHeaderSize> header{};
    uint16_t type = 0;
    Blob payload;
    std::deque<std::shared_ptr<Blob>> queue;
    bool writing = false, connecting = false, stopped = false, ended = false;
    // isJoined is atomic because joined() reads it from the program's thread; after start, the
    // other fields outside the event queue are touched only on the network thread.
    std::atomic<bool> isJoined{false};
    bool joinedOnce = false;
    uint64_t generation = 0, pings = 0;
    Clock::time_point lastHeard, lastPing, startedAt = Clock::now();
    std::chrono::milliseconds retry{100};
    // knownTurn and knownTick are what the server last told of the game. myTurn, myRuns and
    // pendingEnd are this seat's own turn as sent, kept for sending again.
    int64_t knownTurn = -1, knownTick = 0;
    int64_t myTurn = -1;
    std::vector<TickRun> myRuns;
    std::optional<TurnEnd> pendingEnd;

    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<ClientEvent> events;
    std::thread thread;
};

Client::Client(InvitationLink link, ClientOptions options)
    : impl_(std::make_shared<Impl>(std::move(link), options))
{
    // retry starts at options.firstRetry rather than at the member's 100 ms default.
    impl_->retry = options.firstRetry;
}

Client::~Client() { stop(); }

void Client::start()
{
    // A second start while the thread runs does nothing.
    if (impl_->thread.joinable())
        return;
    // startedAt is set here so that giveUpFirst counts from start, not from construction.
    impl_->startedAt = Clock::now();
    asio::post(impl_->io, [i = impl_] {
        i->connect();
        i->watch();
    });
    impl_->thread = std::thread([i = impl_] { i->io.run(); });
}

void Client::stop()
{
    if (!impl_->thread.joinable())
        return;
    // Shutdown is posted so it runs on the network thread with the rest of the state; releasing
    // the work guard and stopping io lets run() return, so the join below completes.
    asio::post(impl_->io, [i = impl_] {
        i->stopped = true;
        i->closeStream();
        i->retryTimer.cancel();
        i->watchTimer.cancel();
        i->work.reset();
        i->io.stop();
    });
    impl_->thread.join();
}

std::optional<ClientEvent> Client::poll()
{
    std::lock_guard lock(impl_->mutex);
    if (impl_->events.empty())
        return std::nullopt;
    ClientEvent e = std::move(impl_->events.front());
    impl_->events.pop_front();
    return e;
}

std::optional<ClientEvent> Client::wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(impl_->mutex);
    // Returns nullopt if nothing arrives within the timeout; the predicate also covers spurious
    // wakeups and events that were already queued.
    if (!impl_->arrived.wait_for(lock, timeout, [&] { return !impl_->events.empty(); }))
        return std::nullopt;
    ClientEvent e = std::move(impl_->events.front());
    impl_->events.pop_front();
    return e;
}

void Client::sendTicks(int64_t turn, const std::vector<TickRun>& runs)
{
    asio::post(impl_->io, [i = impl_, turn, runs] {
        // Ticks for a new turn number first drop whatever was kept of the previous turn.
        if (turn != i->myTurn) {
            i->forgetMyTurn();
            i->myTurn = turn;
        }
        // first is the index of the first new tick, counted over all ticks kept for this turn
        // before the append.
        const int64_t first = countTicks(i->myRuns);
        appendRuns(i->myRuns, runs);
        i->sendRuns(first, runs);
    });
}

void Client::endTurn(int64_t turn, const std::array<uint8_t, digestSize>& digest)
{
    asio::post(impl_->io, [i = impl_, turn, digest] {
        // An end for any turn other than the one whose ticks are kept is ignored.
        if (turn != i->myTurn)
            return;
        // The end carries the count of all kept ticks and stays in pendingEnd, so resume sends it
        // again after each rejoin until the server accepts or refuses the turn.
        i->pendingEnd = TurnEnd{turn, countTicks(i->myRuns), digest};
        i->send(encodeFrame(*i->pendingEnd));
    });
}

void Client::chat(const std::string& text)
{
    // Chat sent while not connected is dropped and is not sent again.
    asio::post(impl_->io, [i = impl_, text] { i->send(encodeFrame(Chat{0, text})); });
}

void Client::dropLink()
{
    asio::post(impl_->io, [i = impl_] {
        // Goes through lost, so a joined seat gets a Lost event and reconnects as after any real
        // drop.
        if (i->stream)
            i->lost("cut by the program");
    });
}

bool Client::joined() const { return impl_->isJoined; }

// Runs one request on an io_context of its own on the calling thread. It returns when the reply, a
// failure or the 30-second deadline ends the chain; the handlers capture locals by reference, and
// io.run() returns before this function does.
bool requestOnce(const std::string& host, uint16_t port, const std::array<uint8_t, 32>* pin, const Message& request,
                 Message& reply, std::array<uint8_t, 32>& seen, std::string& error)
{
    error.clear();
    asio::io_context io;
    ssl::context tls(ssl::context::tls_client);
    configure(tls);
    auto mismatch = std::make_shared<bool>(false);
    auto fingerprint = std::make_shared<Fingerprint>();
    pinTo(tls, pin, mismatch, fingerprint);
    ssl::stream<tcp::socket> stream(io, tls);
    bool done = false;
    asio::steady_timer deadline(io);
    deadline.expires_after(std::chrono::seconds(30));
    deadline.async_wait([&](const boost::system::error_code& ec) {
        if (!ec && !done) {
            error = "the server did not answer within 30 seconds";
            boost::system::error_code ignored;
            // Closing the socket makes the pending operation fail, and fail then keeps this
            // timeout sentence because error is already set.
            stream.lowest_layer().close(ignored);
        }
    });
    std::array<uint8_t, frameHeaderSize> header{};
    Blob payload;
    const Blob frame = encodeFrame(request);
    tcp::resolver resolver(io);
    std::function<void()> readReply;
    auto fail = [&](const std::string& why) {
        // Only the first error is kept.
        if (error.empty())
            error = why;
        done = true;
        deadline.cancel();
    };
    resolver.async_resolve(host, std::to_string(port), [&](const boost::system::error_code& ec, tcp::resolver::results_type r) {
        if (ec)
            return fail(faultSentence(ClientFault::Unreachable));
        asio::async_connect(stream.lowest_layer(), r, [&](const boost::system::error_code& ec, const tcp::endpoint&) {
            if (ec)
                return fail(faultSentence(ClientFault::Unreachable));
            stream.async_handshake(ssl::stream_base::client, [&](const boost::system::error_code& ec) {
                if (ec)
                    return fail(*mismatch ? faultSentence(ClientFault::KeyMismatch) : "the secure handshake failed");
                asio::async_write(stream, asio::buffer(frame), [&](const boost::system::error_code& ec, std::size_t) {
                    if (ec)
                        return fail("the request could not be sent");
                    // Pings may come first; the answer is the first other message.
                    readReply = [&] {
                        asio::async_read(stream, asio::buffer(header), [&](const boost::system::error_code& ec, std::size_t) {
                            std::string why;
                            std::optional<FrameHeader> h;
                            if (ec || !(h = decodeFrameHeader(header.data(), why)))
                                return fail(ec ? "the server closed the connection" : why);
                            payload.resize(h->length);
                            asio::async_read(stream, asio::buffer(payload), [&, type = h->type](const boost::system::error_code& ec, std::size_t) {
                                std::string why;
                                std::optional<Message> m;
                                if (ec || !(m = decodeMessage(type, payload.data(), payload.size(), why)))
                                    return fail(ec ? "the server closed the connection" : why);
                                // A Ping is skipped, unanswered, and the next frame is read; any
                                // other message, an Error included, is the reply.
                                if (std::holds_alternative<Ping>(*m))
                                    return readReply();
                                reply = std::move(*m);
                                done = true;
                                deadline.cancel();
                            });
                        });
                    };
                    readReply();
                });
            });
        });
    });
    io.run();
    // seen is the leaf fingerprint the handshake met, or left as constructed if the handshake
    // never got that far.
    seen = *fingerprint;
    if (!done || !error.empty())
        return false;
    // An Error reply returns false with its sentence, but stays in reply for the caller to read.
    if (const Error* e = std::get_if<Error>(&reply)) {
        error = e->sentence;
        return false;
    }
    return true;
}

bool askGameStatus(const InvitationLink& link, GameStatus& status, ClientFault& fault, std::string& error)
{
    fault = ClientFault::None;
    Message reply;
    std::array<uint8_t, 32> seen{};
    const bool answered =
        requestOnce(link.host, link.port, &link.fingerprint, AskStatus{link.gameId, link.seat, link.key}, reply, seen, error);
    if (const Error* e = std::get_if<Error>(&reply)) {
        // Only three codes map to a fault; any other, NotAllowed among them, leaves None and
        // passes on the server's own sentence.
        fault = e->code == ErrorCode::RefusedInvitation ? ClientFault::Refused
                : e->code == ErrorCode::NoSuchGame      ? ClientFault::NoSuchGame
                : e->code == ErrorCode::WrongVersion    ? ClientFault::WrongVersion
                                                        : ClientFault::None;
        error = fault == ClientFault::None ? e->sentence : faultSentence(fault);
        return false;
    }
    if (!answered) {
        // requestOnce reports its failures as sentences, so the fault is recovered by matching
        // error against the sentences for Unreachable and KeyMismatch; other failures keep None.
        for (ClientFault f : {ClientFault::Unreachable, ClientFault::KeyMismatch})
            if (error == faultSentence(f))
                fault = f;
        return false;
    }
    const GameStatus* answer = std::get_if<GameStatus>(&reply);
    // A status for another game id is refused as well.
    if (!answer || answer->game.gameId != link.gameId) {
        error = "the server answered with something other than the game's status";
        return false;
    }
    status = *answer;
    return true;
}

} // namespace vxm::net
