#include "net/server.h"

#include <openssl/crypto.h>

#include <utility> // Boost 1.74's Asio uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "battle/record/turnRecord.h"
#include "battle/state/battleState.h"
#include "net/battleHost.h"
#include "net/gameSetup.h"
#include "net/link.h"
#include "net/metrics.h"
#include "net/protocol.h"
#include "net/sealedGame.h"
#include "net/serverPlace.h"
#include "net/store/gameStore.h"
#include "net/turnTicks.h"

namespace vxm::net {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Frame = std::shared_ptr<const Blob>;

namespace {

constexpr auto helloDeadline = std::chrono::seconds(10);
constexpr std::size_t mostQueuedBytes = 64u << 20; // a reader this far behind is not reading
constexpr int64_t ticksPerRelayChunk = 400;
constexpr std::size_t writeBatchBytes = 64 * 1024;
constexpr std::size_t readChunk = 16 * 1024; // a TLS record's worth
constexpr int backgroundNice = 5;
constexpr std::size_t gamesPerSaveSlice = 200;
// Games one connection may ask after: a player's launcher asks once for
// each game it holds a link of on that server.
constexpr int mostStatusAsked = 256;

// News to other servers sharing the database: origin, kind, body.
constexpr uint8_t newsTicks = 1; // a Ticks frame relayed here
constexpr uint8_t newsTurn = 2;  // the game moved on in the store
constexpr uint8_t newsFrame = 3; // any other frame for everyone in the game (chat)

Frame frameOf(const Message& m) { return std::make_shared<const Blob>(encodeFrame(m)); }

int64_t unixNow() { return static_cast<int64_t>(std::time(nullptr)); }

// Lowers the calling thread's priority by `nice` above what it was given,
// not in place of it: a server started with `nice` keeps its threads in
// order. A thread checking a turn or saving a little later is felt by no
// one; a tick relayed late by every watcher.
void lowerPriority(int nice)
{
    const id_t self = static_cast<id_t>(::gettid());
    errno = 0;
    const int given = ::getpriority(PRIO_PROCESS, self);
    if (nice > 0 && errno == 0)
        ::setpriority(PRIO_PROCESS, self, std::min(19, given + nice));
}

// The games' work (turn checks, the computer's turns, creations, loads) on a
// pool of threads, each with a battle of its own. Jobs posted with the same
// key, a game's id, run one after another in the order they came and never
// two at once; other jobs run beside them on the other threads, so that a
// player joining one game never waits behind another game's long turn.
// With one thread and no keys, jobs run one after another as posted.
// Posting never waits.
class GameWorkers {
public:
    GameWorkers(int threads, int nice)
    {
        for (int i = 0; i < std::max(1, threads); ++i)
            threads_.emplace_back([this, nice] {
                lowerPriority(nice);
                auto own = std::make_unique<Battle>();
                BattleScope bound(*own);
                loop();
            });
    }
    ~GameWorkers() { stop(); }
    // An empty key: a job in no order with any other.
    void post(std::string key, std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back({std::move(key), std::move(job)});
        }
        wake_.notify_one();
    }
    // Runs what was posted, then ends the threads.
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            if (t.joinable())
                t.join();
    }

private:
    struct Job {
        std::string key;
        std::function<void()> run;
    };

    // The first job whose game has no job running; end() if none may start.
    std::deque<Job>::iterator nextFree()
    {
        return std::find_if(jobs_.begin(), jobs_.end(),
                            [&](const Job& j) { return j.key.empty() || !running_.contains(j.key); });
    }

