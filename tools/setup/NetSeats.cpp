/*
 * Keeps the player's invitation links in a JSON file and makes the launcher's requests of a game
 * server. readNetSeats loads a capped list of seats and skips rows whose link does not parse.
 * rememberNetSeats merges new seats into that list by exact link text and hands the result to
 * writeNetSeats, which replaces the file through a temporary file and a rename. parseServerAddress
 * turns typed text into a host and port, and knownFingerprint finds a server key already held in
 * the links for that host and port. createNetGame, listServerGames and serverAnswers each send one
 * request through net::requestOnce and accept only the reply kind they expect, while askNetGame
 * goes through net::askGameStatus and sorts its failures.
 */
#include "tools/setup/NetSeats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "net/client.h"
#include "net/protocol.h"

namespace vxm::setup {

namespace {

// A links file is the player's own, but a damaged or foreign one must not
// make the launcher keep megabytes or thousands of rows.
constexpr qint64 largestSeatsFile = 1 << 20;
// Reading stops at this many rows and still returns true, so rows past the 4000th are dropped
// without an error.
constexpr int mostSeats = 4000;

// Reads errno as it stands, so it must run before any later call can change errno; writeNetSeats
// takes it straight after fsync for that reason.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The parser's error sentence is thrown away: callers need only whether the text is a link, and
// its parts.
std::optional<net::InvitationLink> linkOf(const QString& text)
{
    std::string error;
    return net::parseLink(text.toStdString(), error);
}

} // namespace

// For host "a.b", port 24680 and game "g7" the key is "a.b 24680 g7"; seat and key are left out,
// so every seat's link of one game gives the same key.
QString gameKeyOf(const net::InvitationLink& link)
{
    return QStringLiteral("%1 %2 %3").arg(QString::fromStdString(link.host)).arg(link.port).arg(
        QString::fromStdString(link.gameId));
}

// The list is cleared first, so after a failure the caller holds no seats, only the error.
bool readNetSeats(const QString& file, QList<NetSeat>& seats, QString& error)
{
    seats.clear();
    QFile f(file);
    if (!f.exists())
        return true;
    // The size is checked before opening, so an oversized file is refused without being read.
    if (f.size() > largestSeatsFile || !f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1 cannot be read").arg(QDir::toNativeSeparators(file));
        return false;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        error = QStringLiteral("%1 is damaged").arg(QDir::toNativeSeparators(file));
        return false;
    }
    // A missing or non-array "seats" reads as an empty array, so such an object loads as no seats
    // and succeeds.
    for (const QJsonValue& value : doc.object().value(QStringLiteral("seats")).toArray()) {
        if (seats.size() >= mostSeats)
            break;
        const QJsonObject o = value.toObject();
        NetSeat seat;
        seat.link = o.value(QStringLiteral("link")).toString();
        // A line that is not a link is skipped rather than refusing the
        // player's other games.
        if (!linkOf(seat.link))
            continue;
        seat.mapName = o.value(QStringLiteral("map")).toString();
        // Armies past net::maxSeats are dropped, and a value that is not a string becomes an empty
        // name.
        for (const QJsonValue& army : o.value(QStringLiteral("armies")).toArray())
            if (seat.armies.size() < net::maxSeats)
                seat.armies << army.toString();
        seat.own = o.value(QStringLiteral("own")).toBool();
        seats << seat;
    }
    return true;
}

bool writeNetSeats(const QString& file, const QList<NetSeat>& seats, QString& error)
{
    QJsonArray list;
    for (const NetSeat& seat : seats)
        list.append(QJsonObject{{QStringLiteral("link"), seat.link},
                                {QStringLiteral("map"), seat.mapName},
                                {QStringLiteral("armies"), QJsonArray::fromStringList(seat.armies)},
                                {QStringLiteral("own"), seat.own}});
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("seats"), list}}).toJson();

    // mkstemp makes the file 0600 from its first moment, so the secrets are
    // never readable by others, not even while being written; the rename
    // replaces the old file whole.
    const QString target = QFileInfo(file).absoluteFilePath();
    // mkstemp replaces the X's in place, so pattern then names the temporary file for the rename
    // and unlink; it sits beside the target, in the same folder.
    QByteArray pattern = QFile::encodeName(target + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(pattern.data());
    const QString where = QDir::toNativeSeparators(target);
    if (fd < 0) {
        error = QStringLiteral("%1 cannot be written: %2").arg(where, systemError());
        return false;
    }
    qint64 done = 0;
    // A write interrupted by a signal is retried, and a short write continues from where it
    // stopped; zero or another error leaves done short, which fails the check below.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    // The && chain runs fchmod and fsync only once every byte went out; fsync comes before the
    // rename so the file that takes the target's name already holds its bytes.
    const bool written = done == bytes.size() && ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ::fsync(fd) == 0;
    // Taken before close, which may change errno, and used when the write itself failed.
    const QString reason = systemError();
    ::close(fd);
    // On any failure the temporary file is removed and the old file is left as it was.
    if (!written || std::rename(pattern.constData(), QFile::encodeName(target).constData()) != 0) {
        error = QStringLiteral("%1 cannot be written: %2").arg(where, written ? systemError() : reason);
        ::unlink(pattern.constData());
        return false;
    }
    return true;
}

