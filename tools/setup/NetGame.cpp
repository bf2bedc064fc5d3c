/*
 * Lets the player choose where a net game's battle is hosted, makes the game there and shows one
 * invitation link per seat. The constructor builds every widget at once, including a hidden row
 * per army. btnCreateClick settles the host, the port and an expected server key. For this
 * computer, EnsureLocalServer finds or starts the server; for a server elsewhere, the typed
 * address and the kept seats file supply them. createNetGame then fills links, which are saved to
 * the seats file, and ShowLinks locks the host choice and reveals them. Only after that are Play
 * My Seat and Stop Server shown.
 */
#include "tools/setup/NetGame.h"
#include "tools/common/named.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

#include "tools/common/messageBoxes.h"
#include "tools/setup/LocalServer.h"
#include "tools/setup/Main.h"

namespace vxm::setup {

using vxm::tools::named;

namespace {

const QString netGameTitle = QStringLiteral("Net Game");
const QString loopbackAddress = QStringLiteral("127.0.0.1");
// A server makes its key on its first start; long enough for that on a busy
// machine, short enough that a server that cannot start is named soon.
constexpr int serverStartMs = 15000;

} // namespace

// Loopback goes first, so the combo's first and default entry reaches this computer only. IPv4
// addresses are always kept, while IPv6 ones are kept only without a scope id. removeDuplicates
// keeps the first copy of an address reported by two interfaces.
QStringList ownAddresses()
{
    QStringList addresses{loopbackAddress};
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.isLoopback() || a.isLinkLocal() || a.isNull())
            continue;
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            addresses << a.toString();
        else if (a.protocol() == QAbstractSocket::IPv6Protocol && a.scopeId().isEmpty())
            addresses << a.toString();
    }
    addresses.removeDuplicates();
    return addresses;
}

TfrmNetGame::TfrmNetGame(TfrmMain* main, NetGameRequest gameRequest, QStringList names, QList<int> computerPlayers)
    : QDialog(main), frmMain(main), request(std::move(gameRequest)), armyNames(std::move(names)),
      computers(std::move(computerPlayers))
{
    setObjectName(QStringLiteral("frmNetGame"));
    setWindowTitle(netGameTitle);

    optLocal = named(new QRadioButton(QStringLiteral("On this computer"), this), "optLocal");
    optServer = named(new QRadioButton(QStringLiteral("On a server"), this), "optServer");
    cboAddress = named(new QComboBox(this), "cboAddress");
    // Each entry shows a hint, but its item data is the bare address, which btnCreateClick reads
    // through currentData().
    for (const QString& address : ownAddresses())
        cboAddress->addItem(address == loopbackAddress ? QStringLiteral("%1 (this computer only)").arg(address)
                                                       : QStringLiteral("%1 (the LAN)").arg(address),
                            address);
    spnPort = named(new QSpinBox(this), "spnPort");
    spnPort->setRange(1, 65535);
    spnPort->setValue(defaultServerPort);
    txtServer = named(new QLineEdit(this), "txtServer");
    txtServer->setPlaceholderText(QStringLiteral("server name or address[:port]"));
    btnCreate = named(new QPushButton(QStringLiteral("Create Game"), this), "btnCreate");
    optLocal->setChecked(true);

    auto* hostForm = new QFormLayout;
    hostForm->addRow(optLocal);
    hostForm->addRow(QStringLiteral("Friends reach it on"), cboAddress);
    hostForm->addRow(QStringLiteral("Port"), spnPort);
    hostForm->addRow(optServer);
    hostForm->addRow(QStringLiteral("Address"), txtServer);
    auto* hostBox = new QGroupBox(QStringLiteral("Where to host"), this);
    hostBox->setLayout(hostForm);

    grpLinks = named(new QGroupBox(QStringLiteral("Invitations"), this), "grpLinks");
    lblWhere = named(new QLabel(grpLinks), "lblWhere");
    lblWhere->setWordWrap(true);
    btnStopServer = named(new QPushButton(QStringLiteral("Stop Server"), grpLinks), "btnStopServer");
    btnStopServer->setToolTip(
        QStringLiteral("Stop the server you started on this computer; its games wait until it runs again"));
    btnStopServer->setVisible(false);
    auto* grid = new QGridLayout(grpLinks);
    grid->addWidget(lblWhere, 0, 0, 1, 2);
    grid->addWidget(btnStopServer, 0, 2, Qt::AlignTop);
    // Rows are laid out for every army up front and stay hidden inside grpLinks until ShowLinks.
    // lblSeats, txtLinks and btnCopies stay index-aligned with seat numbers.
    for (int seat = 0; seat < armyNames.size(); ++seat) {
        auto* label = new QLabel(grpLinks);
        auto* text = new QLineEdit(grpLinks);
        text->setReadOnly(true);
        text->setMinimumWidth(360);
        auto* copy = new QPushButton(QStringLiteral("Copy"), grpLinks);
        copy->setObjectName(QStringLiteral("btnCopy%1").arg(seat));
        // The copy reads links at click time rather than the text box. The bound check stops
        // indexing past the end while links holds fewer entries than seats.
        connect(copy, &QPushButton::clicked, this, [this, seat] {
            if (seat < links.size())
                QGuiApplication::clipboard()->setText(links[seat]);
        });
        grid->addWidget(label, seat + 1, 0);
        grid->addWidget(text, seat + 1, 1);
        grid->addWidget(copy, seat + 1, 2);
        lblSeats << label;
        txtLinks << text;
        btnCopies << copy;
    }
    btnPlay = named(new QPushButton(QStringLiteral("Play My Seat"), this), "btnPlay");
    grpLinks->setVisible(false);
    btnPlay->setVisible(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCreate);
    buttons->addWidget(btnPlay);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hostBox);
    layout->addWidget(grpLinks);
    layout->addLayout(buttons);

    // Only optLocal's toggled is connected because both radios share this parent and are
    // auto-exclusive, so checking optServer unchecks optLocal and still fires this. The direct
    // call sets the starting state.
    auto choose = [this] {
        cboAddress->setEnabled(optLocal->isChecked());
        spnPort->setEnabled(optLocal->isChecked());
        txtServer->setEnabled(optServer->isChecked());
    };
    connect(optLocal, &QRadioButton::toggled, this, choose);
    choose();
    connect(btnCreate, &QPushButton::clicked, this, &TfrmNetGame::btnCreateClick);
    connect(btnPlay, &QPushButton::clicked, this, &TfrmNetGame::btnPlayClick);
    connect(btnStopServer, &QPushButton::clicked, this, &TfrmNetGame::btnStopServerClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // ownSeat is the first seat the server does not play. With armies A, B, C and computers {0},
    // ownSeat is 1. If every seat is a computer's it stays -1, and Play My Seat stays disabled.
    for (int seat = 0; seat < armyNames.size(); ++seat)
        if (!computers.contains(seat)) {
            ownSeat = seat;
            break;
        }
}