    void loop()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return (stopping_ && jobs_.empty()) || nextFree() != jobs_.end(); });
                if (jobs_.empty())
                    return;
                auto next = nextFree();
                job = std::move(*next);
                jobs_.erase(next);
                if (!job.key.empty())
                    running_.insert(job.key);
            }
            job.run();
            if (!job.key.empty()) {
                {
                    std::lock_guard lock(mutex_);
                    running_.erase(job.key);
                }
                wake_.notify_all(); // the game's next job may start now
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::set<std::string> running_; // keys with a job under way
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

int workerCount(int asked)
{
    if (asked > 0)
        return asked;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

struct Connection;

// A game in play, as the network thread holds it.
struct LiveGame {
    GameRow row;
    std::vector<SeatRow> seats;
    Blob packedFile; // the game file as the turn began, deflated
    TurnTicks ticks;
    int64_t savedTicks = 0;
    bool busy = false; // a turn is being checked or played on the battle thread
    // A sealed game's play, touched only by the game's jobs; replaced
    // whole when the game is read from the store again.
    std::shared_ptr<SealedGame> sealed;
    std::vector<std::shared_ptr<Connection>> connections;
    Clock::time_point idleSince = Clock::now(); // since the last connection left
};

// What the battle thread hands back when it has loaded a game.
struct LoadedGame {
    GameRow row;
    std::vector<SeatRow> seats;
    Blob packedFile;
    std::vector<TickRun> runs;
    int64_t tickCount = 0;
};

struct Server::Impl {
    explicit Impl(ServerOptions o) : options(std::move(o)), tls(ssl::context::tls_server), acceptor(io) {}

    void log(const std::string& line)
    {
        if (options.log)
            options.log(line);
    }

    // Network thread only.
    void accept();
    void hello(const std::shared_ptr<Connection>& c, const Hello& m);
    void admit(const std::shared_ptr<Connection>& c, LiveGame& g, const Hello& m);
    void ticks(const std::shared_ptr<Connection>& c, const Ticks& m, const Blob& frame);
    void turnEnd(const std::shared_ptr<Connection>& c, const TurnEnd& m);
    void chat(const std::shared_ptr<Connection>& c, const Chat& m);
    void createGame(const std::shared_ptr<Connection>& c, const CreateGame& m);
    void listGames(const std::shared_ptr<Connection>& c);
    void askStatus(const std::shared_ptr<Connection>& c, const AskStatus& m);
    void answerStatus(const std::shared_ptr<Connection>& c, const AskStatus& m, const std::optional<GameRow>& row,
                      const std::vector<SeatRow>& seats);
    void leave(Connection* c);
    void install(LoadedGame loaded);
    void maybeComputer(LiveGame& g);
    void playForAbsent(LiveGame& g);
    void broadcast(LiveGame& g, const Frame& f, const Connection* except = nullptr);
    Frame welcomeFor(LiveGame& g, int32_t seat);
    void flushLiveTicks();
    struct PendingSave {
        std::string id;
        int64_t turnNumber;
        EncodedTicks ticks;
        int64_t count;
    };
    void collectLiveTicks(std::shared_ptr<std::vector<std::string>> ids, std::size_t from,
                          std::shared_ptr<std::vector<PendingSave>> pending);
    void tickClock();
    void sweep();
    void letGoOfIdleGames();
    void wakeDueGames();
    void announce(const std::string& id, uint8_t kind, const Blob& body);
    void hear(const std::string& id, const Blob& payload);
    void reload(const std::string& id);
    void rereadOptions();
    bool useIdentity(const ServerOptions& o, std::string& error);
    void tell(const std::string& state)
    {
        if (options.tellManager)
            options.tellManager(state);
    }
    void watchdog();
    bool loadInBattleThread(const std::string& id, LoadedGame& out);
    // Sealed games: the server plays the turn and sends views.
    using ViewFrames = std::vector<std::pair<int, Frame>>;
    SealedGame::Send collectViews(ViewFrames& into, int64_t turn);
    void deliverViews(const std::string& id, const SealedGame* from, const ViewFrames& frames);
    void startSealed(LiveGame& g);
    void sendWholeView(LiveGame& g, const std::shared_ptr<Connection>& c);
    void playSealed(LiveGame& g, std::vector<TickRun> runs);
    void finishSealedTurn(const std::string& id, const std::shared_ptr<SealedGame>& sealed, const GameRow& row);
    void sealedTurnStored(const std::string& id, const std::shared_ptr<SealedGame>& sealed, const GameRow& next,
                          Blob packedNext, ViewFrames frames, int32_t mover, int64_t turn);
    void sealedTicks(const std::shared_ptr<Connection>& c, LiveGame& g, const Ticks& m);
    void movedOn(LiveGame& g, const GameRow& next, const Blob& packedNext, int32_t mover, int64_t turn);
    bool newTicks(const std::shared_ptr<Connection>& c, const LiveGame& g, const Ticks& m, std::vector<TickRun>& runs);

    ServerOptions options;
    // Before everything that may hold a connection, so that it outlives
    // them; a connection may end on another thread that held it last.
    std::atomic<std::size_t> connectionCount{0};
    asio::io_context io;
    ssl::context tls;
    tcp::acceptor acceptor;
    std::optional<asio::steady_timer> flushTimer;
    std::optional<asio::steady_timer> clockTimer;
    std::optional<asio::steady_timer> sweepTimer;
    std::optional<asio::steady_timer> watchdogTimer;
    int clockRounds = 0;
    ServerIdentity identity;
    std::string fingerprintText;
    ServerPresence presence;
    std::unique_ptr<GameStore> store;
    std::map<std::string, LiveGame> games;
    std::map<std::string, std::vector<std::pair<std::shared_ptr<Connection>, Hello>>> loading;
    bool flushing = false; // a round of live saving is being gathered or written
    Clock::time_point lastRefusalLogged{};
    GameWorkers battle{workerCount(options.threads), backgroundNice}; // the rules, turn checks, the store's turn writes
    GameWorkers liveSaver{1, backgroundNice}; // the store's live tick writes, which must not wait behind a check
    std::array<uint8_t, 8> origin{}; // tells this server's own news from others'
    bool shared = false;              // other processes may serve the same games (PostgreSQL)
    ServerFigures figures;
    std::unique_ptr<MetricsListener> metrics; // reads the store: goes before it

    bool serveFigures(std::string& error);
    // Times a store write into the figures.
    template <typename Write> auto timedWrite(Write write)
    {
        const auto start = Clock::now();
        struct Observe {
            ServerFigures& figures;
            Clock::time_point start;
            ~Observe() { figures.storeWriteSeconds.observe(std::chrono::duration<double>(Clock::now() - start).count()); }
        } observe{figures, start};
        return write();
    }
};

struct Connection : std::enable_shared_from_this<Connection> {
    Connection(Server::Impl& s, tcp::socket socket)
        : server(s), stream(std::move(socket), s.tls), timer(s.io), opened(Clock::now()), lastHeard(opened),
          tokenTime(opened)
    {
        boost::system::error_code ec;
        const tcp::endpoint remote = stream.lowest_layer().remote_endpoint(ec);
        loopback = !ec && remote.address().is_loopback();
        peer = ec ? std::string("?") : remote.address().to_string() + ":" + std::to_string(remote.port());
        tokens = 4.0 * server.options.messagesPerSecond;
        ++server.connectionCount;
    }
    ~Connection() { --server.connectionCount; }

    void start()
    {
        auto self = shared_from_this();
        watch();
        stream.async_handshake(ssl::stream_base::server, [self](const boost::system::error_code& ec) {
            if (ec) {
                self->shut();
                return;
            }
            self->handshaken = true;
            self->readMore();
        });
    }

    // Wakes when something falls due (the next ping, the moment the link
    // has been silent too long, the Hello's deadline) rather than at a tick,
    // so that a dead link is let go within its limit to the moment.
    void watch()
    {
        const auto now = Clock::now();
        const auto dead = std::chrono::seconds(server.options.deadSeconds);
        auto next = std::min(lastHeard + dead,
                             handshaken ? lastPing + std::chrono::seconds(server.options.pingSeconds)
                                        : now + std::chrono::seconds(1));
        if (gameId.empty() && !adminDone)
            next = std::min(next, opened + helloDeadline);
        timer.expires_at(std::max(next, now + std::chrono::milliseconds(1)));
        timer.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            if (ec || self->closed)
                return;
            const auto now = Clock::now();
            if (self->gameId.empty() && !self->adminDone && now - self->opened >= helloDeadline) {
                self->close(ErrorCode::BadMessage, "No Hello came within 10 seconds.");
                return;
            }
            if (now - self->lastHeard >= std::chrono::seconds(self->server.options.deadSeconds)) {
                self->server.log(self->peer + ": silent for " + std::to_string(self->server.options.deadSeconds) +
                                 " s, closed");
                self->shut();
                return;
            }
            if (self->handshaken && now - self->lastPing >= std::chrono::seconds(self->server.options.pingSeconds)) {
                self->lastPing = now;
                self->send(frameOf(Ping{++self->pings}));
            }
            self->watch();
        });
    }

    // Reads what the link holds, as much as fits, and takes every whole
    // frame in it: one read and one pass for a burst of frames rather than
    // two reads a frame. A header is judged before its payload is waited
    // for, so an oversized frame is refused before a byte of it is kept.
    void readMore()
    {
        if (inBuffer.size() - filled < readChunk / 4)
            inBuffer.resize(std::max(inBuffer.size(), filled + readChunk));
        stream.async_read_some(asio::buffer(inBuffer.data() + filled, inBuffer.size() - filled),
                               [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
                                   if (ec || self->closed) {
                                       self->shut();
                                       return;
                                   }
                                   self->filled += n;
                                   self->server.figures.bytesIn += n;
                                   if (self->takeFrames())
                                       self->readMore();
                               });
    }

    // False once the connection is closing.
    bool takeFrames()
    {
        std::size_t at = 0;
        while (filled - at >= frameHeaderSize) {
            std::string error;
            const std::optional<FrameHeader> h = decodeFrameHeader(inBuffer.data() + at, error);
            if (!h) {
                close(ErrorCode::BadMessage, "Bad frame: " + error + ".");
                return false;
            }
            const std::size_t whole = frameHeaderSize + h->length;
            if (filled - at < whole) {
                if (inBuffer.size() < whole) {
                    std::copy(inBuffer.begin() + static_cast<std::ptrdiff_t>(at),
                              inBuffer.begin() + static_cast<std::ptrdiff_t>(filled), inBuffer.begin());
                    filled -= at;
                    at = 0;
                    inBuffer.resize(whole);
                }
                break;
            }
            lastHeard = Clock::now();
            if (!spendToken()) {
                close(ErrorCode::TooFast, "Too many messages in too short a time.");
                return false;
            }
            const uint8_t* payload = inBuffer.data() + at + frameHeaderSize;
            std::optional<Message> m = decodeMessage(h->type, payload, h->length, error);
            if (!m) {
                close(ErrorCode::BadMessage, "Bad message: " + error + ".");
                return false;
            }
            frame = {inBuffer.data() + at, whole};
            handle(*m);
            if (closed || closing)
                return false;
            at += whole;
        }
        std::copy(inBuffer.begin() + static_cast<std::ptrdiff_t>(at),
                  inBuffer.begin() + static_cast<std::ptrdiff_t>(filled), inBuffer.begin());
        filled -= at;
        // A frame of a megabyte needs its room only while it comes.
        if (inBuffer.size() > readChunk && filled <= readChunk)
        {
            inBuffer.resize(readChunk);
            inBuffer.shrink_to_fit();
        }
        return true;
    }

    bool spendToken()
    {
        const auto now = Clock::now();
        const double rate = server.options.messagesPerSecond;
        tokens = std::min(4.0 * rate, tokens + rate * std::chrono::duration<double>(now - tokenTime).count());
        tokenTime = now;
        if (tokens < 1.0)
            return false;
        tokens -= 1.0;
        return true;
    }

    Blob wholeFrame() const { return Blob(frame.first, frame.first + frame.second); }

    void handle(const Message& m)
    {
        auto self = shared_from_this();
        const bool joined = !gameId.empty();
        if (std::holds_alternative<Ping>(m)) {
            send(frameOf(Pong{std::get<Ping>(m).nonce}));
        } else if (std::holds_alternative<Pong>(m)) {
        } else if (const Hello* h = std::get_if<Hello>(&m); h && !joined && !helloSeen) {
            helloSeen = true;
            server.hello(self, *h);
        } else if (const Ticks* t = std::get_if<Ticks>(&m); t && joined) {
            server.ticks(self, *t, wholeFrame());
        } else if (const TurnEnd* e = std::get_if<TurnEnd>(&m); e && joined) {
            server.turnEnd(self, *e);
        } else if (const Chat* c = std::get_if<Chat>(&m); c && joined) {
            server.chat(self, *c);
        } else if (const CreateGame* g = std::get_if<CreateGame>(&m); g && !joined && !helloSeen) {
            server.createGame(self, *g);
        } else if (std::holds_alternative<ListGames>(m) && !joined && !helloSeen) {
            server.listGames(self);
        } else if (const AskStatus* a = std::get_if<AskStatus>(&m); a && !joined && !helloSeen) {
            if (++statusAsked > mostStatusAsked) {
                close(ErrorCode::TooFast, "Too many games asked after on one connection.");
                return;
            }
            server.askStatus(self, *a);
        } else {
            close(ErrorCode::BadMessage, "A message came that this connection may not send now.");
        }
    }

    void send(Frame f)
    {
        if (closed || (closing && !finalFrame))
            return;
        queuedBytes += f->size();
        if (queuedBytes > mostQueuedBytes) {
            server.log(peer + ": reads too slowly, closed");
            shut();
            return;
        }
        queue.push_back(std::move(f));
        if (!writing)
            writeNext();
    }

    // Frames waiting together go out as one write: one TLS record and one
    // system call for what a busy game queued meanwhile.
    void writeNext()
    {
        if (queue.empty() || closed) {
            writing = false;
            if (closing)
                shut();
            return;
        }
        writing = true;
        if (queue.size() > 1) {
            auto joined = std::make_shared<Blob>();
            while (!queue.empty() && joined->size() < writeBatchBytes) {
                joined->insert(joined->end(), queue.front()->begin(), queue.front()->end());
                queue.pop_front();
            }
            queue.push_front(std::move(joined));
        }
        asio::async_write(stream, asio::buffer(*queue.front()),
                          [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
                              if (ec) {
                                  self->shut();
                                  return;
                              }
                              self->server.figures.bytesOut += n;
                              self->queuedBytes -= self->queue.front()->size();
                              self->queue.pop_front();
                              self->writeNext();
                          });
    }

    // Says why, then closes once that is written.
    void close(ErrorCode code, const std::string& sentence)
    {
        if (closed || closing)
            return;
        server.log(peer + ": " + sentence);
        finalFrame = true;
        send(frameOf(Error{code, sentence}));
        finalFrame = false;
        closing = true;
        if (!writing)
            shut();
        // A peer that never reads would hold the socket open for ever.
        timer.expires_after(std::chrono::seconds(2));
        timer.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            if (!ec)
                self->shut();
        });
    }

    void shut()
    {
        if (closed)
            return;
        closed = true;
        boost::system::error_code ec;
        stream.lowest_layer().shutdown(tcp::socket::shutdown_both, ec);
        stream.lowest_layer().close(ec);
        timer.cancel();
        server.leave(this);
    }

    Server::Impl& server;
    ssl::stream<tcp::socket> stream;
    asio::steady_timer timer;
    Blob inBuffer;
    std::size_t filled = 0;
    std::pair<const uint8_t*, std::size_t> frame{}; // the frame being handled, header and all
    std::deque<Frame> queue;
    std::size_t queuedBytes = 0;
    bool writing = false, closing = false, closed = false, finalFrame = false;
    bool handshaken = false, helloSeen = false, adminDone = false, loopback = false;
    bool viewing = false; // a sealed game's: holds its army's view, and takes its changes
    Clock::time_point opened, lastHeard, lastPing{}, tokenTime;
    double tokens = 0;
    uint64_t pings = 0;
    int statusAsked = 0;
    std::string peer;
    std::string gameId;
    int32_t seat = -1;
};

