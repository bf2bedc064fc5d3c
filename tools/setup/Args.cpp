/*
 * Builds the command lines that start the battle program for hot-seat, e-mail, net and training
 * games, keeps the hints choice in an INI settings file, finds a program by name, and starts a
 * program through TArgs. The argument builders share LaunchOptions and return plain lists that a
 * caller joins and hands to TArgs as a program, arguments, working directory and optional input.
 * TArgs::Run checks the file, puts any input in a pipe, starts the process detached and reports
 * failure through its error string.
 */
#include "tools/setup/Args.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vxm::setup {

QStringList hotSeatArguments(const LaunchOptions& options, const QString& map, const QString& game,
                             const QStringList& armyPaths, const QList<int>& computerPlayers)
{
    // For map "Skirmish.vxt", width 640, no alternate game, armies a and b and computer player 1,
    // the result is "-map Skirmish.vxt -width 640 -army a -army b -cpu 1".
    QStringList args{QStringLiteral("-map"), map};
    if (options.bilinear)
        args << QStringLiteral("-bilinear");
    if (options.bigView)
        args << QStringLiteral("-bigview");
    // The width is always passed, even at the default 640, while the two flags appear only when
    // on.
    args << QStringLiteral("-width") << QString::number(options.width);
    if (!game.isEmpty())
        args << QStringLiteral("-game") << game;
    for (const QString& path : armyPaths)
        args << QStringLiteral("-army") << path;
    // After the armies: an older battle program ignores the switch it does
    // not know, and its value after it, and plays every army by hand.
    for (int player : computerPlayers)
        args << QStringLiteral("-cpu") << QString::number(player);
    return args;
}

QStringList newEmailArguments(const QString& emailFile, const LaunchOptions& options, const QString& map,
                              const QString& game, const QStringList& armyPaths, const QList<int>& computerPlayers)
{
    // The e-mail file comes first and the new battle's switches follow, unchanged.
    return QStringList{QStringLiteral("-email"), emailFile} +
           hotSeatArguments(options, map, game, armyPaths, computerPlayers);
}

QStringList continueEmailArguments(const QString& emailFile, const LaunchOptions& options)
{
    // Unlike a new game, this passes no map, armies, game or -bigview switch; only the file,
    // -bilinear and the width.
    QStringList args{QStringLiteral("-email"), emailFile};
    if (options.bilinear)
        args << QStringLiteral("-bilinear");
    args << QStringLiteral("-width") << QString::number(options.width);
    return args;
}

QStringList netArguments(const LaunchOptions& options)
{
    // The "-" value stands where a link would go, since the link itself travels on standard input.
    QStringList args{QStringLiteral("-net"), QStringLiteral("-")};
    if (options.bilinear)
        args << QStringLiteral("-bilinear");
    args << QStringLiteral("-width") << QString::number(options.width);
    return args;
}

QStringList trainingArguments(const LaunchOptions& options)
{
    QStringList args{QStringLiteral("-training")};
    if (options.bilinear)
        args << QStringLiteral("-bilinear");
    if (options.bigView)
        args << QStringLiteral("-bigview");
    args << QStringLiteral("-width") << QString::number(options.width);
    return args;
}

namespace {
// Stored as key "hints" in group "battle" of the INI file that both hints functions open.
const QString hintsKey = QStringLiteral("battle/hints");
} // namespace

bool hintsWanted(const QString& settingsFile)
{
    // A missing file or key reads as true.
    return QSettings(settingsFile, QSettings::IniFormat).value(hintsKey, true).toBool();
}

bool rememberHints(const QString& settingsFile, bool on, QString& error)
{
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.setValue(hintsKey, on);
    // The write is forced now so that status() reflects whether it reached the file; without sync
    // a failure would go unreported.
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    error = QStringLiteral("The choice of hints could not be kept in %1.").arg(settingsFile);
    return false;
}

QByteArray netInput(const QString& link)
{
    // The trailing newline ends the line for a reader that takes one line.
    return link.toUtf8() + '\n';
}

QString findBattleProgram(const QString& currentDir, const QString& ownDir)
{
    return findProgram(battleProgramName, currentDir, ownDir);
}

QString findProgram(const QString& name, const QString& currentDir, const QString& ownDir)
{
    // The current directory's path is also the fallback result, so the returned path is never
    // empty.
    const QString here = QDir(currentDir).absoluteFilePath(name);
    if (QFileInfo(here).isFile())
        return here;
    const QString beside = QDir(ownDir).absoluteFilePath(name);
    if (QFileInfo(beside).isFile())
        return beside;
    return here;
}

bool TArgs::Run(QString& error) const
{
    // Existence is tested first so the two failures get different messages.
    QFileInfo file(program);
    if (!file.exists()) {
        error = QStringLiteral("the file does not exist");
        return false;
    }
    if (!file.isFile() || !file.isExecutable()) {
        error = QStringLiteral("the file is not an executable program");
        return false;
    }
    QProcess process;
    process.setProgram(file.absoluteFilePath());
    process.setArguments(arguments);
    // An empty working directory means the launcher's own current directory.
    process.setWorkingDirectory(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory);
    // The input waits whole in a pipe, which the program inherits as its
    // standard input: it never touches the disk, and the launcher need not
    // outlive the program's reading it.
    int pipeEnds[2] = {-1, -1};
    if (!input.isEmpty()) {
        if (input.size() > maxInput) {
            error = QStringLiteral("its input of %1 bytes is longer than %2").arg(input.size()).arg(maxInput);
            return false;
        }
        // O_CLOEXEC closes the pipe's own two descriptors in the started program, so it keeps none
        // of them open under their original numbers.
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        // The whole input is written before the program starts, which works because maxInput fits
        // in a pipe without a reader; a failed or short write counts as failure. Closing the write
        // end then lets the reader see end of input.
        const bool written = ::write(pipeEnds[1], input.constData(), std::size_t(input.size())) == input.size();
        ::close(pipeEnds[1]);
        if (!written) {
            ::close(pipeEnds[0]);
            error = QStringLiteral("its input could not be handed over");
            return false;
        }
        // The /dev/fd path names the read end of the pipe, so opening it as the program's standard
        // input yields the bytes just written.
        process.setStandardInputFile(QStringLiteral("/dev/fd/%1").arg(pipeEnds[0]));
    }
    // The launcher's read end is closed whether or not the start succeeded, so neither path leaks
    // it.
    const bool started = process.startDetached();
    if (pipeEnds[0] >= 0)
        ::close(pipeEnds[0]);
    if (!started) {
        error = process.errorString();
        return false;
    }
    return true;
}

} // namespace vxm::setup