bool TfrmNetGame::EnsureLocalServer(const QString& listen, uint16_t port, std::array<uint8_t, 32>& key,
                                    QString& error)
{
    // A server of the player's that still runs (from an earlier game) keeps
    // its games; a second one could not listen on the port anyway. Whether
    // the launcher may stop it depends on who started it.
    if (serverAnswers(loopbackAddress, port, key)) {
        // startedServer takes whatever LocalServer() reports for the running server, and ShowLinks
        // offers Stop Server only when that is nonzero.
        frmMain->startedServer = frmMain->LocalServer();
        return true;
    }
    // A set serverProgram wins; otherwise findProgram looks for serverProgramName given the
    // working folder and the launcher's folder.
    const QString program = frmMain->serverProgram.isEmpty()
                                ? findProgram(serverProgramName, QDir::currentPath(),
                                              QCoreApplication::applicationDirPath())
                                : frmMain->serverProgram;
    // Detached: the friends go on playing after this launcher has ended.
    const QStringList arguments{QStringLiteral("--listen"), listen, QStringLiteral("--data"), localServerFolder()};
    if (!startLocalServer(program, arguments, localServerFolder(), frmMain->startedServer, error))
        return false;
    // The detached process is not waited on, so readiness is judged only by an answer. The check
    // polls every 30 ms for up to serverStartMs, about 500 tries.
    const QDeadlineTimer deadline(serverStartMs);
    while (!deadline.hasExpired()) {
        if (serverAnswers(loopbackAddress, port, key))
            return true;
        QThread::msleep(30);
    }
    // serverStartMs / 1000 turns 15000 into the "15 seconds" of the message.
    error = QStringLiteral("The server started but did not answer on port %1 within %2 seconds.")
                .arg(port)
                .arg(serverStartMs / 1000);
    return false;
}

