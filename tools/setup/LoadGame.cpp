/*
 * Gathers the ".emg" saves of a folder into entries sorted for display, builds the battle
 * program's switches to resume or replay one, and shows them in a dialog. listSavedGames reads
 * each file's summary once. The dialog keeps that list in `entries` and adds one row per entry in
 * the same order, so a row's index in the tree is its index in `entries`. ChosenFile maps the
 * current row back through that index, and the buttons, the double-click and the Watch handler all
 * go through it. Watch sets watchChosen before accepting; the caller reads it after exec returns.
 */
#include "tools/setup/LoadGame.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vxm::setup {

QList<SavedGameEntry> listSavedGames(const QString& folder)
{
    QList<SavedGameEntry> list;
    const QDir dir(folder);
    // Only plain files are taken; the order the directory gives them does not matter, as the sort
    // below decides it.
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.emg")}, QDir::Files)) {
        SavedGameEntry e;
        e.path = file.absoluteFilePath();
        e.autosave = file.fileName() == autosaveName;
        std::string error;
        // On failure readable stays false and the error sentence goes to problem; the entry is
        // still listed.
        e.readable = readGameSummary(QFile::encodeName(e.path).toStdString(), e.summary, error);
        e.problem = QString::fromStdString(error);
        // Hot-seat summaries carry their own save time in seconds since the epoch; any other file
        // falls back to its modification time.
        e.when = e.summary.hotSeat ? QDateTime::fromSecsSinceEpoch(e.summary.mark.savedAt) : file.lastModified();
        list << e;
    }
    // Autosave before the rest, readable before unreadable, then newer before older. An unreadable
    // autosave still comes first. stable_sort keeps directory order for equal keys.
    std::stable_sort(list.begin(), list.end(), [](const SavedGameEntry& a, const SavedGameEntry& b) {
        if (a.autosave != b.autosave)
            return a.autosave;
        if (a.readable != b.readable)
            return a.readable;
        return a.when > b.when;
    });
    return list;
}

QStringList loadGameArguments(const QString& file, bool bilinear, bool bigView, int width)
{
    // "-load" must stay the first element: watchGameArguments swaps exactly args[0].
    QStringList args{QStringLiteral("-load"), file};
    if (bilinear)
        args << QStringLiteral("-bilinear");
    if (bigView)
        args << QStringLiteral("-bigview");
    // The width is always passed, e.g. 800 gives "-width", "800".
    args << QStringLiteral("-width") << QString::number(width);
    return args;
}

QStringList watchGameArguments(const QString& file, bool bilinear, bool bigView, int width)
{
    QStringList args = loadGameArguments(file, bilinear, bigView, width);
    args[0] = QStringLiteral("-watch");
    return args;
}

TfrmLoadGame::TfrmLoadGame(QWidget* parent, const QString& folder) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLoadGame"));
    setWindowTitle(QStringLiteral("Load Game"));
    lstGames = new QTreeWidget(this);
    lstGames->setObjectName(QStringLiteral("lstGames"));
    // The time first: the list runs newest first, and a long army list or
    // the reason a file cannot be read is best last.
    lstGames->setHeaderLabels({QStringLiteral("Saved"), QStringLiteral("Map"), QStringLiteral("Round"),
                               QStringLiteral("Armies")});
    lstGames->setRootIsDecorated(false);
    lstGames->setAllColumnsShowFocus(true);
    btnBox = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    btnLoad = btnBox->addButton(QStringLiteral("&Load"), QDialogButtonBox::AcceptRole);
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnWatch = btnBox->addButton(QStringLiteral("&Watch"), QDialogButtonBox::ActionRole);
    btnWatch->setObjectName(QStringLiteral("btnWatch"));
    btnWatch->setToolTip(QStringLiteral("Watch the battle again from its first turn"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lstGames);
    layout->addWidget(btnBox);

    // Rows are added in this order, which keeps row index equal to entry index.
    entries = listSavedGames(folder);
    for (const SavedGameEntry& e : entries) {
        // A hot-seat save names its map by the mark's map path, e.g. "maps/river.map" gives
        // "river"; otherwise the save file's own base name is shown.
        QString map = e.summary.hotSeat ? QFileInfo(QString::fromStdString(e.summary.mark.mapName)).completeBaseName()
                                        : QFileInfo(e.path).completeBaseName();
        if (e.autosave)
            map = QStringLiteral("Autosave: ") + map;
        QStringList armies;
        for (const std::string& name : e.summary.armyNames)
            armies << QString::fromStdString(name);
        QString armiesText = armies.join(QStringLiteral(", "));
        // The index is checked against the names actually read. With "Red", "Blue" and
        // currentPlayer 1 this gives "Red, Blue (Blue to play)"; a negative or too large index
        // adds nothing.
        if (e.summary.currentPlayer >= 0 && e.summary.currentPlayer < armies.size())
            armiesText += QStringLiteral(" (%1 to play)").arg(armies[e.summary.currentPlayer]);
        auto* row = new QTreeWidgetItem(lstGames);
        row->setText(0, e.when.toString(QStringLiteral("yyyy-MM-dd hh:mm")));
        if (e.readable) {
            row->setText(1, map);
            row->setText(2, QString::number(e.summary.roundNumber));
            row->setText(3, armiesText);
        } else {
            row->setText(1, QFileInfo(e.path).fileName());
            row->setText(3, e.problem);
            // Greyed and unselectable, so a click cannot make it the current row.
            row->setFlags(row->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        }
        row->setToolTip(1, e.path);
    }
    lstGames->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The first readable row is preselected: the autosave if it can be read, else the newest
    // readable save. With none readable there is no current item, and both buttons stay off.
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].readable) {
            lstGames->setCurrentItem(lstGames->topLevelItem(i));
            break;
        }

    // Connected after the preselection, so the buttons are set once by hand below.
    connect(lstGames, &QTreeWidget::currentItemChanged, this, &TfrmLoadGame::lstGamesChange);
    connect(lstGames, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!ChosenFile().isEmpty())
            accept();
    });
    // Only the AcceptRole "Load" button emits accepted; "Watch" is an ActionRole button and is
    // handled by btnWatchClick.
    connect(btnBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(btnBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnWatch, &QPushButton::clicked, this, &TfrmLoadGame::btnWatchClick);
    lstGamesChange();
    resize(720, 360);
}

QString TfrmLoadGame::ChosenFile() const
{
    // With no current item this index is -1, which the check below turns into an empty path.
    const int row = lstGames->indexOfTopLevelItem(lstGames->currentItem());
    if (row < 0 || row >= entries.size() || !entries[row].readable)
        return {};
    return entries[row].path;
}

void TfrmLoadGame::lstGamesChange()
{
    btnLoad->setEnabled(!ChosenFile().isEmpty());
    btnWatch->setEnabled(!ChosenFile().isEmpty());
}

void TfrmLoadGame::btnWatchClick()
{
    if (ChosenFile().isEmpty())
        return;
    // Set before accept so that WatchChosen already holds once exec returns.
    watchChosen = true;
    accept();
}

} // namespace vxm::setup
