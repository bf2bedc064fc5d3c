/*
 * Decides where the tools work and where installed data is read from. installedDataFor looks for
 * basevxm first under the prefix's share/vexmoor and then in the program folder, and installedData
 * caches that answer for the whole process. enterGameFolder keeps a run directory as the working
 * directory; otherwise it builds the user's folder with prepareGameFolder and switches into it.
 * mapFolders resolves basevxm/maps against the working directory, so it gives different answers
 * before and after that call.
 */
#include "tools/common/gameFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include "tools/common/messageBoxes.h"

namespace vxm {

namespace {
const QString baseFolder = QStringLiteral("basevxm");
const QString mapsSubFolder = QStringLiteral("basevxm/maps");
} // namespace

QString installedDataFor(const QString& programDir)
{
    const QDir dir(programDir);
    // <dir>/../share/vexmoor is tried first, so an installed layout wins over the program folder;
    // canonicalPath resolves the "..".
    for (const QString& candidate : {dir.filePath(QStringLiteral("../share/vexmoor")), dir.path()})
        if (QFileInfo(QDir(candidate).filePath(baseFolder)).isDir())
            return QDir(candidate).canonicalPath();
    return {};
}

QString installedData()
{
    // Computed on the first call only; later calls return the same path.
    static const QString data = installedDataFor(QCoreApplication::applicationDirPath());
    return data;
}

QString userGameFolder(const QString& xdgDataHome, const QString& home)
{
    // A relative or empty XDG_DATA_HOME falls back to home; for example, home /h gives
    // /h/.local/share/vexmoor.
    const QString dataHome =
        QDir::isAbsolutePath(xdgDataHome) ? xdgDataHome : QDir(home).filePath(QStringLiteral(".local/share"));
    return QDir::cleanPath(QDir(dataHome).filePath(QStringLiteral("vexmoor")));
}

bool isRunDirectory(const QString& dir)
{
    return QFileInfo(QDir(dir).filePath(baseFolder)).isDir();
}

bool prepareGameFolder(const QString& folder, const QString& dataDir, QString& error)
{
    // Checked before mkpath, because the folder always exists after it; only a folder made by this
    // call receives the sample armies.
    const bool fresh = !QFileInfo::exists(folder);
    if (!QDir().mkpath(QDir(folder).filePath(mapsSubFolder))) {
        error = QStringLiteral("The game folder %1 could not be made.").arg(QDir(folder).filePath(mapsSubFolder));
        return false;
    }
    if (!fresh || dataDir.isEmpty())
        return true;
    const QDir source(dataDir);
    for (const QString& army : source.entryList({QStringLiteral("*.vxa")}, QDir::Files, QDir::Name)) {
        const QString target = QDir(folder).filePath(army);
        // An existing file of the same name is left alone. After a failed copy the loop goes on,
        // error holds the last failure, and the function still returns true.
        if (!QFileInfo::exists(target) && !QFile::copy(source.filePath(army), target))
            error = fileProblem(target, QStringLiteral("the sample army could not be copied there"));
    }
    return true;
}

bool enterGameFolder(QString& error)
{
    // Started inside a run directory: nothing is made and the working directory stays.
    if (isRunDirectory(QDir::currentPath()))
        return true;
    const QString folder = userGameFolder(qEnvironmentVariable("XDG_DATA_HOME"), QDir::homePath());
    if (!prepareGameFolder(folder, installedData(), error))
        return false;
    if (!QDir::setCurrent(folder)) {
        error = QStringLiteral("The game folder %1 could not be entered.").arg(folder);
        return false;
    }
    return true;
}

void startInGameFolder(const QString& name, const QString& title)
{
    QGuiApplication::setWindowIcon(programIcon(name));
    QGuiApplication::setDesktopFileName(name);
    QString error;
    // The return value is not needed here, because any problem, including a sample that could not
    // be copied, ends up in error.
    enterGameFolder(error);
    if (!error.isEmpty())
        showProblem(nullptr, title, error);
}

QStringList mapFolders()
{
    QStringList folders{mapsSubFolder};
    const QString data = installedData();
    if (!data.isEmpty()) {
        const QString installedMaps = QDir(data).filePath(mapsSubFolder);
        // Canonical paths are equal when the working directory is the installed data folder
        // itself, which keeps the same maps folder from being listed twice.
        if (QFileInfo(installedMaps).canonicalFilePath() != QFileInfo(mapsSubFolder).canonicalFilePath())
            folders << installedMaps;
    }
    return folders;
}

QIcon programIcon(const QString& name)
{
    QIcon icon;
    const QString data = installedData();
    if (data.isEmpty())
        return icon;
    // An installation keeps its icons in share/icons, a run directory in icons/.
    for (const QString& themeDir : {QStringLiteral("../icons/hicolor"), QStringLiteral("icons/hicolor")}) {
        const QDir theme(QDir(data).filePath(themeDir));
        // Each size directory that holds apps/<name>.png adds one file, and QIcon chooses among
        // them by size.
        for (const QString& size : theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString file = theme.filePath(size + QStringLiteral("/apps/") + name + QStringLiteral(".png"));
            if (QFileInfo::exists(file))
                icon.addFile(file);
        }
    }
    return icon;
}

} // namespace vxm