void Server::Impl::accept()
{
    acceptor.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted)
            return;
        if (!ec && connectionCount >= options.mostConnections) {
            // Refused before any TLS, which is what a connection costs: the
            // client tries again after a while, as after any lost link.
            const auto now = Clock::now();
            if (now - lastRefusalLogged >= std::chrono::seconds(1)) {
                lastRefusalLogged = now;
                log("a connection refused: " + std::to_string(options.mostConnections) + " are open");
            }
            boost::system::error_code ignored;
            socket.close(ignored);
        } else if (!ec) {
            boost::system::error_code nodelay;
            socket.set_option(tcp::no_delay(true), nodelay);
            std::make_shared<Connection>(*this, std::move(socket))->start();
        }
        accept();
    });
}

bool Server::Impl::loadInBattleThread(const std::string& id, LoadedGame& out)
{
    std::optional<GameRow> row = store->game(id);
    if (!row)
        return false;
    out.row = *row;
    out.seats = store->seats(id);
    out.packedFile = store->currentFile(id); // kept in its stored form, deflated
    if (auto live = store->liveTicks(id, row->turnNumber)) {
        std::vector<TickRun> runs;
        if (decodeTicks(live->first.data(), live->first.size(), live->second, runs)) {
            out.runs = std::move(runs);
            out.tickCount = live->second;
        }
    }
    return true;
}

void Server::Impl::install(LoadedGame loaded)
{
    const std::string id = loaded.row.id;
    if (!games.count(id)) {
        LiveGame g;
        g.row = std::move(loaded.row);
        g.seats = std::move(loaded.seats);
        g.packedFile = std::move(loaded.packedFile);
        g.ticks.assign(std::move(loaded.runs), loaded.tickCount);
        g.savedTicks = loaded.tickCount;
        games.emplace(id, std::move(g));
        figures.gamesInMemory = static_cast<int64_t>(games.size());
        LiveGame& fresh = games.at(id);
        if (fresh.row.sealed && !fresh.row.finished)
            startSealed(fresh);
    }
    LiveGame& g = games.at(id);
    auto waiting = loading.find(id);
    if (waiting != loading.end()) {
        auto list = std::move(waiting->second);
        loading.erase(waiting);
        for (auto& [c, h] : list)
            if (!c->closed)
                admit(c, g, h);
    }
    maybeComputer(g);
}

void Server::Impl::hello(const std::shared_ptr<Connection>& c, const Hello& m)
{
    if (m.version != protocolVersion) {
        c->close(ErrorCode::WrongVersion, "This server speaks protocol version " + std::to_string(protocolVersion) +
                                              ", the program version " + std::to_string(m.version) + ".");
        return;
    }
    auto found = games.find(m.gameId);
    if (found != games.end()) {
        admit(c, found->second, m);
        return;
    }
    auto& waiting = loading[m.gameId];
    waiting.emplace_back(c, m);
    if (waiting.size() > 1)
        return; // already being loaded
    const std::string id = m.gameId;
    battle.post(id, [this, id] {
        auto loaded = std::make_shared<LoadedGame>();
        bool found = false;
        try {
            found = loadInBattleThread(id, *loaded);
        } catch (const StoreError& e) {
            log("game " + id + " could not be loaded: " + e.what());
        }
        asio::post(io, [this, id, found, loaded] {
            if (found) {
                install(std::move(*loaded));
                return;
            }
            auto list = std::move(loading[id]);
            loading.erase(id);
            for (auto& entry : list)
                entry.first->close(ErrorCode::NoSuchGame, "There is no game " + id + " on this server.");
        });
    });
}

void Server::Impl::admit(const std::shared_ptr<Connection>& c, LiveGame& g, const Hello& m)
{
    const SeatRow* seat = nullptr;
    for (const SeatRow& s : g.seats)
        if (s.seat == m.seat)
            seat = &s;
    if (!seat || !keyMatches(*seat, m.key)) {
        c->close(ErrorCode::RefusedInvitation, "The server refused this invitation.");
        return;
    }
    c->gameId = g.row.id;
    c->seat = m.seat;
    g.connections.push_back(c);
    log(c->peer + ": joined game " + g.row.id + " as seat " + std::to_string(m.seat));
    c->send(welcomeFor(g, m.seat));
    if (g.sealed)
        sendWholeView(g, c);
}

Frame Server::Impl::welcomeFor(LiveGame& g, int32_t seat)
{
    Welcome w;
    w.gameId = g.row.id;
    w.seat = seat;
    w.turnNumber = g.row.turnNumber;
    w.player = g.row.currentPlayer;
    w.seed = g.row.turnSeed;
    w.round = g.row.round;
    w.finished = g.row.finished;
    w.victor = g.row.victor;
    w.tickCount = g.ticks.count();
    w.ticks = g.ticks.encoded();
    if (g.row.sealed && !g.row.finished) {
        // Neither the battle nor its dice, nor another player's ticks (where
        // they point and click), leave the server before the battle's end.
        w.sealed = true;
        w.seed = 0;
        if (seat != g.row.currentPlayer) {
            w.tickCount = 0;
            w.ticks.clear();
        }
        return std::make_shared<const Blob>(encodeWelcome(w, deflateBlob({})));
    }
    return std::make_shared<const Blob>(encodeWelcome(w, g.packedFile));
}

