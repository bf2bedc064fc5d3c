// The VXMServer the launcher starts for "On this computer", and stopping it.
//
// The server runs detached, so that the friends' games outlive the launcher.
// The launcher notes the process it started (its id, its start time and the
// machine's boot) in the server's folder, so that a later launcher may stop
// it as well; a server someone else started, a process that merely took the
// same id since, or one that is not the server program, is never signalled.
#pragma once

#include <QString>
#include <QStringList>

namespace vxm::setup {

inline const QString localServerFolderName = QStringLiteral("server");
inline const QString launcherServerFileName = QStringLiteral("launcher.pid");

// The game folder's server folder (its data and the launcher's note).
QString localServerFolder();

// Starts `program` detached in the current directory and notes it in
// `folder`. False with a sentence when it could not be started.
bool startLocalServer(const QString& program, const QStringList& arguments, const QString& folder, qint64& pid,
                      QString& error);

// The id of the server a launcher started and noted in `folder`, while that
// very process runs; 0 otherwise (a stale note is removed).
qint64 runningLocalServer(const QString& folder);

// Ends the noted server: asked to stop (it finishes what it stores), then,
// past `graceMs`, killed; every acknowledged turn is stored either way.
// True when no noted server runs any more; false with a sentence.
bool stopLocalServer(const QString& folder, int graceMs, QString& error);

} // namespace vxm::setup