void TfrmNetGame::btnCreateClick()
{
    QString error;
    QString askHost, linkHost, where;
    uint16_t port = 0;
    // pin stays empty unless a server key is learned below; createNetGame receives it either way.
    std::optional<std::array<uint8_t, 32>> pin;
    QList<NetSeat> known;
    const QString seatsFile = QDir::current().filePath(netSeatsFileName);
    readNetSeats(seatsFile, known, error); // an unreadable file only loses the pin
    // Cleared because every later step is gated on error being empty, and a read failure must not
    // stop the game.
    error.clear();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (optLocal->isChecked()) {
        port = uint16_t(spnPort->value());
        linkHost = cboAddress->currentData().toString();
        const bool lan = linkHost != loopbackAddress;
        // For the LAN the server listens on every address of its family, so
        // that the launcher still reaches it through loopback, where the
        // server makes games for its own computer only.
        const bool v6 = linkHost.contains(':');
        const QString listen = lan ? (v6 ? QStringLiteral("[::]:%1") : QStringLiteral("0.0.0.0:%1")).arg(port)
                                   : QStringLiteral("%1:%2").arg(loopbackAddress).arg(port);
        // The launcher itself always asks through the loopback of the chosen family, never through
        // the LAN address.
        askHost = v6 ? QStringLiteral("::1") : loopbackAddress;
        std::array<uint8_t, 32> key{};
        if (EnsureLocalServer(listen, port, key, error))
            pin = key;
        // A server left running from an earlier game may listen for this
        // computer only; friends would hold links that lead nowhere.
        std::array<uint8_t, 32> there{};
        // error.isEmpty() keeps an EnsureLocalServer failure from being overwritten. The LAN
        // address must answer with the very key loopback gave, because a different key means a
        // different server answers there.
        if (error.isEmpty() && lan && (!serverAnswers(linkHost, port, there) || there != key))
            error = QStringLiteral("the server on port %1 cannot be reached on %2; stop the server that runs there "
                                   "or choose another port")
                        .arg(port)
                        .arg(linkHost);
        where = lan ? QStringLiteral("The server runs on this computer; friends on the LAN reach it on %1 port %2 "
                                     "(a firewall must let them in).")
                          .arg(linkHost)
                          .arg(port)
                    : QStringLiteral("The server runs on this computer and only this computer reaches it; "
                                     "choose a LAN address for friends elsewhere.");
    } else {
        // On a parse failure error is set, pin and where stay empty, and the check below reports
        // it.
        if (parseServerAddress(txtServer->text(), askHost, port, error)) {
            linkHost = askHost;
            // pin is whatever knownFingerprint finds among the kept seats for this host and port.
            pin = knownFingerprint(known, askHost, port);
            where = QStringLiteral("The game is on the server %1 port %2.").arg(askHost).arg(port);
        }
    }
    if (error.isEmpty())
        createNetGame(askHost, port, linkHost, pin, request, links, error);
    // The cursor is restored before any message box so the box is not shown under a wait cursor.
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        // Clearing links leaves nothing for Copy or Play to use after a failure.
        links.clear();
        showProblem(this, netGameTitle, QStringLiteral("The net game could not be made: %1").arg(error));
        return;
    }

    QList<NetSeat> seats;
    // Only ownSeat is marked own; the Net Games list takes a row's playable link from that mark.
    for (int seat = 0; seat < links.size(); ++seat)
        seats << NetSeat{links[seat], request.mapName, armyNames, seat == ownSeat};
    // A save failure is reported but does not stop the links from being shown.
    if (!rememberNetSeats(seatsFile, seats, error))
        showProblem(this, netGameTitle,
                    QStringLiteral("The game is made, but its links could not be kept: %1. Copy them now.").arg(error));
    ShowLinks(where);
    frmMain->RefreshNetGames();
}

void TfrmNetGame::ShowLinks(const QString& where)
{
    lblWhere->setText(where);
    for (int seat = 0; seat < txtLinks.size(); ++seat) {
        // With ownSeat 1 and computers {0}, seat 0 reads "1. A (the computer's)", seat 1 reads "2.
        // B (yours)" in bold, and seat 2 reads "3. C (send to a friend)".
        const QString role = seat == ownSeat             ? QStringLiteral("yours")
                             : computers.contains(seat) ? QStringLiteral("the computer's")
                                                        : QStringLiteral("send to a friend");
        lblSeats[seat]->setText(QStringLiteral("%1. %2 (%3)").arg(seat + 1).arg(armyNames.value(seat), role));
        QFont font = lblSeats[seat]->font();
        font.setBold(seat == ownSeat);
        lblSeats[seat]->setFont(font);
        txtLinks[seat]->setText(links.value(seat));
    }
    // With every input disabled and Create hidden, one dialog makes at most one game.
    optLocal->setEnabled(false);
    optServer->setEnabled(false);
    cboAddress->setEnabled(false);
    spnPort->setEnabled(false);
    txtServer->setEnabled(false);
    btnCreate->setVisible(false);
    grpLinks->setVisible(true);
    btnPlay->setVisible(true);
    btnPlay->setEnabled(ownSeat >= 0);
    btnPlay->setDefault(true);
    // Stop Server appears only when this computer hosts and the launcher recorded a server of its
    // own.
    btnStopServer->setVisible(optLocal->isChecked() && frmMain->startedServer != 0);
}

void TfrmNetGame::btnStopServerClick()
{
    // If stopping fails the dialog is left as it was.
    if (!frmMain->StopLocalServer())
        return;
    btnStopServer->setVisible(false);
    // Play is disabled because the own link's server no longer runs.
    btnPlay->setEnabled(false);
    lblWhere->setText(QStringLiteral("The server on this computer has stopped: its games wait in the game folder "
                                     "until it runs again (a Net Game hosted on this computer starts it)."));
}

void TfrmNetGame::btnPlayClick()
{
    // Covers both an ownSeat of -1 and a links list shorter than the seats.
    if (ownSeat < 0 || ownSeat >= links.size())
        return;
    // The dialog closes only when the battle starts; otherwise it stays open for another try.
    if (frmMain->StartNetBattle(links[ownSeat]))
        accept();
}

} // namespace vxm::setup