void Server::Impl::broadcast(LiveGame& g, const Frame& f, const Connection* except)
{
    for (const auto& c : g.connections)
        if (c.get() != except)
            c->send(f);
}

void Server::Impl::ticks(const std::shared_ptr<Connection>& c, const Ticks& m, const Blob& frame)
{
    LiveGame& g = games.at(c->gameId);
    if (g.row.sealed) {
        sealedTicks(c, g, m);
        return;
    }
    if (m.turnNumber != g.row.turnNumber || g.busy)
        return; // from a turn already ended, refused or being checked
    const SeatRow& seat = g.seats.at(static_cast<std::size_t>(c->seat));
    if (c->seat != g.row.currentPlayer || seat.computer || g.row.finished) {
        c->close(ErrorCode::NotYourTurn, "Ticks came from a seat whose turn it is not.");
        return;
    }
    const int64_t held = g.ticks.count();
    std::vector<TickRun> runs;
    if (!newTicks(c, g, m, runs))
        return;
    const Frame relay = m.firstTick == held ? std::make_shared<const Blob>(frame)
                                            : frameOf(Ticks{m.turnNumber, held, countTicks(runs), encodeTicks(runs)});
    g.ticks.append(runs);
    broadcast(g, relay, c.get());
    announce(g.row.id, newsTicks, *relay);
}

// The ticks of `m` the game does not hold yet, as runs; false when there
// are none (a resend) or the connection was closed for a gap.
bool Server::Impl::newTicks(const std::shared_ptr<Connection>& c, const LiveGame& g, const Ticks& m,
                            std::vector<TickRun>& runs)
{
    const int64_t held = g.ticks.count();
    if (m.firstTick > held) {
        c->close(ErrorCode::BadMessage, "Ticks came from tick " + std::to_string(m.firstTick) + ", the server holds " +
                                            std::to_string(held) + ".");
        return false;
    }
    if (m.firstTick + m.count <= held)
        return false; // a resend of what the server holds
    decodeTicks(m.ticks.data(), m.ticks.size(), m.count, runs);
    if (m.firstTick != held)
        runs = sliceRuns(runs, held - m.firstTick, m.firstTick + m.count - held);
    return true;
}

void Server::Impl::turnEnd(const std::shared_ptr<Connection>& c, const TurnEnd& m)
{
    LiveGame& g = games.at(c->gameId);
    if (g.row.sealed)
        return; // the server's own battle tells where a sealed turn ends
    if (c->seat != g.row.currentPlayer || g.seats.at(static_cast<std::size_t>(c->seat)).computer) {
        c->close(ErrorCode::NotYourTurn, "A turn's end came from a seat whose turn it is not.");
        return;
    }
    if (g.busy)
        return; // the same end sent again after a reconnect: its answer is on the way
    if (m.turnNumber != g.row.turnNumber || m.tickCount != g.ticks.count()) {
        c->send(frameOf(TurnRefused{m.turnNumber, "The server holds " + std::to_string(g.ticks.count()) +
                                                      " ticks of turn " + std::to_string(g.row.turnNumber) +
                                                      ", not " + std::to_string(m.tickCount) + " of turn " +
                                                      std::to_string(m.turnNumber) + "."}));
        return;
    }
    g.busy = true;
    const std::string id = g.row.id;
    battle.post(id, [this, id, row = g.row, packed = g.packedFile, runs = g.ticks.runs(), digest = m.digest, count = m.tickCount] {
        std::string reason;
        TurnResult result;
        std::string error;
        const auto checkStart = Clock::now();
        std::optional<Blob> file = inflateBlob(packed.data(), packed.size(), error);
        bool accepted = file && checkTurn(*file, row.turnSeed, runs, result, reason);
        if (accepted && CRYPTO_memcmp(result.digest.data(), digest.data(), digest.size()) != 0) {
            accepted = false;
            reason = "The battle after this turn differs from the server's.";
        }
        figures.checkSeconds.observe(std::chrono::duration<double>(Clock::now() - checkStart).count());
        ++figures.turnsChecked;
        if (!accepted)
            ++figures.turnsRefused;
        GameRow next;
        bool stored = false;
        Blob packedNext;
        if (accepted) {
            next = nextRow(row, result.next, randomSeed(), unixNow());
            StoredTurn turn{row.turnNumber, row.currentPlayer, row.turnSeed, encodeTicks(runs), count,
                            Blob(result.digest.begin(), result.digest.end())};
            packedNext = storedForm(result.nextFile);
            try {
                stored = timedWrite([&] { return store->appendTurn(id, turn, packedNext, next); });
            } catch (const StoreError& e) {
                log("game " + id + ": turn " + std::to_string(row.turnNumber) + " could not be stored: " + e.what());
            }
        }
        asio::post(io, [this, id, accepted, stored, reason, next, packedNext = std::move(packedNext), turn = row.turnNumber] {
            auto found = games.find(id);
            if (found == games.end())
                return;
            LiveGame& g = found->second;
            g.busy = false;
            const int32_t player = g.row.currentPlayer;
            if (accepted && stored) {
                log("game " + id + ": turn " + std::to_string(turn) + " accepted");
                movedOn(g, next, packedNext, player, turn);
                maybeComputer(g);
                return;
            }
            if (accepted) {
                // Not stored, so not acknowledged: the player sends the end again.
                for (const auto& c : g.connections)
                    if (c->seat == player)
                        c->close(ErrorCode::ServerFault, "The server could not store the turn; it is kept by your program.");
                return;
            }
            log("game " + id + ": turn " + std::to_string(turn) + " refused: " + reason);
            g.ticks.clear();
            for (const auto& c : g.connections)
                if (c->seat == player)
                    c->send(frameOf(TurnRefused{turn, reason}));
            for (const auto& c : g.connections)
                c->send(welcomeFor(g, c->seat));
            g.savedTicks = -1; // the empty turn is saved at the next flush
        });
    });
}

void Server::Impl::maybeComputer(LiveGame& g)
{
    if (g.busy || g.row.finished)
        return;
    const std::size_t player = static_cast<std::size_t>(g.row.currentPlayer);
    if (player >= g.seats.size() || !g.seats[player].computer)
        return;
    playForAbsent(g);
}

// The computer plays the current turn from its start and stores it; its
// ticks go to everyone as a person's would.
void Server::Impl::playForAbsent(LiveGame& g)
{
    g.busy = true;
    const bool replacing = g.ticks.count() > 0;
    const std::string id = g.row.id;
    battle.post(id, [this, id, row = g.row, packed = g.packedFile, replacing, sealed = g.sealed] {
        std::string error;
        std::vector<TickRun> runs;
        TurnResult result;
        std::optional<Blob> file = inflateBlob(packed.data(), packed.size(), error);
        bool stored = false;
        GameRow next;
        Blob packedNext;
        if (file && playComputerTurn(*file, row.turnSeed, runs, result, error)) {
            next = nextRow(row, result.next, randomSeed(), unixNow());
            StoredTurn turn{row.turnNumber, row.currentPlayer, row.turnSeed, encodeTicks(runs), countTicks(runs),
                            Blob(result.digest.begin(), result.digest.end())};
            packedNext = storedForm(result.nextFile);
            try {
                stored = timedWrite([&] { return store->appendTurn(id, turn, packedNext, next); });
            } catch (const StoreError& e) {
                error = e.what();
            }
        }
        if (!stored)
            log("game " + id + ": the computer's turn " + std::to_string(row.turnNumber) + " failed: " + error);
        if (stored && sealed) {
            // Every army sees the computer's turn as it would a person's,
            // from the turn's start again when it replaces a person's ticks.
            ViewFrames frames;
            const SealedGame::Send send = collectViews(frames, row.turnNumber);
            if ((replacing || sealed->turnNumber() != row.turnNumber || !sealed->begun()) &&
                !sealed->beginTurn(*file, row.turnSeed, row.turnNumber, send, error))
                log("game " + id + ": the computer's turn could not be shown: " + error);
            sealed->play(runs, send);
            if (!next.finished && !sealed->beginTurn(result.nextFile, next.turnSeed, next.turnNumber,
                                                     collectViews(frames, next.turnNumber), error))
                log("game " + id + ": the sealed turn " + std::to_string(next.turnNumber) + " could not begin: " + error);
            sealedTurnStored(id, sealed, next, std::move(packedNext), std::move(frames), -1, row.turnNumber);
            return;
        }
        asio::post(io, [this, id, stored, next, runs = std::move(runs), packedNext = std::move(packedNext), replacing,
                        turn = row.turnNumber] {
            auto found = games.find(id);
            if (found == games.end())
                return;
            LiveGame& g = found->second;
            g.busy = false;
            if (!stored) {
                reload(id); // another server sharing the database may have played it
                return;
            }
            announce(id, newsTurn, {});
            if (!replacing) {
                const int64_t total = countTicks(runs);
                for (int64_t first = 0; first < total; first += ticksPerRelayChunk) {
                    const std::vector<TickRun> part =
                        sliceRuns(runs, first, std::min<int64_t>(ticksPerRelayChunk, total - first));
                    broadcast(g, frameOf(Ticks{turn, first, countTicks(part), encodeTicks(part)}));
                }
            }
            g.row = next;
            g.packedFile = packedNext;
            g.ticks.clear();
            g.savedTicks = 0;
            if (replacing) {
                // Everyone saw the person's ticks, which the computer's replace.
                for (const auto& c : g.connections)
                    c->send(welcomeFor(g, c->seat));
            } else {
                broadcast(g, frameOf(TurnStarted{next.turnNumber, next.currentPlayer, next.turnSeed, next.round,
                                                 next.finished, next.victor}));
            }
            maybeComputer(g);
        });
    });
}

