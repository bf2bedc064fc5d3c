/*
 * Builds the list of net games the player holds links to and keeps it current in the background.
 * TNetWatch's timer calls Refresh every refreshMs. Refresh reads the kept seats, picks one link
 * per game and hands them to a worker thread that asks each server with askNetGame. The worker
 * posts its results back to Finish on the watch's thread. Finish turns seats and answers into rows
 * with netGameRows, emits yourTurn for games newly waiting on the player, and emits changed, which
 * TfrmNetGames::Fill redraws from. Only one worker runs at a time; a Refresh during it is kept in
 * again and run after Finish.
 */
#include "tools/setup/NetGames.h"
#include "tools/common/named.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "tools/setup/Main.h"

namespace vxm::setup {

using vxm::tools::named;

namespace {

// Closing the launcher waits this long for a round of asking (a server on
// this computer or the LAN answers well within it); a lost server's request
// is left to end with the process rather than hold the launcher open for its
// whole deadline.
constexpr int workerWaitMs = 5000;

QString serverOf(const net::InvitationLink& link)
{
    const QString host = QString::fromStdString(link.host);
    return (host.contains(':') ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2")).arg(host).arg(link.port);
}

// With no army name, player index 2 shows as "Player 3".
QString playerName(const NetGameRow& row, int player)
{
    const QString army = row.armies.value(player);
    return army.isEmpty() ? QStringLiteral("Player %1").arg(player + 1) : army;
}

} // namespace

// Seats with the same game key merge into one row, made by the first such seat, and seats with
// unparsable links are dropped. Map and armies come from the server's answer when it knows the
// game, else from the first seat that has them.
QList<NetGameRow> netGameRows(const QList<NetSeat>& seats, const QMap<QString, QMap<QString, NetGameState>>& answers,
                              const QMap<QString, QString>& problems, const QMap<QString, QString>& gameProblems)
{
    QList<NetGameRow> rows;
    for (const NetSeat& seat : seats) {
        std::string bad;
        const auto link = net::parseLink(seat.link.toStdString(), bad);
        if (!link)
            continue;
        const QString key = gameKeyOf(*link);
        auto row = std::find_if(rows.begin(), rows.end(), [&](const NetGameRow& r) { return r.key == key; });
        if (row == rows.end()) {
            NetGameRow fresh;
            fresh.key = key;
            fresh.server = serverOf(*link);
            const QString id = QString::fromStdString(link->gameId);
            if (const auto answer = answers.find(fresh.server); answer != answers.end()) {
                fresh.known = answer->contains(id);
                fresh.state = answer->value(id);
                fresh.mapName = fresh.state.mapName;
                fresh.armies = fresh.state.armies;
                if (!fresh.known)
                    fresh.problem = gameProblems.value(key, QStringLiteral("no longer on the server"));
            } else {
                // An empty problem here is shown by FillRows as "asking the server...".
                fresh.problem = problems.value(fresh.server);
            }
            rows << fresh;
            row = rows.end() - 1;
        }
        if (row->mapName.isEmpty())
            row->mapName = seat.mapName;
        if (row->armies.isEmpty())
            row->armies = seat.armies;
        // The first own seat of a game gives the row its seat and playable link; later own seats
        // are ignored.
        if (seat.own && row->seat < 0) {
            row->seat = link->seat;
            row->link = seat.link;
        }
    }
    return rows;
}

TNetWatch::TNetWatch(QObject* parent) : QObject(parent)
{
    // The timer does not fire at once. The first round comes after refreshMs (30 s), or sooner
    // when the list window is shown, since showEvent calls Refresh.
    timer = new QTimer(this);
    timer->setInterval(refreshMs);
    connect(timer, &QTimer::timeout, this, &TNetWatch::Refresh);
    timer->start();
}

TNetWatch::~TNetWatch()
{
    if (worker) {
        // The posted call into Finish checks its QPointer, so a round ending after the watch is
        // gone does not reach it.
        worker->wait(workerWaitMs);
        if (worker->isFinished())
            delete worker;
        // else: still asking a lost server; the process ends soon after.
    }
}

void TNetWatch::Refresh()
{
    if (worker) {
        // A call during a round is not queued twice; any number of such calls makes one more round
        // after Finish.
        again = true;
        return;
    }
    QList<NetSeat> seats;
    QString error;
    // A missing, unreadable or empty seats file clears the list at once without starting a worker.
    if (!readNetSeats(QDir::current().filePath(netSeatsFileName), seats, error) || seats.isEmpty()) {
        rows.clear();
        emit changed();
        return;
    }
    // Each game asked after with a link of its own (the player's seat's if
    // they hold one): a server answers any seat's holder, wherever they are,
    // so a friend's server is asked as the player's own.
    QMap<QString, net::InvitationLink> games;
    // Within one game, an own seat's link replaces whatever was kept, and a non-own link is kept
    // only if none was, so the player's own link is asked whenever they hold one.
    for (const NetSeat& seat : seats) {
        std::string bad;
        if (const auto link = net::parseLink(seat.link.toStdString(), bad))
            if (seat.own || !games.contains(gameKeyOf(*link)))
                games.insert(gameKeyOf(*link), *link);
    }
    // games and seats are captured by value, so the thread shares no state with the watch.
    QPointer<TNetWatch> self(this);
    worker = QThread::create([self, games, seats] {
        QMap<QString, QMap<QString, NetGameState>> answers;
        QMap<QString, QString> problems, gameProblems;
        for (auto it = games.begin(); it != games.end(); ++it) {
            const net::InvitationLink& link = it.value();
            const QString server = serverOf(link);
            if (problems.contains(server))
                continue; // out of reach for one game, out of reach for all
            NetGameState state;
            bool serverDown = false;
            QString error;
            if (askNetGame(link, state, serverDown, error)) {
                answers[server].insert(QString::fromStdString(link.gameId), state);
            } else if (serverDown) {
                // Dropping the server discards answers already got from it for other games, so
                // every game on a down server shows the same problem.
                answers.remove(server);
                problems.insert(server, error);
            } else {
                // Creating an empty entry marks the server as answering, so netGameRows takes this
                // game's problem from gameProblems rather than problems.
                answers[server]; // the server answered, of this game it had nothing to tell
                gameProblems.insert(it.key(), error);
            }
        }
        // Queued to the watch so Finish runs on the watch's thread, not the worker's. The inner
        // self check covers deletion between the post and its delivery.
        QMetaObject::invokeMethod(
            self.data(),
            [self, answers, problems, gameProblems, seats] {
                if (self)
                    self->Finish(answers, problems, gameProblems, seats);
            },
            Qt::QueuedConnection);
    });
    worker->start();
}

void TNetWatch::Finish(QMap<QString, QMap<QString, NetGameState>> answers, QMap<QString, QString> problems,
                       QMap<QString, QString> gameProblems, QList<NetSeat> seats)
{
    // The worker posted as its last step, so this wait is brief. Clearing worker is what lets the
    // next Refresh start a round.
    worker->wait();
    delete worker;
    worker = nullptr;
    rows = netGameRows(seats, answers, problems, gameProblems);

    // now becomes the new waiting set. A game that stops being the player's turn drops out, so
    // when its turn comes again it is announced anew.
    QSet<QString> now;
    for (const NetGameRow& row : rows)
        if (row.yourTurn()) {
            now.insert(row.key);
            // The first round only learns what already waits: the list shows
            // it in bold, and a notice for each would be noise at start-up.
            if (!first && !waiting.contains(row.key))
                emit yourTurn(QStringLiteral("Your turn in %1 (round %2), Sir!").arg(row.mapName).arg(row.state.round));
        }
    // A server that could not answer this time keeps its games' state, so
    // that it coming back is no news.
    for (const QString& key : waiting)
        for (const NetGameRow& row : rows)
            if (row.key == key && !row.known && !row.problem.isEmpty())
                now.insert(key);
    waiting = now;
    first = false;
    emit changed();
    // The deferred round runs only after rows and waiting are updated.
    if (again) {
        again = false;
        Refresh();
    }
}

// A top-level window that deletes itself on close. It only reads rows from the watch it is given
// and does not own it.
TfrmNetGames::TfrmNetGames(TfrmMain* main, TNetWatch* netWatch) : QWidget(nullptr), frmMain(main), watch(netWatch)
{
    setObjectName(QStringLiteral("frmNetGames"));
    setWindowTitle(QStringLiteral("Net Games"));
    setAttribute(Qt::WA_DeleteOnClose);
    lstGames = named(new QTreeWidget(this), "lstGames");
    lstGames->setHeaderLabels({QStringLiteral("Map"), QStringLiteral("Round"), QStringLiteral("Armies"),
                               QStringLiteral("Turn"), QStringLiteral("Since"), QStringLiteral("Server")});
    lstGames->setRootIsDecorated(false);
    lstGames->setSelectionMode(QAbstractItemView::SingleSelection);
    lblStatus = named(new QLabel(this), "lblStatus");
    lblStatus->setText(QStringLiteral("Double-click a game to play your seat, or to watch a finished one again; "
                                      "your turns are in bold."));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lstGames, 1);
    layout->addWidget(lblStatus);
    connect(watch, &TNetWatch::changed, this, &TfrmNetGames::Fill);
    connect(lstGames, &QTreeWidget::itemDoubleClicked, this, &TfrmNetGames::lstGamesDoubleClick);
    Fill();
}

void TfrmNetGames::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every showing asks the servers again, instead of waiting for the next timer round.
    watch->Refresh();
}

