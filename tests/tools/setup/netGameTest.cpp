// The launcher's net games against a real VXMServer on the loopback address:
// the server the launcher starts for "On this computer", the links it hands
// out and keeps, the list of the player's games and the pasted link. The
// battle program is the stand-in that records its argument vector.
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMdiArea>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "assets/sampleData.h"
#include "battle/data/armyFile.h"
#include "battle/data/mapFile.h"
#include "net/link.h"
#include "support/freePort.h"
#include "tools/common/messageBoxes.h"
#include "tools/setup/Game.h"
#include "tools/setup/Main.h"
#include "tools/setup/NetGame.h"
#include "tools/setup/NetGames.h"
#include "tools/setup/NetSeats.h"

using namespace vxm;
using namespace vxm::setup;
using vxm::test::freePort;

namespace {

// What the tests wait for comes in moments, in seconds on a busy machine
// under the sanitizers; a minute is a hang.
constexpr int aHangMs = 60000;

unsigned modeOf(const QString& path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

class NetGameTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString previousDir;
    QStringList messages;
    QList<int> endCodes;
    uint16_t port = 0;
    qint64 serverPid = 0;
    QStringList armyNames;

    QString path(const QString& name) const { return dir.filePath(name); }

    void setUpMain(TfrmMain& main)
    {
        main.battleProgram = QStringLiteral(STAND_IN_BATTLE);
        main.serverProgram = QStringLiteral(VXM_SERVER_PATH);
        main.endProgram = [this](int code) { endCodes << code; };
    }

    // The stand-in's arguments (its working directory dropped), once written.
    QStringList takeRecord()
    {
        const QString record = path(QStringLiteral("battle-args.rec"));
        if (!QTest::qWaitFor([&] { return QFile::exists(record); }, aHangMs))
            return {QStringLiteral("<the stand-in never wrote its record>")};
        QFile f(record);
        f.open(QIODevice::ReadOnly);
        QStringList fields;
        for (const QByteArray& field : f.readAll().split('\0'))
            fields << QString::fromLocal8Bit(field);
        f.remove();
        return fields.mid(1, fields.size() - 2);
    }

    QList<NetSeat> keptSeats()
    {
        QList<NetSeat> seats;
        QString error;
        if (!readNetSeats(path(netSeatsFileName), seats, error))
            qWarning("%s", qPrintable(error));
        return seats;
    }

    // A game window with the river map and three armies, the third the computer's.
    TfrmGame* threeArmyGame(TfrmMain& main)
    {
        main.itmNewGameClick();
        TfrmGame* game = main.ActiveGame();
        if (!game || !game->SelectMap(QStringLiteral("River.vxt")))
            return nullptr;
        for (int i = 0; i < 3; ++i) {
            QString error;
            if (!game->AddArmyFile(path(QStringLiteral("army%1.vxa").arg(i)), error))
                return nullptr;
        }
        game->PlayerChoice(2)->setCurrentIndex(3); // Hard
        return game;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        previousDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        QDir().mkpath(path("basevxm/maps"));
        MapData m(40, 40);
        for (int x = 0; x < 40; ++x)
            m.at(x, 20) = x % 10 == 5 ? Bridge : Water;
        std::string error;
        QVERIFY2(writeMapFile(path("basevxm/maps/River.vxt").toStdString(), m, error), error.c_str());
        const auto samples = assets::sampleArmies();
        for (int i = 0; i < 3; ++i) {
            ArmyFile army = samples[std::size_t(i) % samples.size()].army;
            for (auto& t : army.types)
                t.unitCount = std::min(t.unitCount, 2);
            QVERIFY2(writeArmyFile(path(QStringLiteral("army%1.vxa").arg(i)).toStdString(), army, error), error.c_str());
            armyNames << QString::fromStdString(army.name);
        }
        port = freePort();
        setMessageHook([this](const QString&, const QString& text) { messages << text; });
    }

    void init()
    {
        messages.clear();
        endCodes.clear();
    }

    void cleanupTestCase()
    {
        setMessageHook({});
        // The launcher leaves its server running for the friends; the test
        // ends the one it caused, by its id.
        if (serverPid > 0 && ::kill(pid_t(serverPid), 0) == 0) {
            ::kill(pid_t(serverPid), SIGTERM);
            QVERIFY(QTest::qWaitFor([&] { return ::kill(pid_t(serverPid), 0) != 0; }, aHangMs));
        }
        QDir::setCurrent(previousDir);
    }

    // Hosting on this computer starts the server, makes the game with the
    // window's map, armies and computer seat, and hands out one link a seat;
    // the player's own is marked and one button plays it. A second game on
    // the same server "On a server" reuses it and must meet the same key.
    void hostedGameHandsOutOneLinkPerSeat()
    {
        TfrmMain main;
        setUpMain(main);
        TfrmGame* game = threeArmyGame(main);
        QVERIFY(game);
        QStringList links;
        main.runNetGame = [&](TfrmNetGame& dialog) {
            QVERIFY(dialog.optLocal->isChecked());
            QCOMPARE(dialog.cboAddress->itemData(0).toString(), QStringLiteral("127.0.0.1"));
            dialog.spnPort->setValue(port);
            dialog.btnCreateClick();
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
            links = dialog.Links();
            QCOMPARE(links.size(), 3);
            QCOMPARE(dialog.OwnSeat(), 0);
            for (int seat = 0; seat < 3; ++seat) {
                std::string error;
                const auto link = net::parseLink(links[seat].toStdString(), error);
                QVERIFY2(link, error.c_str());
                QCOMPARE(link->host, std::string("127.0.0.1"));
                QCOMPARE(link->port, port);
                QCOMPARE(link->seat, seat);
                QCOMPARE(dialog.txtLinks[seat]->text(), links[seat]);
                QVERIFY(dialog.lblSeats[seat]->text().contains(armyNames[seat]));
                dialog.btnCopies[seat]->click();
                QCOMPARE(QGuiApplication::clipboard()->text(), links[seat]);
            }
            QVERIFY(dialog.lblSeats[0]->text().contains(QStringLiteral("yours")));
            QVERIFY(dialog.lblSeats[0]->font().bold());
            QVERIFY(!dialog.lblSeats[1]->font().bold());
            QVERIFY(dialog.lblSeats[2]->text().contains(QStringLiteral("computer")));
            // The rows' levels travel with the game (the server's tests show
            // that it keeps and plays them).
            QCOMPARE(dialog.Request().computers, 4u);
            QCOMPARE(dialog.Request().levels, (QList<int>{1, 1, 2}));
            QVERIFY(dialog.btnStopServer->isVisibleTo(&dialog));
            QVERIFY(dialog.btnPlay->isEnabled());
            dialog.btnPlay->click();
        };
        game->btnNetwork->click();
        serverPid = main.startedServer;
        QVERIFY(serverPid > 0);
        QCOMPARE(endCodes, QList<int>{0});
        // The link goes on the battle's standard input: a process's
        // arguments are open to every user of the machine.
        QCOMPARE(takeRecord(), (QStringList{"-net", "-", "-width", "640", "stdin:" + links.value(0)}));

        // The links are kept for Net Games, the player's alone.
        const QList<NetSeat> seats = keptSeats();
        QCOMPARE(seats.size(), 3);
        QCOMPARE(seats[0].link, links[0]);
        QVERIFY(seats[0].own && !seats[1].own && !seats[2].own);
        QCOMPARE(seats[1].armies, armyNames);
        QCOMPARE(seats[1].mapName, QStringLiteral("River.vxt"));
        QCOMPARE(modeOf(path(netSeatsFileName)), 0600u);

        // The same server named as a server elsewhere: no second server, and
        // the key it shows is the one the kept links pinned.
        TfrmGame* second = threeArmyGame(main);
        QVERIFY(second);
        QStringList secondLinks;
        main.runNetGame = [&](TfrmNetGame& dialog) {
            dialog.optServer->setChecked(true);
            dialog.txtServer->setText(QStringLiteral("127.0.0.1:%1").arg(port));
            dialog.btnCreateClick();
            secondLinks = dialog.Links();
        };
        main.startedServer = 0;
        second->btnNetwork->click();
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
        QCOMPARE(main.startedServer, qint64(0));
        QCOMPARE(secondLinks.size(), 3);
        QVERIFY(secondLinks[0] != links[0]);
        QCOMPARE(secondLinks[0].section('#', 1), links[0].section('#', 1));
        QCOMPARE(keptSeats().size(), 6);
        QCOMPARE(modeOf(path(netSeatsFileName)), 0600u);
    }

    // Where the game cannot be made the player is told why, and nothing is
    // kept or started.
    void unreachableServerIsReported()
    {
        TfrmMain main;
        setUpMain(main);
        TfrmGame* game = threeArmyGame(main);
        QVERIFY(game);
        const QList<std::pair<QString, QString>> cases{
            {QStringLiteral("127.0.0.1:%1").arg(freePort()), QStringLiteral("could not be made")},
            {QStringLiteral("[::1"), QStringLiteral("closing ']'")},
            {QStringLiteral("127.0.0.1:99999"), QStringLiteral("not a port")},
            {QStringLiteral("bad host!"), QStringLiteral("not a server name")},
        };
        const qsizetype kept = keptSeats().size();
        for (const auto& [address, expected] : cases) {
            messages.clear();
            main.runNetGame = [&](TfrmNetGame& dialog) {
                dialog.optServer->setChecked(true);
                dialog.txtServer->setText(address);
                dialog.btnCreateClick();
                QVERIFY(dialog.Links().isEmpty());
                QVERIFY(!dialog.btnPlay->isVisible());
            };
            game->btnNetwork->click();
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages[0].contains(expected), qPrintable(address + ": " + messages[0]));
        }
        QCOMPARE(keptSeats().size(), kept);
        QVERIFY(endCodes.isEmpty());
    }