// ---- sealed games: the server plays the turn, each program sees its army ----

// Frames made on a game's job, gathered to go to the network thread in one
// hand-over rather than one a tick and army.
SealedGame::Send Server::Impl::collectViews(ViewFrames& into, int64_t turn)
{
    return [&into, turn](int army, const Blob& frame) { into.emplace_back(army, frameOf(View{turn, frame})); };
}

// To every program of each army that holds the army's view: one that still
// waits for its whole view takes the changes after it. Frames of a game's
// play that was since replaced (the game read again) go nowhere.
void Server::Impl::deliverViews(const std::string& id, const SealedGame* from, const ViewFrames& frames)
{
    if (frames.empty())
        return;
    asio::post(io, [this, id, from, frames] {
        auto found = games.find(id);
        if (found == games.end() || found->second.sealed.get() != from)
            return;
        for (const auto& [army, frame] : frames)
            for (const auto& c : found->second.connections)
                if (c->viewing && c->seat == army)
                    c->send(frame);
    });
}

// The game's play from its turn's start and the ticks held of it, and
// every program sent its army's view whole once that is done.
void Server::Impl::startSealed(LiveGame& g)
{
    auto sealed = std::make_shared<SealedGame>();
    g.sealed = sealed;
    const std::string id = g.row.id;
    battle.post(id, [this, id, sealed, row = g.row, packed = g.packedFile, runs = g.ticks.runs()] {
        std::string error;
        std::optional<Blob> file = inflateBlob(packed.data(), packed.size(), error);
        if (!file || !sealed->beginTurn(*file, row.turnSeed, row.turnNumber, nullptr, error)) {
            log("game " + id + ": the sealed turn " + std::to_string(row.turnNumber) + " could not begin: " + error);
            return;
        }
        sealed->play(runs, nullptr);
        if (sealed->turnEnded())
            finishSealedTurn(id, sealed, row);
    });
    for (const auto& c : g.connections)
        sendWholeView(g, c);
}

// After every job of the game posted before it, so that the changes that
// follow it are made against the very view it sends.
void Server::Impl::sendWholeView(LiveGame& g, const std::shared_ptr<Connection>& c)
{
    c->viewing = false;
    const std::string id = g.row.id;
    battle.post(id, [this, id, c, sealed = g.sealed, seat = c->seat] {
        if (!sealed->begun())
            return;
        const Frame whole = frameOf(View{sealed->turnNumber(), sealed->wholeView(seat)});
        asio::post(io, [this, id, c, whole, from = sealed.get()] {
            auto found = games.find(id);
            if (c->closed || found == games.end() || found->second.sealed.get() != from)
                return;
            c->send(whole);
            c->viewing = true;
        });
    });
}

// The mover's ticks of a sealed game: nothing of them goes to anyone else.
// Ticks of a turn that is over are answered with a refusal (the program
// sends until it hears the turn ended); a seat that is not moving, or a turn
// not begun, is closed as for any other game.
void Server::Impl::sealedTicks(const std::shared_ptr<Connection>& c, LiveGame& g, const Ticks& m)
{
    const SeatRow& seat = g.seats.at(static_cast<std::size_t>(c->seat));
    if (m.turnNumber < g.row.turnNumber) {
        c->send(frameOf(TurnRefused{m.turnNumber, "Turn " + std::to_string(m.turnNumber) + " is over."}));
        return;
    }
    if (c->seat != g.row.currentPlayer || seat.computer || g.row.finished) {
        c->close(ErrorCode::NotYourTurn, "Ticks came from a seat whose turn it is not.");
        return;
    }
    if (g.busy)
        return; // the computer plays this turn: its time ran out
    if (m.turnNumber > g.row.turnNumber) {
        c->close(ErrorCode::BadMessage, "Ticks came for turn " + std::to_string(m.turnNumber) + ", which has not begun.");
        return;
    }
    const int64_t held = g.ticks.count();
    std::vector<TickRun> runs;
    if (!newTicks(c, g, m, runs))
        return;
    g.ticks.append(runs);
    const Frame news = frameOf(Ticks{m.turnNumber, held, countTicks(runs), encodeTicks(runs)});
    announce(g.row.id, newsTicks, *news);
    playSealed(g, std::move(runs));
}

void Server::Impl::playSealed(LiveGame& g, std::vector<TickRun> runs)
{
    const std::string id = g.row.id;
    battle.post(id, [this, id, sealed = g.sealed, row = g.row, runs = std::move(runs)] {
        if (!sealed || !sealed->begun() || sealed->turnNumber() != row.turnNumber || sealed->turnEnded())
            return; // ticks after the turn's end, or of a play since replaced
        ViewFrames frames;
        sealed->play(runs, collectViews(frames, row.turnNumber));
        deliverViews(id, sealed.get(), frames);
        if (sealed->turnEnded())
            finishSealedTurn(id, sealed, row);
    });
}

// On the game's job: the turn the server's battle ended is checked from its
// start as every turn is (which also makes the file the next turn begins
// from), stored, and the next turn begun in the game's play.
void Server::Impl::finishSealedTurn(const std::string& id, const std::shared_ptr<SealedGame>& sealed, const GameRow& row)
{
    const std::vector<TickRun> runs = sealed->played();
    TurnResult result;
    std::string reason;
    if (!checkTurn(sealed->turnStartFile(), row.turnSeed, runs, result, reason)) {
        log("game " + id + ": the server's own turn " + std::to_string(row.turnNumber) + " does not check: " + reason);
        return;
    }
    const GameRow next = nextRow(row, result.next, randomSeed(), unixNow());
    StoredTurn turn{row.turnNumber, row.currentPlayer, row.turnSeed, encodeTicks(runs), countTicks(runs),
                    Blob(result.digest.begin(), result.digest.end())};
    Blob packedNext = storedForm(result.nextFile);
    bool stored = false;
    try {
        stored = timedWrite([&] { return store->appendTurn(id, turn, packedNext, next); });
    } catch (const StoreError& e) {
        log("game " + id + ": turn " + std::to_string(row.turnNumber) + " could not be stored: " + e.what());
    }
    if (!stored) {
        asio::post(io, [this, id] { reload(id); }); // another server may have stored it; else the store is read again
        return;
    }
    ViewFrames frames;
    std::string error;
    if (!next.finished && !sealed->beginTurn(result.nextFile, next.turnSeed, next.turnNumber,
                                             collectViews(frames, next.turnNumber), error))
        log("game " + id + ": the sealed turn " + std::to_string(next.turnNumber) + " could not begin: " + error);
    sealedTurnStored(id, sealed, next, std::move(packedNext), std::move(frames), row.currentPlayer, row.turnNumber);
}

