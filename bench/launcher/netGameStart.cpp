// From pressing "Net Game" to the battle program's start for the player's
// seat, as a host goes: the dialog hosts on this computer, makes the game and
// starts the battle program at once. Each round works in a new game folder,
// so the launcher starts a new server (which makes its key first); then the
// same with that server already running. The battle program is this
// benchmark itself, which ends at once when started with -net.
//
//   netGameStart [ROUNDS]     one line a figure
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "assets/sampleData.h"
#include "battle/data/armyFile.h"
#include "battle/data/mapFile.h"
#include "tools/common/messageBoxes.h"
#include "tools/setup/Game.h"
#include "tools/setup/Main.h"
#include "tools/setup/NetGame.h"
#include "support/freePort.h"

using namespace vxm;
using namespace vxm::setup;
using vxm::test::freePort;

namespace {

bool writeGameFiles(const QDir& dir)
{
    dir.mkpath(QStringLiteral("basevxm/maps"));
    MapData m(40, 40);
    std::string error;
    if (!writeMapFile(dir.filePath(QStringLiteral("basevxm/maps/Open.vxt")).toStdString(), m, error))
        return false;
    const auto samples = assets::sampleArmies();
    for (int i = 0; i < 2; ++i)
        if (!writeArmyFile(dir.filePath(QStringLiteral("army%1.vxa").arg(i)).toStdString(), samples[std::size_t(i)].army,
                           error))
            return false;
    return true;
}

// One press of "Net Game" to the battle's start, in ms; -1 on a fault.
double hostOnce(uint16_t port, qint64& serverPid)
{
    TfrmMain main;
    main.battleProgram = QCoreApplication::applicationFilePath();
    main.serverProgram = QStringLiteral(VXM_SERVER_PATH);
    bool started = false;
    main.endProgram = [&](int) { started = true; };
    main.itmNewGameClick();
    TfrmGame* game = main.ActiveGame();
    QString error;
    if (!game || !game->SelectMap(QStringLiteral("Open.vxt")) ||
        !game->AddArmyFile(QDir::current().filePath(QStringLiteral("army0.vxa")), error) ||
        !game->AddArmyFile(QDir::current().filePath(QStringLiteral("army1.vxa")), error))
        return -1;
    main.runNetGame = [&](TfrmNetGame& dialog) {
        dialog.spnPort->setValue(port);
        dialog.btnCreate->click();
        dialog.btnPlay->click();
    };
    QElapsedTimer clock;
    clock.start();
    game->btnNetwork->click();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (main.startedServer > 0)
        serverPid = main.startedServer;
    return started ? ms : -1;
}

void print(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("Net Game to the battle's start, %s: median %.0f ms, max %.0f ms, %zu rounds\n", what,
                ms[ms.size() / 2], ms.back(), ms.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "-net")
        return 0; // started as the battle program
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 50) : 5;
    const QString home = QDir::currentPath();
    std::vector<double> fresh, running;
    QStringList faults;
    setMessageHook([&](const QString&, const QString& text) { faults << text; });
    for (int round = 0; round < rounds && faults.isEmpty(); ++round) {
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        if (!writeGameFiles(QDir(dir.path())))
            faults << QStringLiteral("the game files could not be written");
        const uint16_t port = freePort();
        qint64 serverPid = 0;
        const double first = hostOnce(port, serverPid);
        const double second = hostOnce(port, serverPid);
        if (first >= 0 && second >= 0) {
            fresh.push_back(first);
            running.push_back(second);
        } else {
            faults << QStringLiteral("no battle was started");
        }
        if (serverPid > 0) {
            ::kill(pid_t(serverPid), SIGTERM);
            for (int i = 0; i < 200 && ::kill(pid_t(serverPid), 0) == 0; ++i)
                ::usleep(20000);
        }
        QDir::setCurrent(home);
    }
    if (!faults.isEmpty()) {
        std::fprintf(stderr, "netGameStart: %s\n", qPrintable(faults.join(QStringLiteral("; "))));
        return 1;
    }
    print("a new server started", fresh);
    print("its server running", running);
    return 0;
}
