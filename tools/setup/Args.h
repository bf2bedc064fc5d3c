// Starting the battle program: its argument list, built in the order the
// battle reads its switches, and the start itself.
//
// The arguments travel as a vector straight to the new process, never
// through a shell, so a map, game or file name with blanks (or quotes, or
// anything else) arrives as exactly one argument, unchanged.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vxm::setup {

inline const QString battleProgramName = QStringLiteral("VXM");
inline const QString serverProgramName = QStringLiteral("VXMServer");

// The display options of the main window's "&Options" menu.
struct LaunchOptions {
    bool bilinear = false;
    bool bigView = false;
    int width = 640;
};

// The switches of a new battle: map, display options, alternate game (only
// when named), one "-army" per army, in list order, and one "-cpu" per army
// the computer plays (player numbers, in -army order).
QStringList hotSeatArguments(const LaunchOptions& options, const QString& map, const QString& game,
                             const QStringList& armyPaths, const QList<int>& computerPlayers = {});
QStringList newEmailArguments(const QString& emailFile, const LaunchOptions& options, const QString& map,
                              const QString& game, const QStringList& armyPaths,
                              const QList<int>& computerPlayers = {});
// A continued e-mail game takes everything else from its file.
QStringList continueEmailArguments(const QString& emailFile, const LaunchOptions& options);

// One seat of a net game: "-net -" and the display options, as for a
// continued e-mail game. The link itself goes on the program's standard input
// (netInput): the arguments of a process are open to every user of the
// machine, and the link's key is the right to play the seat.
QStringList netArguments(const LaunchOptions& options);
QByteArray netInput(const QString& link);

// The training battle: its own map and armies, with the display options.
QStringList trainingArguments(const LaunchOptions& options);

// Added to every battle's switches while Options > Hints is off.
inline const QString noHintsSwitch = QStringLiteral("-nohints");
// Where the launcher keeps its choices, in the game folder.
inline const QString launcherSettingsFileName = QStringLiteral("VXMSetup.ini");
// Hints are on unless the settings file says otherwise.
bool hintsWanted(const QString& settingsFile);
bool rememberHints(const QString& settingsFile, bool on, QString& error);

// The battle program in the current directory, else beside the launcher;
// when neither exists, the current directory's, so a failed start names it.
QString findBattleProgram(const QString& currentDir, const QString& ownDir);
// The same search for another of the game's programs.
QString findProgram(const QString& name, const QString& currentDir, const QString& ownDir);

class TArgs {
public:
    void Clear() { arguments.clear(); }
    void SetProgram(const QString& file) { program = file; }
    void Add(const QString& argument) { arguments << argument; }
    void SetWorkingDirectory(const QString& dir) { workingDirectory = dir; }
    // What the program reads on its standard input, then its end; at most
    // maxInput bytes, which a pipe holds without waiting for the reader.
    void SetInput(const QByteArray& bytes) { input = bytes; }
    static constexpr qsizetype maxInput = 4096;

    // Starts the program as a process of its own and does not wait for it.
    // False, with the reason in `error`, when it could not be started.
    bool Run(QString& error) const;

    const QStringList& Arguments() const { return arguments; }
    const QString& Program() const { return program; }

private:
    QStringList arguments;
    QString program;
    QString workingDirectory;
    QByteArray input;
};

} // namespace vxm::setup