// On the network thread: the game moves on, the mover's program hears its
// turn is kept, everyone that the next began, and then the next turn's
// views. A battle that is over is released whole, as every game's is.
void Server::Impl::sealedTurnStored(const std::string& id, const std::shared_ptr<SealedGame>& sealed,
                                    const GameRow& next, Blob packedNext, ViewFrames frames, int32_t mover,
                                    int64_t turn)
{
    asio::post(io, [this, id, sealed, next, packedNext = std::move(packedNext), frames = std::move(frames), mover,
                    turn] {
        auto found = games.find(id);
        if (found == games.end() || found->second.sealed != sealed)
            return;
        LiveGame& g = found->second;
        g.busy = false;
        log("game " + id + ": turn " + std::to_string(turn) + " played by the server");
        movedOn(g, next, packedNext, mover, turn);
        if (next.finished) {
            g.sealed.reset();
            for (const auto& c : g.connections)
                c->send(welcomeFor(g, c->seat));
            return;
        }
        for (const auto& [army, frame] : frames)
            for (const auto& c : g.connections)
                if (c->viewing && c->seat == army)
                    c->send(frame);
        maybeComputer(g);
    });
}

// The game moves on past the stored turn `turn`: the mover's programs hear
// it is kept, everyone that the next one began (a sealed game's dice stay
// on the server).
void Server::Impl::movedOn(LiveGame& g, const GameRow& next, const Blob& packedNext, int32_t mover, int64_t turn)
{
    g.row = next;
    g.packedFile = packedNext;
    g.ticks.clear();
    g.savedTicks = 0;
    announce(g.row.id, newsTurn, {});
    for (const auto& c : g.connections)
        if (c->seat == mover)
            c->send(frameOf(TurnAccepted{turn}));
    broadcast(g, frameOf(TurnStarted{next.turnNumber, next.currentPlayer, next.sealed ? 0 : next.turnSeed, next.round,
                                     next.finished, next.victor}));
}

void Server::Impl::chat(const std::shared_ptr<Connection>& c, const Chat& m)
{
    LiveGame& g = games.at(c->gameId);
    const Frame f = frameOf(Chat{c->seat, m.text});
    broadcast(g, f);
    announce(g.row.id, newsFrame, *f);
}

void Server::Impl::createGame(const std::shared_ptr<Connection>& c, const CreateGame& m)
{
    if (!c->loopback && !options.createFromAnywhere) {
        c->close(ErrorCode::NotAllowed, "This server creates games for its own computer only.");
        return;
    }
    c->adminDone = true;
    battle.post({}, [this, c, m] {
        Blob file;
        BattleSummary summary;
        std::string error;
        CreatedGame created;
        auto loaded = std::make_shared<LoadedGame>();
        bool ok = createGameFile(m.mapName, m.map, m.armies, m.computers, file, summary, error, m.levels) &&
                  storeNewGame(*store, m.mapName, file, summary, m.turnLimitHours, created, error, m.sealed);
        try {
            ok = ok && loadInBattleThread(created.id, *loaded);
        } catch (const StoreError& e) {
            ok = false;
            error = e.what();
        }
        asio::post(io, [this, c, ok, error, created, loaded] {
            if (!ok) {
                c->close(ErrorCode::NotAllowed, "The game could not be made: " + error + ".");
                return;
            }
            log("game " + created.id + " created over the network");
            c->send(frameOf(GameCreated{created.id, created.keys, fingerprintText}));
            install(std::move(*loaded));
        });
    });
}

void Server::Impl::listGames(const std::shared_ptr<Connection>& c)
{
    if (!c->loopback && !options.createFromAnywhere) {
        c->close(ErrorCode::NotAllowed, "This server lists its games for its own computer only.");
        return;
    }
    c->adminDone = true;
    battle.post({}, [this, c] {
        GameList list;
        try {
            for (const GameRow& r : store->games()) {
                if (list.games.size() >= maxListedGames)
                    break;
                list.games.push_back(
                    {r.id, r.mapName, r.round, r.currentPlayer, r.turnNumber, r.turnSince, r.finished, r.victor});
            }
        } catch (const StoreError& e) {
            log(std::string("the games could not be listed: ") + e.what());
        }
        asio::post(io, [c, list] { c->send(frameOf(list)); });
    });
}

// Anyone may ask, from anywhere, but only with a seat's secret: the same
// check as a join, and the same answers to a wrong one.
void Server::Impl::askStatus(const std::shared_ptr<Connection>& c, const AskStatus& m)
{
    c->adminDone = true;
    if (auto found = games.find(m.gameId); found != games.end()) {
        answerStatus(c, m, found->second.row, found->second.seats);
        return;
    }
    battle.post(m.gameId, [this, c, m] {
        std::optional<GameRow> row;
        std::vector<SeatRow> seats;
        bool fault = false;
        try {
            row = store->game(m.gameId);
            if (row)
                seats = store->seats(m.gameId);
        } catch (const StoreError& e) {
            fault = true;
            log("game " + m.gameId + " could not be read for its status: " + e.what());
        }
        asio::post(io, [this, c, m, row, seats, fault] {
            if (fault)
                c->close(ErrorCode::ServerFault, "The server could not read the game.");
            else
                answerStatus(c, m, row, seats);
        });
    });
}

namespace {

// An army's name as text any reader takes: army files come from players,
// and their names from any code page.
std::string plainName(const std::string& name)
{
    std::string out = name.substr(0, maxArmyNameBytes);
    if (!validText(out))
        for (char& ch : out)
            if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7e)
                ch = '?';
    return out;
}

} // namespace

void Server::Impl::answerStatus(const std::shared_ptr<Connection>& c, const AskStatus& m,
                                const std::optional<GameRow>& row, const std::vector<SeatRow>& seats)
{
    if (c->closed)
        return;
    if (!row) {
        c->close(ErrorCode::NoSuchGame, "There is no game " + m.gameId + " on this server.");
        return;
    }
    const auto seat = std::find_if(seats.begin(), seats.end(), [&](const SeatRow& s) { return s.seat == m.seat; });
    if (seat == seats.end() || !keyMatches(*seat, m.key)) {
        c->close(ErrorCode::RefusedInvitation, "The server refused this invitation.");
        return;
    }
    GameStatus status;
    status.game = {row->id, plainName(row->mapName), row->round, row->currentPlayer, row->turnNumber, row->turnSince,
                   row->finished, row->victor};
    std::vector<SeatRow> inOrder = seats;
    std::sort(inOrder.begin(), inOrder.end(), [](const SeatRow& a, const SeatRow& b) { return a.seat < b.seat; });
    for (const SeatRow& s : inOrder)
        status.armies.push_back(plainName(s.armyName));
    c->send(frameOf(status));
}

void Server::Impl::leave(Connection* c)
{
    if (c->gameId.empty())
        return;
    auto found = games.find(c->gameId);
    if (found == games.end())
        return;
    auto& list = found->second.connections;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == c) {
            log(c->peer + ": left game " + c->gameId);
            list.erase(it);
            if (list.empty())
                found->second.idleSince = Clock::now();
            break;
        }
}

// Every few hundred milliseconds, one job writes the ticks of every game
// that moved on; when the store is slower than that, rounds are skipped
// rather than queued.
void Server::Impl::flushLiveTicks()
{
    flushTimer->expires_after(std::chrono::milliseconds(options.liveSaveMilliseconds));
    flushTimer->async_wait([this](const boost::system::error_code& ec) {
        if (ec)
            return;
        if (!flushing) {
            flushing = true;
            auto ids = std::make_shared<std::vector<std::string>>();
            ids->reserve(games.size());
            for (const auto& entry : games)
                ids->push_back(entry.first);
            collectLiveTicks(ids, 0, std::make_shared<std::vector<PendingSave>>());
        }
        flushLiveTicks();
    });
}

