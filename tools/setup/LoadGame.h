// The launcher's list of saved games: the autosave first, then the saves
// made with F2, newest first, each with its map, round, armies and the time
// it was made. Picking one starts the battle program with "-load" to play on,
// or with "-watch" to watch the battle again from its first turn.
//
// Anything in the saves folder may have come from elsewhere; a file that
// cannot be read is listed greyed, with the reason, and cannot be picked.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>

#include "battle/data/savedGame.h"

class QDialogButtonBox;
class QPushButton;
class QTreeWidget;

namespace vxm::setup {

inline const QString savesFolder = QStringLiteral("saves");
inline const QString autosaveName = QStringLiteral("autosave.emg");

struct SavedGameEntry {
    QString path;
    bool autosave = false;
    bool readable = false;
    QString problem; // why it cannot be read
    GameSummary summary;
    QDateTime when; // the mark's time, else the file's
};

// The "*.emg" files of the folder in the order the list shows them: the
// autosave, the others newest first (by the time in the mark, or the file's
// time for a game file without one), those that cannot be read last.
QList<SavedGameEntry> listSavedGames(const QString& folder);

// The battle program's switches to resume a saved game as hot-seat play.
QStringList loadGameArguments(const QString& file, bool bilinear, bool bigView, int width);
// The switches to watch a saved game again from its first turn.
QStringList watchGameArguments(const QString& file, bool bilinear, bool bigView, int width);

class TfrmLoadGame : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLoadGame(QWidget* parent, const QString& folder);

    const QList<SavedGameEntry>& Entries() const { return entries; }
    // The picked file, empty while none is picked.
    QString ChosenFile() const;
    // The dialog was closed with "Watch" rather than "Load".
    bool WatchChosen() const { return watchChosen; }

    QTreeWidget* lstGames;
    QDialogButtonBox* btnBox;
    QPushButton* btnLoad;
    QPushButton* btnWatch;

public slots:
    void lstGamesChange();
    void btnWatchClick();

private:
    QList<SavedGameEntry> entries;
    bool watchChosen = false;
};

} // namespace vxm::setup
