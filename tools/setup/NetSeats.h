// The launcher's side of net games: the seats' links the player holds, kept
// in the game folder, and the two requests the launcher makes of a server
// (make a game, list its games), each on a connection of its own.
//
// A link is the right to play its seat, so the file holding them is the
// player's alone (mode 0600) and replaced whole, never half written; the
// links are never logged or shown in an error.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

#include "net/link.h"

namespace vxm::setup {

inline const QString netSeatsFileName = QStringLiteral("netgames.links");
inline constexpr uint16_t defaultServerPort = 24680;

// One seat's link and what the launcher knows of its game besides.
struct NetSeat {
    QString link;
    QString mapName;
    QStringList armies; // army names in player order; empty for a joined seat
    bool own = false;   // the player plays it (else a link kept to hand on)
};

// The game a link belongs to: server and game id.
QString gameKeyOf(const net::InvitationLink& link);

// Missing file: no seats. False with a sentence when it cannot be read.
bool readNetSeats(const QString& file, QList<NetSeat>& seats, QString& error);
// The whole file, replaced atomically, readable only by the player.
bool writeNetSeats(const QString& file, const QList<NetSeat>& seats, QString& error);
// Adds seats to the file; a link already there is replaced by the new entry.
bool rememberNetSeats(const QString& file, const QList<NetSeat>& seats, QString& error);

// "HOST", "HOST:PORT", "[V6]" or "[V6]:PORT"; the port defaults to the
// server's. False with a sentence for anything else.
bool parseServerAddress(const QString& text, QString& host, uint16_t& port, QString& error);

// The fingerprint the player has already seen for this server in their
// links, if any: the server must show the same key again.
std::optional<std::array<uint8_t, 32>> knownFingerprint(const QList<NetSeat>& seats, const QString& host,
                                                       uint16_t port);

// A new game on the server at host:port; its links in seat order, naming
// `linkHost` (the address friends reach the server on). `pin`, when given,
// is the key the server must show.
struct NetGameRequest {
    QString mapName;
    QByteArray map;
    QList<QByteArray> armies;
    uint32_t computers = 0; // bit p: the server plays player p
    // How well the server plays each army, as the battle's -cpulevel counts
    // (0 easy, 1 normal, 2 hard; a person's row 1); empty: all at normal.
    QList<int> levels;
};
bool createNetGame(const QString& host, uint16_t port, const QString& linkHost,
                   const std::optional<std::array<uint8_t, 32>>& pin, const NetGameRequest& request, QStringList& links,
                   QString& error);

// What a server says of one of its games.
struct NetGameState {
    int round = 0;
    int player = 0; // whose turn
    QDateTime since;
    bool finished = false;
    int victor = -1;
    QString mapName;    // as the server names them (empty from a list of games)
    QStringList armies;
};
// Every game of one server, by game id; false with a sentence when the
// server cannot be asked.
bool listServerGames(const QString& host, uint16_t port, const std::array<uint8_t, 32>& pin,
                     QMap<QString, NetGameState>& games, QString& error);
// How the game of one link stands, asked of its server with the link's own
// secret: any seat's holder may ask, from any computer, so a friend's
// server answers as the player's own does. False with a sentence (a few
// words, as the list shows them, for a game gone or a link refused);
// `serverDown` when the server itself could not be asked (out of reach, or
// showing another key), so that its other games need not be tried.
bool askNetGame(const net::InvitationLink& link, NetGameState& state, bool& serverDown, QString& error);
// True once a server answers at all (a server being started listens).
bool serverAnswers(const QString& host, uint16_t port, std::array<uint8_t, 32>& seen);

} // namespace vxm::setup