// A few hundred games at a time, the ticks relayed meanwhile: a round over
// thousands of games would otherwise hold every tick up until it ends. The
// network thread takes only what is new of each turn; the bytes are put
// together on the saving thread.
void Server::Impl::collectLiveTicks(std::shared_ptr<std::vector<std::string>> ids, std::size_t from,
                                    std::shared_ptr<std::vector<PendingSave>> pending)
{
    const std::size_t until = std::min(ids->size(), from + gamesPerSaveSlice);
    for (std::size_t i = from; i < until; ++i) {
        auto found = games.find((*ids)[i]);
        if (found == games.end())
            continue;
        LiveGame& g = found->second;
        if (!g.busy && g.savedTicks != g.ticks.count()) {
            pending->push_back({found->first, g.row.turnNumber, g.ticks.encodedParts(), g.ticks.count()});
            g.savedTicks = g.ticks.count();
        }
    }
    if (until < ids->size()) {
        asio::post(io, [this, ids, until, pending] { collectLiveTicks(ids, until, pending); });
        return;
    }
    if (pending->empty()) {
        flushing = false;
        return;
    }
    liveSaver.post({}, [this, pending] {
        auto saves = std::make_shared<std::vector<LiveTicks>>();
        for (const PendingSave& p : *pending)
            saves->push_back({p.id, p.turnNumber, p.ticks.whole(), p.count});
        // Let go of the shared bytes before the next round, which may then
        // add to them in place.
        pending->clear();
        try {
            timedWrite([&] { store->saveLiveTicksTogether(*saves); });
        } catch (const StoreError& e) {
            log(std::string("live ticks of ") + std::to_string(saves->size()) + " games not saved: " + e.what());
            // Not saved, so not to be let go of yet: saved again next round.
            asio::post(io, [this, saves] {
                for (const LiveTicks& t : *saves)
                    if (auto g = games.find(t.id); g != games.end() && g->second.row.turnNumber == t.turnNumber)
                        g->second.savedTicks = -1;
            });
        }
        asio::post(io, [this] { flushing = false; });
    });
}

// Turn time limits: a turn left too long is played by the computer, and its
// player takes the seat back at their next turn.
void Server::Impl::tickClock()
{
    clockTimer->expires_after(std::chrono::seconds(5));
    clockTimer->async_wait([this](const boost::system::error_code& ec) {
        if (ec)
            return;
        const int64_t now = unixNow();
        for (auto& [id, g] : games)
            if (!g.busy && !g.row.finished && g.row.turnLimitHours > 0 &&
                now - g.row.turnSince >= int64_t(g.row.turnLimitHours) * 3600) {
                log("game " + id + ": the turn time ran out, the computer plays it");
                playForAbsent(g);
            }
        if (++clockRounds % 12 == 0)
            wakeDueGames();
        tickClock();
    });
}

namespace {

// A game the server must act on with no one connected: the computer's turn,
// or a turn whose time ran out.
bool dueForServer(GameStore& store, const GameRow& row, int64_t now)
{
    if (row.finished)
        return false;
    if (row.turnLimitHours > 0 && now - row.turnSince >= int64_t(row.turnLimitHours) * 3600)
        return true;
    for (const SeatRow& seat : store.seats(row.id))
        if (seat.seat == row.currentPlayer)
            return seat.computer;
    return false;
}

} // namespace

void Server::Impl::sweep()
{
    sweepTimer->expires_after(std::chrono::seconds(1));
    sweepTimer->async_wait([this](const boost::system::error_code& ec) {
        if (ec)
            return;
        letGoOfIdleGames();
        sweep();
    });
}

// Only a game whose every tick is in the store may go: it is read back from
// there. While a save is on its way, its ticks are not there yet.
void Server::Impl::letGoOfIdleGames()
{
    if (flushing)
        return;
    const auto now = Clock::now();
    std::vector<std::pair<Clock::time_point, std::string>> idle;
    for (const auto& [id, g] : games)
        if (g.connections.empty() && !g.busy && g.savedTicks == g.ticks.count())
            idle.emplace_back(g.idleSince, id);
    std::sort(idle.begin(), idle.end());
    const std::size_t over = idle.size() > options.mostIdleGames ? idle.size() - options.mostIdleGames : 0;
    for (std::size_t i = 0; i < idle.size(); ++i) {
        if (i >= over && now - idle[i].first < std::chrono::seconds(options.idleSeconds))
            break;
        games.erase(idle[i].second);
        figures.gamesInMemory = static_cast<int64_t>(games.size());
        log("game " + idle[i].second + " let go from memory, " + std::to_string(games.size()) + " games held");
    }
}

// Games not in memory that need the server now: their turn time ran out
// while no one was connected, or another server left the computer to move.
void Server::Impl::wakeDueGames()
{
    auto held = std::make_shared<std::vector<std::string>>();
    for (const auto& entry : games)
        held->push_back(entry.first);
    battle.post({}, [this, held] {
        std::vector<std::shared_ptr<LoadedGame>> due;
        try {
            const int64_t now = unixNow();
            for (const GameRow& row : store->games()) {
                if (std::binary_search(held->begin(), held->end(), row.id) || !dueForServer(*store, row, now))
                    continue;
                auto loaded = std::make_shared<LoadedGame>();
                if (loadInBattleThread(row.id, *loaded))
                    due.push_back(loaded);
            }
        } catch (const StoreError& e) {
            log(std::string("the games due could not be read: ") + e.what());
        }
        for (auto& loaded : due)
            asio::post(io, [this, loaded] { install(std::move(*loaded)); });
    });
}

void Server::Impl::announce(const std::string& id, uint8_t kind, const Blob& body)
{
    if (!shared)
        return;
    Blob payload(origin.begin(), origin.end());
    payload.push_back(kind);
    // Ticks beyond what news may carry are told as a hint to look again.
    if (payload.size() + body.size() > maxNewsPayload) {
        if (kind != newsTicks)
            return;
        payload.back() = newsTurn;
    } else {
        payload.insert(payload.end(), body.begin(), body.end());
    }
    liveSaver.post({}, [this, id, payload] {
        try {
            store->publish(id, payload);
        } catch (const StoreError& e) {
            log("game " + id + ": news not sent: " + e.what());
        }
    });
}

// News from another server (on the store's thread): its frames go to this
// server's players of the game; anything it cannot place, it reads again.
void Server::Impl::hear(const std::string& id, const Blob& payload)
{
    if (payload.size() < origin.size() + 1 || std::equal(origin.begin(), origin.end(), payload.begin()))
        return;
    const uint8_t kind = payload[origin.size()];
    Blob frame(payload.begin() + static_cast<std::ptrdiff_t>(origin.size() + 1), payload.end());
    asio::post(io, [this, id, kind, frame = std::move(frame)] {
        auto found = games.find(id);
        if (found == games.end())
            return; // loaded from the store when someone joins here
        LiveGame& g = found->second;
        std::string error;
        const std::optional<Message> m = kind == newsTurn ? std::nullopt : decodeFrame(frame, error);
        if (kind == newsFrame && m && std::holds_alternative<Chat>(*m)) {
            broadcast(g, std::make_shared<const Blob>(frame));
            return;
        }
        const Ticks* t = m ? std::get_if<Ticks>(&*m) : nullptr;
        const int64_t held = g.ticks.count();
        if (t && !g.busy && t->turnNumber == g.row.turnNumber && t->firstTick <= held) {
            if (t->firstTick + t->count <= held)
                return;
            std::vector<TickRun> runs;
            decodeTicks(t->ticks.data(), t->ticks.size(), t->count, runs);
            runs = sliceRuns(runs, held - t->firstTick, t->firstTick + t->count - held);
            const int64_t first = held;
            g.ticks.append(runs);
            g.savedTicks = g.ticks.count(); // the player's own server saves them
            if (g.sealed)
                playSealed(g, std::move(runs));
            else
                broadcast(g, frameOf(Ticks{t->turnNumber, first, countTicks(runs), encodeTicks(runs)}));
            return;
        }
        reload(id);
    });
}

// The game as the store holds it, and everyone here told so.
void Server::Impl::reload(const std::string& id)
{
    battle.post(id, [this, id] {
        auto loaded = std::make_shared<LoadedGame>();
        bool found = false;
        try {
            found = loadInBattleThread(id, *loaded);
        } catch (const StoreError& e) {
            log("game " + id + " could not be read again: " + e.what());
        }
        if (!found)
            return;
        asio::post(io, [this, id, loaded] {
            auto game = games.find(id);
            if (game == games.end() || game->second.busy)
                return;
            LiveGame& g = game->second;
            const bool moved = loaded->row.turnNumber != g.row.turnNumber;
            if (!moved && loaded->tickCount <= g.ticks.count())
                return;
            g.row = loaded->row;
            g.packedFile = std::move(loaded->packedFile);
            g.ticks.assign(std::move(loaded->runs), loaded->tickCount);
            g.savedTicks = loaded->tickCount;
            for (const auto& c : g.connections)
                c->send(welcomeFor(g, c->seat));
            g.sealed.reset();
            if (g.row.sealed && !g.row.finished)
                startSealed(g);
            maybeComputer(g);
        });
    });
}

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Server::~Server()
{
    impl_->metrics.reset();
    stop();
    impl_->battle.stop();
    impl_->liveSaver.stop();
    impl_->store.reset(); // its listener, which reaches this server, goes first
}