    // The list shows each kept game as its server tells it, the player's
    // turns in bold; double-click plays; a game that becomes the player's
    // turn while the launcher is open is announced.
    void netGamesListMarksYourTurn()
    {
        TfrmMain main;
        setUpMain(main);
        QList<NetSeat> seats = keptSeats();
        QVERIFY(seats.size() >= 6);
        // The second game's own seat becomes seat 1, whose turn it is not.
        for (int i = 3; i < 6; ++i)
            seats[i].own = i == 4;
        QString error;
        QVERIFY2(writeNetSeats(path(netSeatsFileName), seats, error), qPrintable(error));

        main.itmNetGames->trigger();
        auto* list = main.NetGamesWindow();
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(list->lstGames->topLevelItemCount() == 2 && !main.netWatch->Busy() &&
                                     main.netWatch->Rows().value(0).known,
                                 aHangMs);
        const QString server = QStringLiteral("127.0.0.1:%1").arg(port);
        for (int row = 0; row < 2; ++row) {
            QTreeWidgetItem* item = list->lstGames->topLevelItem(row);
            QCOMPARE(item->text(0), QStringLiteral("River.vxt"));
            QCOMPARE(item->text(1), QStringLiteral("0")); // the placement round, as the server counts
            QCOMPARE(item->text(2), armyNames.join(QStringLiteral(", ")));
            QCOMPARE(item->text(5), server);
            QVERIFY(!item->text(4).isEmpty());
            const bool mine = row == 0;
            QCOMPARE(item->font(3).bold(), mine);
            QCOMPARE(item->text(3).startsWith(QStringLiteral("yours")), mine);
            QVERIFY(item->text(3).contains(armyNames[0]));
        }
        list->lstGamesDoubleClick(list->lstGames->topLevelItem(1));
        QCOMPARE(endCodes, QList<int>{0});
        QCOMPARE(takeRecord(), (QStringList{"-net", "-", "-width", "640", "stdin:" + seats[4].link}));

        // A new game where the player moves first: news on the next round.
        QVERIFY(main.statusBar()->currentMessage().isEmpty());
        QStringList links;
        NetGameRequest request;
        QFile map(path("basevxm/maps/River.vxt"));
        QVERIFY(map.open(QIODevice::ReadOnly));
        request.mapName = QStringLiteral("River.vxt");
        request.map = map.readAll();
        for (int i = 0; i < 2; ++i) {
            QFile army(path(QStringLiteral("army%1.vxa").arg(i)));
            QVERIFY(army.open(QIODevice::ReadOnly));
            request.armies << army.readAll();
        }
        QVERIFY2(createNetGame(QStringLiteral("127.0.0.1"), port, QStringLiteral("127.0.0.1"),
                               knownFingerprint(seats, QStringLiteral("127.0.0.1"), port), request, links, error),
                 qPrintable(error));
        QVERIFY2(rememberNetSeats(path(netSeatsFileName), {NetSeat{links[0], request.mapName, {}, true}}, error),
                 qPrintable(error));
        main.RefreshNetGames();
        QTRY_COMPARE_WITH_TIMEOUT(list->lstGames->topLevelItemCount(), 3, aHangMs);
        QTRY_VERIFY_WITH_TIMEOUT(main.statusBar()->currentMessage().startsWith(QStringLiteral("Your turn in River.vxt (round 0)")),
                                 aHangMs);
        // A seat joined by link alone: the server, asked with that link, names the armies.
        QCOMPARE(list->lstGames->topLevelItem(2)->text(2), armyNames.mid(0, 2).join(QStringLiteral(", ")));
        QCOMPARE(modeOf(path(netSeatsFileName)), 0600u);

        // A game the server no longer has is said so, and the others stay.
        std::string bad;
        net::InvitationLink gone = *net::parseLink(links[1].toStdString(), bad);
        gone.gameId = "gone";
        QVERIFY2(rememberNetSeats(path(netSeatsFileName),
                                  {NetSeat{QString::fromStdString(net::formatLink(gone)), request.mapName, {}, true}}, error),
                 qPrintable(error));
        main.RefreshNetGames();
        QTRY_COMPARE_WITH_TIMEOUT(list->lstGames->topLevelItemCount(), 4, aHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(list->lstGames->topLevelItem(3)->text(3), QStringLiteral("no longer on the server"), aHangMs);
        QCOMPARE(list->lstGames->topLevelItem(2)->text(1), QStringLiteral("0"));
    }

    // A pasted link is checked before anything starts; a good one is kept
    // and played.
    void joinChecksTheLink()
    {
        net::InvitationLink good;
        good.host = "127.0.0.1";
        good.port = 24680;
        good.gameId = "g1";
        good.seat = 1;
        good.key.fill(7);
        good.fingerprint.fill(9);
        const QString goodText = QString::fromStdString(net::formatLink(good));
        const QList<std::pair<QString, QString>> bad{
            {QStringLiteral("https://example.org/g1/1"), QStringLiteral("vexmoor://")},
            {QString(goodText).replace(QStringLiteral("key="), QStringLiteral("kee=")), QStringLiteral("key=")},
            {goodText.left(goodText.indexOf('#')), QStringLiteral("fingerprint")},
            {QString(goodText).replace(QStringLiteral("/1?"), QStringLiteral("/9?")), QStringLiteral("seat")},
        };
        TfrmMain main;
        setUpMain(main);
        QVERIFY(main.mnuFile->actions().contains(main.itmJoinNetGame));
        QCOMPARE(main.itmJoinNetGame->text(), QStringLiteral("&Join Net Game"));
        QCOMPARE(main.itmNetGames->text(), QStringLiteral("Net &Games"));
        const qsizetype kept = keptSeats().size();
        for (const auto& [text, named] : bad) {
            messages.clear();
            main.askForLink = [&] { return text; };
            main.itmJoinNetGame->trigger();
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages[0].startsWith(QStringLiteral("The invitation link")) && messages[0].contains(named),
                     qPrintable(messages[0]));
            // The key is the player's secret: an error never shows it.
            QVERIFY(!messages[0].contains(goodText.section('=', 1).section('#', 0, 0)));
        }
        QVERIFY(endCodes.isEmpty());
        QCOMPARE(keptSeats().size(), kept);

        messages.clear();
        main.askForLink = [&] { return QStringLiteral("  ") + goodText + QStringLiteral("\n"); };
        main.itmJoinNetGame->trigger();
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
        QCOMPARE(endCodes, QList<int>{0});
        QCOMPARE(takeRecord(), (QStringList{"-net", "-", "-width", "640", "stdin:" + goodText}));
        const QList<NetSeat> seats = keptSeats();
        QCOMPARE(seats.size(), kept + 1);
        QCOMPARE(seats.last().link, goodText);
        QVERIFY(seats.last().own);
        QCOMPARE(modeOf(path(netSeatsFileName)), 0600u);
    }