bool rememberNetSeats(const QString& file, const QList<NetSeat>& added, QString& error)
{
    QList<NetSeat> seats;
    // A file that cannot be read stops the merge, so it is never overwritten with only the new
    // seats.
    if (!readNetSeats(file, seats, error))
        return false;
    // Every row with the same link is updated, and rows added earlier in this loop are matched
    // too. Example: old row with armies [A,B] and own true, new entry with no armies and own
    // false: the old row stays whole and own stays true; a new entry with armies replaces the row,
    // with own ORed.
    for (const NetSeat& seat : added) {
        bool replaced = false;
        for (NetSeat& old : seats)
            if (old.link == seat.link) {
                // A seat joined by link later keeps what its host knew.
                const bool own = old.own || seat.own;
                if (!seat.armies.isEmpty() || old.armies.isEmpty())
                    old = seat;
                old.own = own;
                replaced = true;
            }
        if (!replaced)
            seats << seat;
    }
    return writeNetSeats(file, seats, error);
}

// Examples: "[::1]:24680" gives host "::1" and port 24680; "[::1]" or "lan-box" gives
// defaultServerPort; "host:" and "a:b:c" are refused.
bool parseServerAddress(const QString& input, QString& host, uint16_t& port, QString& error)
{
    const QString text = input.trimmed();
    QString portText;
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        if (close < 0) {
            error = QStringLiteral("An IPv6 address in brackets lacks its closing ']'.");
            return false;
        }
        // For "[]" the host comes out empty and is refused below.
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(':')) {
            error = QStringLiteral("Only ':PORT' may follow the address.");
            return false;
        }
        portText = rest.mid(1);
        // An empty rest means no port was written; a lone ':' leaves portText empty and is an
        // error.
        if (rest.isEmpty())
            portText.clear();
        else if (portText.isEmpty()) {
            error = QStringLiteral("The port after ':' is missing.");
            return false;
        }
    } else {
        const qsizetype colon = text.indexOf(':');
        if (colon >= 0 && text.indexOf(':', colon + 1) >= 0) {
            error = QStringLiteral("Write an IPv6 address in brackets, as [::1]:24680.");
            return false;
        }
        host = colon < 0 ? text : text.left(colon);
        if (colon >= 0) {
            portText = text.mid(colon + 1);
            if (portText.isEmpty()) {
                error = QStringLiteral("The port after ':' is missing.");
                return false;
            }
        }
    }
    if (host.isEmpty()) {
        error = QStringLiteral("Write the server's name or address, as 192.168.1.20 or games.example.org:24680.");
        return false;
    }
    // A name goes into the links as it is typed, so it holds only what a
    // host name or an address may.
    for (QChar c : host)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '.' && c != '-' && c != ':' && c != '_') {
            error = QStringLiteral("'%1' is not a server name or address.").arg(host);
            return false;
        }
    port = defaultServerPort;
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint value = portText.toUInt(&ok);
        // More than five characters are refused even when the number is in range, as "000080"
        // would be.
        if (!ok || value == 0 || value > 65535 || portText.size() > 5) {
            error = QStringLiteral("'%1' is not a port (1 to 65535).").arg(portText);
            return false;
        }
        port = uint16_t(value);
    }
    return true;
}

// Hosts are compared as text, so a name and its address count as two servers; the first matching
// seat with a valid link wins.
std::optional<std::array<uint8_t, 32>> knownFingerprint(const QList<NetSeat>& seats, const QString& host,
                                                       uint16_t port)
{
    for (const NetSeat& seat : seats)
        if (auto link = linkOf(seat.link); link && QString::fromStdString(link->host) == host && link->port == port)
            return link->fingerprint;
    return std::nullopt;
}

