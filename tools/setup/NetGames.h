// "Net Games": every net game the player holds a seat in, on every server
// they have used, as the servers tell it now; and the watch that keeps it
// fresh and tells the player when a game waits for them.
//
// The servers are asked on a thread of the watch's own, one connection a
// server, so a slow or lost server never stills the launcher.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "tools/setup/NetSeats.h"

class QLabel;
class QThread;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace vxm::setup {

class TfrmMain;

// One game as the list shows it.
struct NetGameRow {
    QString key; // gameKeyOf()
    QString server; // "HOST:PORT"
    QString mapName;
    QStringList armies;
    int seat = -1;   // the player's own seat, -1: links kept for others only
    QString link;    // the own seat's; empty when none is the player's
    bool known = false; // the server answered for this game
    NetGameState state;
    QString problem; // why the server could not tell
    bool yourTurn() const { return known && !state.finished && seat >= 0 && state.player == seat; }
};

// The rows of a list from the kept seats and what each server answered
// (by "HOST:PORT"; a server missing from `answers` had `problems`; a game
// its server did not tell of, the problem by game key in `gameProblems`,
// else "no longer on the server").
QList<NetGameRow> netGameRows(const QList<NetSeat>& seats, const QMap<QString, QMap<QString, NetGameState>>& answers,
                              const QMap<QString, QString>& problems, const QMap<QString, QString>& gameProblems = {});

class TNetWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int refreshMs = 30000;

    explicit TNetWatch(QObject* parent = nullptr);
    ~TNetWatch() override;

    const QList<NetGameRow>& Rows() const { return rows; }
    bool Busy() const { return worker != nullptr; }

public slots:
    // Asks the servers again, unless a round of asking is still out (then
    // once more after it).
    void Refresh();

signals:
    void changed();
    // A game became the player's turn since the last round.
    void yourTurn(const QString& text);

private:
    void Finish(QMap<QString, QMap<QString, NetGameState>> answers, QMap<QString, QString> problems,
                QMap<QString, QString> gameProblems, QList<NetSeat> seats);

    QTimer* timer;
    QThread* worker = nullptr;
    bool again = false;
    bool first = true;
    QList<NetGameRow> rows;
    QSet<QString> waiting; // keys of the games that were the player's turn
};

class TfrmNetGames : public QWidget {
    Q_OBJECT
public:
    TfrmNetGames(TfrmMain* frmMain, TNetWatch* watch);

    QTreeWidget* lstGames;
    QLabel* lblStatus;

public slots:
    void Fill();
    // The list made from these rows; a finished game shows its victor, and
    // double-click opens it as any other (to watch it again).
    void FillRows(const QList<NetGameRow>& rows);
    void lstGamesDoubleClick(QTreeWidgetItem* item);

protected:
    void showEvent(QShowEvent* event) override;

private:
    TfrmMain* frmMain;
    TNetWatch* watch;
};

} // namespace vxm::setup