    // A finished game stays in the list with its victor, apart from the
    // games in play, and opens as any other, to be watched again.
    void finishedGameShowsItsVictor()
    {
        TfrmMain main;
        setUpMain(main);
        net::InvitationLink link;
        link.host = "127.0.0.1";
        link.port = port;
        link.gameId = "done";
        link.seat = 0;
        link.fingerprint.fill(3);
        NetGameRow finished;
        finished.key = gameKeyOf(link);
        finished.server = QStringLiteral("127.0.0.1:%1").arg(port);
        finished.mapName = QStringLiteral("River.vxt");
        finished.armies = armyNames;
        finished.seat = 0;
        finished.link = QString::fromStdString(net::formatLink(link));
        finished.known = true;
        finished.state.round = 7;
        finished.state.player = 0; // whose turn it would have been: no longer news
        finished.state.since = QDateTime::currentDateTime();
        finished.state.finished = true;
        finished.state.victor = 1;
        NetGameRow drawn = finished;
        drawn.state.victor = -1;
        drawn.link.clear(); // links kept for others only: nothing to open

        TfrmNetGames list(&main, main.netWatch);
        list.FillRows({finished, drawn});
        QCOMPARE(list.lstGames->topLevelItemCount(), 2);
        QTreeWidgetItem* item = list.lstGames->topLevelItem(0);
        QCOMPARE(item->text(3), QStringLiteral("finished: %1 won").arg(armyNames[1]));
        QCOMPARE(item->text(1), QStringLiteral("7"));
        QVERIFY(!item->font(3).bold());
        QCOMPARE(item->foreground(3).color(), list.palette().color(QPalette::Disabled, QPalette::Text));
        QCOMPARE(list.lstGames->topLevelItem(1)->text(3), QStringLiteral("finished: no one won"));

        list.lstGamesDoubleClick(list.lstGames->topLevelItem(1));
        QVERIFY(endCodes.isEmpty());
        list.lstGamesDoubleClick(item);
        QCOMPARE(endCodes, QList<int>{0});
        QCOMPARE(takeRecord(), (QStringList{"-net", "-", "-width", "640", "stdin:" + finished.link}));
    }