bool createNetGame(const QString& host, uint16_t port, const QString& linkHost,
                   const std::optional<std::array<uint8_t, 32>>& pin, const NetGameRequest& request, QStringList& links,
                   QString& error)
{
    net::CreateGame create;
    create.mapName = request.mapName.toStdString();
    create.map.assign(request.map.begin(), request.map.end());
    for (const QByteArray& army : request.armies)
        create.armies.emplace_back(army.begin(), army.end());
    create.computers = request.computers;
    for (int level : request.levels)
        create.levels.push_back(uint8_t(std::clamp(level, 0, int(net::highestComputerLevel))));
    net::Message reply;
    std::array<uint8_t, 32> seen{};
    std::string failure;
    // A null pin lets the connection accept any key; seen receives the key it was shown.
    if (!net::requestOnce(host.toStdString(), port, pin ? &*pin : nullptr, create, reply, seen, failure)) {
        error = QString::fromStdString(failure);
        return false;
    }
    if (const auto* refused = std::get_if<net::Error>(&reply)) {
        error = QString::fromStdString(refused->sentence);
        return false;
    }
    const auto* created = std::get_if<net::GameCreated>(&reply);
    // One key per army sent is required, as each becomes one seat's link.
    if (!created || qsizetype(created->keys.size()) != request.armies.size()) {
        error = QStringLiteral("The server answered with something other than the new game.");
        return false;
    }
    links.clear();
    for (std::size_t seat = 0; seat < created->keys.size(); ++seat) {
        net::InvitationLink link;
        // Links carry linkHost, not the host connected to, so friends may be given a different
        // address from the launcher's own.
        link.host = linkHost.toStdString();
        link.port = port;
        link.gameId = created->gameId;
        link.seat = int32_t(seat);
        link.key = created->keys[seat];
        // The key this connection was pinned to (or saw) is the one the
        // players must meet; what the server says of itself is not needed.
        link.fingerprint = pin ? *pin : seen;
        std::string bad;
        const std::string text = net::formatLink(link);
        // Each link is parsed back, so no link the parser would refuse is handed out.
        if (!net::parseLink(text, bad)) {
            error = QStringLiteral("The server's answer makes no valid link: %1").arg(QString::fromStdString(bad));
            return false;
        }
        links << QString::fromStdString(text);
    }
    return true;
}

bool listServerGames(const QString& host, uint16_t port, const std::array<uint8_t, 32>& pin,
                     QMap<QString, NetGameState>& games, QString& error)
{
    net::Message reply;
    std::array<uint8_t, 32> seen{};
    std::string failure;
    // Unlike createNetGame, listing always requires the given key.
    if (!net::requestOnce(host.toStdString(), port, &pin, net::ListGames{}, reply, seen, failure)) {
        error = QString::fromStdString(failure);
        return false;
    }
    if (const auto* refused = std::get_if<net::Error>(&reply)) {
        error = QString::fromStdString(refused->sentence);
        return false;
    }
    const auto* list = std::get_if<net::GameList>(&reply);
    if (!list) {
        error = QStringLiteral("The server answered with something other than its games.");
        return false;
    }
    games.clear();
    for (const net::GameSummary& g : list->games) {
        NetGameState state;
        state.round = g.round;
        state.player = g.player;
        // mapName and armies stay empty, as a game list does not carry them.
        state.since = QDateTime::fromSecsSinceEpoch(g.turnSince);
        state.finished = g.finished;
        state.victor = g.victor;
        games.insert(QString::fromStdString(g.gameId), state);
    }
    return true;
}

bool askNetGame(const net::InvitationLink& link, NetGameState& state, bool& serverDown, QString& error)
{
    net::GameStatus status;
    net::ClientFault fault = net::ClientFault::None;
    std::string failure;
    serverDown = false;
    if (!net::askGameStatus(link, status, fault, failure)) {
        // Only an unreachable server or a different key marks the server down; a game gone or a
        // link refused still means the server answered.
        serverDown = fault == net::ClientFault::Unreachable || fault == net::ClientFault::KeyMismatch;
        // In the list's few words, as a row of it reads.
        error = fault == net::ClientFault::NoSuchGame ? QStringLiteral("no longer on the server")
                : fault == net::ClientFault::Refused  ? QStringLiteral("the server refused this link")
                                                      : QString::fromStdString(failure);
        return false;
    }
    state.round = status.game.round;
    state.player = status.game.player;
    state.since = QDateTime::fromSecsSinceEpoch(status.game.turnSince);
    state.finished = status.game.finished;
    state.victor = status.game.victor;
    state.mapName = QString::fromStdString(status.game.mapName);
    state.armies.clear();
    for (const std::string& army : status.armies)
        state.armies << QString::fromStdString(army);
    return true;
}

bool serverAnswers(const QString& host, uint16_t port, std::array<uint8_t, 32>& seen)
{
    net::Message reply;
    std::string failure;
    // A ping, which any connection may send: from a LAN address the server
    // would refuse to list its games, yet it answers and shows its key.
    return net::requestOnce(host.toStdString(), port, nullptr, net::Ping{1}, reply, seen, failure) &&
           std::holds_alternative<net::Pong>(reply);
}

} // namespace vxm::setup
