// Where the tools work: a run directory when started in one, else the
// player's own game folder.
//
// A run directory is any folder holding basevxm (a build's build/run, or a
// folder a player laid out by hand); the tools go on working there as they
// always did. Started from the desktop's menu, or from bin/ anywhere else,
// they work in $XDG_DATA_HOME/vexmoor (~/.local/share/vexmoor by default),
// made on first start with the sample armies and an empty basevxm/maps, so
// that armies, maps, saves, screenshots and the battle's log all land in one
// folder the player owns. The data an installation laid out stays where it
// was installed and is read from there.
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

namespace vxm {

// <prefix>/share/vexmoor for a program in <prefix>/bin, or the program's own
// folder when that is a build's run directory; empty when neither holds
// basevxm.
QString installedDataFor(const QString& programDir);
// installedDataFor() of the running program.
QString installedData();

// $XDG_DATA_HOME/vexmoor, or $HOME/.local/share/vexmoor when XDG_DATA_HOME
// is unset or not an absolute path (as the base directory rules ask).
QString userGameFolder(const QString& xdgDataHome, const QString& home);

bool isRunDirectory(const QString& dir);

// Makes sure `folder` holds basevxm/maps. A folder that did not exist yet
// also gets a copy of each sample army (*.vxa) of `dataDir`; armies the
// player deleted later are not brought back. False with the reason when
// the folder cannot be made; a sample that cannot be copied is named in
// `error` but the folder is still usable.
bool prepareGameFolder(const QString& folder, const QString& dataDir, QString& error);

// Run once at start-up, after the application object exists: stays in a
// run directory, else prepares the user's game folder and makes it the
// working directory. False when the program stays where it was started;
// `error` holds whatever went wrong, also when the folder is in use.
bool enterGameFolder(QString& error);

// What every tool does first: its window icon and desktop entry (icon and
// entry share `name`), then enterGameFolder(), any problem in a message box
// under `title`.
void startInGameFolder(const QString& name, const QString& title);

// The maps folders a game may use: the working directory's basevxm/maps,
// then the installed one when it is another folder.
QStringList mapFolders();

// The program's icon at every size an installation or a run directory has.
QIcon programIcon(const QString& name);

} // namespace vxm