    // The launcher stops the server it started, from the dialog that says
    // where friends reach it or from the File menu, and asks on closing
    // while it runs; a server it did not start, or a process that took the
    // noted id, it never touches.
    void launcherStopsOnlyItsOwnServer()
    {
        const auto runs = [](qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; };
        const auto state = [](qint64 pid) {
            QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
            return f.open(QIODevice::ReadOnly) ? f.readAll().split(')').last().trimmed().left(1) : QByteArray("gone");
        };
        const auto ended = [&](qint64 pid) { return !runs(pid) || state(pid) == "Z" || state(pid) == "gone"; };
        QVERIFY(runs(serverPid));
        QList<TfrmMain::ServerOnClose> answers;
        int asked = 0;
        const auto answerWith = [&](TfrmMain& main) {
            main.askAboutServer = [&](TfrmMain&) {
                ++asked;
                return answers.takeFirst();
            };
        };

        // A later launcher knows the server an earlier one started.
        {
            TfrmMain main;
            setUpMain(main);
            answerWith(main);
            QCOMPARE(main.LocalServer(), serverPid);
            QVERIFY(main.itmStopServer->isEnabled());
            main.show();
            answers = {TfrmMain::ServerOnClose::Cancel, TfrmMain::ServerOnClose::Leave};
            QVERIFY(!main.close());
            QVERIFY(main.isVisible());
            QVERIFY(main.close());
            QCOMPARE(asked, 2);
            QVERIFY(runs(serverPid));
        }

        // Hosting on the port it serves: the dialog offers to stop it.
        {
            TfrmMain main;
            setUpMain(main);
            TfrmGame* game = threeArmyGame(main);
            QVERIFY(game);
            main.runNetGame = [&](TfrmNetGame& dialog) {
                dialog.spnPort->setValue(port);
                dialog.btnCreateClick();
                QCOMPARE(main.startedServer, serverPid);
                QVERIFY(dialog.btnStopServer->isVisibleTo(&dialog));
                dialog.btnStopServer->click();
                QVERIFY(dialog.btnStopServer->isHidden());
                QVERIFY(!dialog.btnPlay->isEnabled());
                QVERIFY(dialog.lblWhere->text().contains(QStringLiteral("stopped")));
            };
            game->btnNetwork->click();
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
            QVERIFY(QTest::qWaitFor([&] { return ended(serverPid); }, aHangMs));
            QCOMPARE(main.LocalServer(), qint64(0));
            QVERIFY(!QFile::exists(path("server/launcher.pid")));
            emit main.mnuFile->aboutToShow();
            QVERIFY(!main.itmStopServer->isEnabled());
            answerWith(main);
            asked = 0;
            main.show();
            QVERIFY(main.close());
            QCOMPARE(asked, 0);
        }

        // Started again from the menu and stopped from the menu.
        {
            TfrmMain main;
            setUpMain(main);
            TfrmGame* game = threeArmyGame(main);
            QVERIFY(game);
            main.runNetGame = [&](TfrmNetGame& dialog) {
                dialog.spnPort->setValue(port);
                dialog.btnCreateClick();
            };
            game->btnNetwork->click();
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
            serverPid = main.startedServer;
            QVERIFY(runs(serverPid));
            emit main.mnuFile->aboutToShow();
            QVERIFY(main.itmStopServer->isEnabled());
            main.itmStopServer->trigger();
            QVERIFY(QTest::qWaitFor([&] { return ended(serverPid); }, aHangMs));
            QCOMPARE(main.statusBar()->currentMessage(), QStringLiteral("The game server on this computer has stopped."));
        }

        // Someone else's server on the port, and a note naming a process
        // that only shares the id: neither is signalled.
        const uint16_t otherPort = freePort();
        qint64 otherServer = 0;
        QVERIFY(QProcess::startDetached(QStringLiteral(VXM_SERVER_PATH),
                                        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(otherPort),
                                         QStringLiteral("--data"), path("other-server")},
                                        dir.path(), &otherServer));
        std::array<uint8_t, 32> seen{};
        QVERIFY(QTest::qWaitFor([&] { return serverAnswers(QStringLiteral("127.0.0.1"), otherPort, seen); }, aHangMs));
        QProcess sleeper;
        sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(sleeper.waitForStarted());
        {
            TfrmMain main;
            setUpMain(main);
            TfrmGame* game = threeArmyGame(main);
            QVERIFY(game);
            main.runNetGame = [&](TfrmNetGame& dialog) {
                dialog.spnPort->setValue(otherPort);
                dialog.btnCreateClick();
                QVERIFY(!dialog.Links().isEmpty());
                QCOMPARE(main.startedServer, qint64(0));
                QVERIFY(dialog.btnStopServer->isHidden());
            };
            game->btnNetwork->click();
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));

            QFile note(path("server/launcher.pid"));
            QVERIFY(note.open(QIODevice::WriteOnly));
            QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
            QVERIFY(boot.open(QIODevice::ReadOnly));
            const QByteArray bootId = boot.readAll().trimmed();
            note.write(QByteArray::number(sleeper.processId()) + " 1 " + bootId + "\n");
            note.close();
            QCOMPARE(main.LocalServer(), qint64(0));
            QVERIFY(!note.exists()); // the stale note is dropped
            // The very process, but not a server.
            QFile stat(QStringLiteral("/proc/%1/stat").arg(sleeper.processId()));
            QVERIFY(stat.open(QIODevice::ReadOnly));
            const QByteArray started = stat.readAll().split(')').last().simplified().split(' ').value(19);
            QVERIFY(note.open(QIODevice::WriteOnly));
            note.write(QByteArray::number(sleeper.processId()) + " " + started + " " + bootId + "\n");
            note.close();
            QCOMPARE(main.LocalServer(), qint64(0));
            QVERIFY(note.open(QIODevice::WriteOnly));
            note.write(QByteArray::number(sleeper.processId()) + " " + started + " " + bootId + "\n");
            note.close();
            QVERIFY(main.StopLocalServer());
            answerWith(main);
            asked = 0;
            main.show();
            QVERIFY(main.close());
            QCOMPARE(asked, 0);
        }
        QVERIFY(runs(otherServer) && !ended(otherServer));
        QCOMPARE(sleeper.state(), QProcess::Running);
        sleeper.kill();
        sleeper.waitForFinished();
        ::kill(pid_t(otherServer), SIGTERM);
        QVERIFY(QTest::qWaitFor([&] { return ended(otherServer); }, aHangMs));
    }

    // Addresses typed for a server elsewhere.
    void serverAddressesAreRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("name") << "games.example.org" << "games.example.org" << 24680;
        QTest::newRow("name and port") << " host-1:9000 " << "host-1" << 9000;
        QTest::newRow("IPv4") << "192.168.1.20" << "192.168.1.20" << 24680;
        QTest::newRow("IPv6") << "[::1]:7" << "::1" << 7;
        QTest::newRow("IPv6 without port") << "[fe80::2]" << "fe80::2" << 24680;
        QTest::newRow("bare IPv6") << "::1" << "" << 0;
        QTest::newRow("port 0") << "host:0" << "" << 0;
        QTest::newRow("no port after colon") << "host:" << "" << 0;
        QTest::newRow("path") << "host/x" << "" << 0;
        QTest::newRow("empty") << "" << "" << 0;
    }
    void serverAddressesAreRead()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(int, port);
        QString readHost, error;
        uint16_t readPort = 0;
        const bool ok = parseServerAddress(text, readHost, readPort, error);
        QCOMPARE(ok, !host.isEmpty());
        if (ok) {
            QCOMPARE(readHost, host);
            QCOMPARE(int(readPort), port);
        } else {
            QVERIFY(!error.isEmpty());
        }
    }
};

QTEST_MAIN(NetGameTest)
#include "netGameTest.moc"