std::string defaultDatabase(const std::filesystem::path& dataDir) { return "sqlite:" + (dataDir / "games.sqlite").string(); }

bool Server::start(std::string& error)
{
    Impl& s = *impl_;
    const ServerOptions& o = s.options;
    std::error_code fsError;
    std::filesystem::create_directories(o.dataDir, fsError);
    const std::string database = o.database.empty() ? defaultDatabase(o.dataDir) : o.database;
    s.shared = database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
    try {
        s.store = openGameStore(database);
    } catch (const StoreError& e) {
        error = e.what();
        return false;
    }
    s.tls.set_options(ssl::context::no_sslv2 | ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                      ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
    SSL_CTX_set_min_proto_version(s.tls.native_handle(), TLS1_2_VERSION);
    if (!s.useIdentity(o, error))
        return false;
    boost::system::error_code ec;
    const asio::ip::address address = asio::ip::make_address(o.address, ec);
    if (ec) {
        error = "\"" + o.address + "\" is no IP address to listen on";
        return false;
    }
    const tcp::endpoint endpoint(address, o.port);
    s.acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        s.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        s.acceptor.bind(endpoint, ec);
    if (!ec)
        s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + o.address + ":" + std::to_string(o.port) + ": " + ec.message();
        return false;
    }
    // The games the server must act on, so that computer seats and turn
    // limits go on without anyone connecting first; the others wait in the
    // store for their players.
    std::vector<LoadedGame> loaded;
    try {
        const int64_t now = unixNow();
        for (const GameRow& row : s.store->games()) {
            if (!dueForServer(*s.store, row, now))
                continue;
            LoadedGame g;
            if (s.loadInBattleThread(row.id, g))
                loaded.push_back(std::move(g));
        }
    } catch (const StoreError& e) {
        error = e.what();
        return false;
    }
    for (LoadedGame& g : loaded)
        s.install(std::move(g));
    s.origin = [] {
        const SeatKey k = randomKey();
        std::array<uint8_t, 8> o{};
        std::copy_n(k.begin(), o.size(), o.begin());
        return o;
    }();
    s.store->subscribe([impl = impl_.get()](const std::string& channel, const Blob& payload) { impl->hear(channel, payload); });
    s.flushTimer.emplace(s.io);
    s.clockTimer.emplace(s.io);
    s.sweepTimer.emplace(s.io);
    s.watchdogTimer.emplace(s.io);
    s.sweep();
    s.watchdog();
    s.flushLiveTicks();
    s.tickClock();
    s.accept();
    if (!s.presence.announce(o.dataDir, ServerPlace{o.address, port(), o.linkHost}, error) ||
        (!o.metricsAddress.empty() && !s.serveFigures(error)))
        return false;
    s.log("listening on " + o.address + ":" + std::to_string(port()) + ", " + std::to_string(loaded.size()) +
          " games due for the server");
    return true;
}

bool Server::Impl::serveFigures(std::string& error)
{
    metrics = std::make_unique<MetricsListener>();
    auto page = [this] {
        int64_t stored = -1; // shown as it is: the store could not be read
        try {
            stored = store->gameCount();
        } catch (const StoreError& e) {
            log(std::string("the games could not be counted: ") + e.what());
        }
        figures.connections = static_cast<int64_t>(connectionCount.load());
        return figures.page(stored);
    };
    if (!metrics->start(options.metricsAddress, options.metricsPort, page, error))
        return false;
    log("figures served on http://" + options.metricsAddress + ":" + std::to_string(metrics->port()) + "/metrics");
    return true;
}

// The server's key and certificate (its own, or the ones named) into the
// TLS context. Tried on a context of its own first, so that a certificate
// that does not load, or a key that does not fit it, leaves the one in use
// whole; connections already open keep what they were made with.
bool Server::Impl::useIdentity(const ServerOptions& o, std::string& error)
{
    ServerIdentity fresh;
    const bool own = o.certificateFile.empty() && o.keyFile.empty();
    if (own ? !ensureServerIdentity(o.dataDir, fresh, error)
            : !loadServerIdentity(o.certificateFile, o.keyFile, fresh, error))
        return false;
    try {
        ssl::context trial(ssl::context::tls_server);
        for (ssl::context* c : {&trial, &tls}) {
            c->use_certificate_chain_file(fresh.certificateFile);
            c->use_private_key_file(fresh.keyFile, ssl::context::pem);
            if (SSL_CTX_check_private_key(c->native_handle()) != 1) {
                error = "the key " + fresh.keyFile + " does not belong to the certificate " + fresh.certificateFile;
                return false;
            }
        }
    } catch (const boost::system::system_error& e) {
        error = std::string("the certificate could not be used: ") + e.what();
        return false;
    }
    identity = fresh;
    fingerprintText = base64url(identity.fingerprint.data(), identity.fingerprint.size());
    return true;
}

// SIGHUP: the options again, for the games to go on under. A game in play
// is not touched; the figures' port, the address and the database stay
// until a restart.
void Server::Impl::rereadOptions()
{
    tell("RELOADING=1");
    ServerOptions fresh = options;
    std::string error;
    if (!options.reread(fresh, error)) {
        log("the options were not read again: " + error + "; the ones in use stay");
    } else {
        const Fingerprint before = identity.fingerprint;
        if (!useIdentity(fresh, error)) {
            log("the certificate was not changed: " + error);
            fresh.certificateFile = options.certificateFile;
            fresh.keyFile = options.keyFile;
        } else if (identity.fingerprint != before) {
            log("certificate fingerprint " + fingerprintText + " from now on; links made before lead nowhere");
        }
        const std::pair<const char*, bool> waiting[] = {
            {"the listen address", fresh.address != options.address || fresh.port != options.port},
            {"the database", fresh.database != options.database || fresh.dataDir != options.dataDir},
            {"the figures' address",
             fresh.metricsAddress != options.metricsAddress || fresh.metricsPort != options.metricsPort},
        };
        for (const auto& [what, changed] : waiting)
            if (changed)
                log(std::string(what) + " changes at the next start");
        options.certificateFile = fresh.certificateFile;
        options.keyFile = fresh.keyFile;
        options.linkHost = fresh.linkHost;
        options.createFromAnywhere = fresh.createFromAnywhere;
        options.idleSeconds = fresh.idleSeconds;
        options.mostConnections = fresh.mostConnections;
        boost::system::error_code ec;
        const uint16_t listening = acceptor.local_endpoint(ec).port();
        if (!presence.announce(options.dataDir, ServerPlace{options.address, listening, options.linkHost}, error))
            log(error);
        log("the options were read again: " + std::to_string(games.size()) + " games go on");
    }
    tell("READY=1");
}

void Server::Impl::watchdog()
{
    if (options.watchdogEvery.count() <= 0)
        return;
    tell("WATCHDOG=1");
    watchdogTimer->expires_after(options.watchdogEvery);
    watchdogTimer->async_wait([this](const boost::system::error_code& ec) {
        if (!ec)
            watchdog();
    });
}

void Server::run(bool signals)
{
    Impl& s = *impl_;
    std::optional<asio::signal_set> stopSignals, reloadSignal;
    std::function<void(const boost::system::error_code&, int)> onHangUp; // waits again after each
    if (signals) {
        stopSignals.emplace(s.io, SIGINT, SIGTERM);
        stopSignals->async_wait([this](const boost::system::error_code& ec, int) {
            if (!ec)
                stop();
        });
        reloadSignal.emplace(s.io, SIGHUP);
        onHangUp = [&](const boost::system::error_code& ec, int) {
            if (ec)
                return;
            if (s.options.reread)
                s.rereadOptions();
            reloadSignal->async_wait(onHangUp);
        };
        reloadSignal->async_wait(onHangUp);
    }
    s.io.run();
}

void Server::stop()
{
    asio::post(impl_->io, [this] {
        impl_->tell("STOPPING=1");
        impl_->io.stop();
    });
}

uint16_t Server::port() const
{
    boost::system::error_code ec;
    return impl_->acceptor.local_endpoint(ec).port();
}

const Fingerprint& Server::fingerprint() const { return impl_->identity.fingerprint; }

} // namespace vxm::net
