#include "tools/setup/LocalServer.h"
#include "tools/setup/Args.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include <sys/types.h>
#include <unistd.h>

namespace vxm::setup {

namespace {

// What tells one process from any other that ever had its id: the clock tick
// it started at, counted from the boot, and the boot itself.
struct ProcessMark {
    qint64 pid = 0;
    QByteArray started;
    QByteArray boot;
    bool operator==(const ProcessMark&) const = default;
};

QByteArray bootId()
{
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

// The mark of a live process; none when it has ended (a zombie has ended:
// a detached server's parent may never collect it).
std::optional<ProcessMark> markOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = f.read(4096);
    // The name in parentheses may hold blanks and ')'; the fields after the
    // last ')' are plain: state first, the start time twentieth.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 1).simplified().split(' ');
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X")
        return std::nullopt;
    return ProcessMark{pid, fields[19], bootId()};
}

QString notePath(const QString& folder)
{
    return QDir(folder).filePath(launcherServerFileName);
}

std::optional<ProcessMark> readNote(const QString& folder)
{
    QFile f(notePath(folder));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = f.read(256).simplified().split(' ');
    bool ok = false;
    const qint64 pid = fields.value(0).toLongLong(&ok);
    if (!ok || pid <= 0 || fields.size() != 3)
        return std::nullopt;
    return ProcessMark{pid, fields[1], fields[2]};
}

// The note is a file in the player's folder; the process it names must also
// be the server program (a binary replaced since it started still counts).
bool runsServerProgram(qint64 pid)
{
    QString target = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    target.remove(QStringLiteral(" (deleted)"));
    return QFileInfo(target).fileName() == serverProgramName;
}

bool ended(const ProcessMark& mark)
{
    return markOf(mark.pid) != mark || !runsServerProgram(mark.pid);
}

} // namespace

QString localServerFolder()
{
    return QDir::current().filePath(localServerFolderName);
}

bool startLocalServer(const QString& program, const QStringList& arguments, const QString& folder, qint64& pid,
                      QString& error)
{
    pid = 0;
    if (!QProcess::startDetached(program, arguments, QDir::currentPath(), &pid)) {
        error = QStringLiteral("The server program %1 could not be started.").arg(QDir::toNativeSeparators(program));
        return false;
    }
    // Without a note the server still serves; only a later launcher could
    // not stop it, so a failure here is no reason to stop the game.
    const std::optional<ProcessMark> mark = markOf(pid);
    QDir().mkpath(folder);
    QSaveFile note(notePath(folder));
    if (mark && note.open(QIODevice::WriteOnly)) {
        note.write(QByteArray::number(mark->pid) + ' ' + mark->started + ' ' + mark->boot + '\n');
        note.commit();
    }
    return true;
}

qint64 runningLocalServer(const QString& folder)
{
    const std::optional<ProcessMark> note = readNote(folder);
    if (!note)
        return 0;
    if (ended(*note)) {
        QFile::remove(notePath(folder));
        return 0;
    }
    return note->pid;
}

bool stopLocalServer(const QString& folder, int graceMs, QString& error)
{
    const std::optional<ProcessMark> note = readNote(folder);
    if (!note || ended(*note)) {
        QFile::remove(notePath(folder));
        return true;
    }
    const auto waitForEnd = [&](int ms) {
        for (QDeadlineTimer deadline(ms); !deadline.hasExpired(); QThread::msleep(20))
            if (ended(*note))
                return true;
        return ended(*note);
    };
    const pid_t pid = pid_t(note->pid);
    if ((::kill(pid, SIGTERM) != 0 && errno != ESRCH) || !(waitForEnd(graceMs) || ::kill(pid, SIGKILL) == 0)) {
        error = QStringLiteral("The server (process %1) could not be stopped: %2")
                    .arg(note->pid)
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!waitForEnd(2000)) {
        error = QStringLiteral("The server (process %1) did not end.").arg(note->pid);
        return false;
    }
    QFile::remove(notePath(folder));
    return true;
}

} // namespace vxm::setup