void TfrmNetGames::Fill()
{
    FillRows(watch->Rows());
}

void TfrmNetGames::FillRows(const QList<NetGameRow>& rows)
{
    lstGames->clear();
    const QLocale locale;
    for (const NetGameRow& row : rows) {
        QString turn, since;
        // An unknown game shows its problem, or "asking the server..." when there is none. A
        // finished one shows its victor, and a running one shows whose turn it is, marked "yours"
        // when it is the player's.
        if (!row.known) {
            turn = row.problem.isEmpty() ? QStringLiteral("asking the server...") : row.problem;
        } else if (row.state.finished) {
            turn = row.state.victor >= 0 ? QStringLiteral("finished: %1 won").arg(playerName(row, row.state.victor))
                                         : QStringLiteral("finished: no one won");
            since = locale.toString(row.state.since.toLocalTime(), QLocale::ShortFormat);
        } else {
            turn = row.yourTurn() ? QStringLiteral("yours (%1)").arg(playerName(row, row.state.player))
                                  : playerName(row, row.state.player);
            since = locale.toString(row.state.since.toLocalTime(), QLocale::ShortFormat);
        }
        // The round stays blank until the server has answered for the game.
        auto* item = new QTreeWidgetItem(
            lstGames, {row.mapName, row.known ? QString::number(row.state.round) : QString(),
                       row.armies.isEmpty() ? QStringLiteral("(joined by link)") : row.armies.join(QStringLiteral(", ")),
                       turn, since, row.server});
        // The link is empty for games where the player holds no seat, so double-clicking those
        // does nothing.
        item->setData(0, Qt::UserRole, row.link);
        if (row.yourTurn()) {
            QFont font = item->font(0);
            font.setBold(true);
            for (int column = 0; column < lstGames->columnCount(); ++column)
                item->setFont(column, font);
        } else if (row.known && row.state.finished) {
            // Done with, yet kept: it can be watched again.
            for (int column = 0; column < lstGames->columnCount(); ++column)
                item->setForeground(column, palette().brush(QPalette::Disabled, QPalette::Text));
            item->setToolTip(0, QStringLiteral("Double-click to see the end and watch the battle again"));
        }
    }
    for (int column = 0; column < lstGames->columnCount(); ++column)
        lstGames->resizeColumnToContents(column);
}

void TfrmNetGames::lstGamesDoubleClick(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QString link = item->data(0, Qt::UserRole).toString();
    // An empty link means the player holds no seat in this game, so there is nothing to start.
    if (!link.isEmpty())
        frmMain->StartNetBattle(link);
}

} // namespace vxm::setup
