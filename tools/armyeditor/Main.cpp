/*
 * The editor's main window: the army name, unit types with their counts, and the file commands.
 * types, lstUnits and lstUnitNum stay row-aligned; every add or remove touches all three, and
 * counts live only as text in lstUnitNum, parsed by countOf when needed. Edits set modified; only
 * New and a successful write clear it. New, Load and closing first pass WarningPasses, and Load
 * reads and checks the whole file before clearing the army on screen. Save warns about faults the
 * battle would reject but lets the player write anyway.
 */
#include "tools/armyeditor/Main.h"
#include "tools/common/named.h"

#include <algorithm>
#include <limits>

#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "battle/data/binaryIo.h"
#include "tools/armyeditor/CloseDLG.h"
#include "tools/armyeditor/EditType.h"
#include "tools/armyeditor/Fitting.h"
#include "tools/armyeditor/Points.h"
#include "tools/common/fileDialogs.h"
#include "tools/common/messageBoxes.h"

namespace vxm::army {

using vxm::tools::named;

namespace {

const QString defaultArmyName = QStringLiteral("Army_Name");
const QString armyFilter = QStringLiteral("VXM army file (*.vxa)|*.vxa|All files (*.*)|*.*");

// Counts are int32 in the file; clicking Add10 long enough must not wrap.
long long countOf(const QString& text)
{
    // toLongLong yields 0 for text that is not a number, so such a row counts 0; negatives also
    // clamp to 0.
    return std::clamp<long long>(text.toLongLong(), 0, std::numeric_limits<int32_t>::max());
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Vexmoor Army Editor"));
    BuildControls();
    BuildMenu();

    // Both dialogs are created once and reused, so each opens where it last was.
    dlgOpen = named(new QFileDialog(this), "dlgOpen");
    setUpFileDialog(*dlgOpen, QStringLiteral("Load Army"), armyFilter, QStringLiteral("vxa"), QFileDialog::AcceptOpen,
                    QFileDialog::ExistingFile);
    dlgSave = named(new QFileDialog(this), "dlgSave");
    setUpFileDialog(*dlgSave, QStringLiteral("Save Army"), armyFilter, QStringLiteral("vxa"), QFileDialog::AcceptSave);
    frmCloseDLG = new TfrmCloseDLG(this);

    // The design's client area, grown where a larger font needs more; the
    // border stays fixed as designed.
    resize(QSize(248, 434 + mnuMain->sizeHint().height()).expandedTo(minimumSizeHint()));
    // Fixing the size after resize freezes the window at the computed size.
    setFixedSize(size());
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::BuildControls()
{
    auto* client = new QWidget(this);
    txtArmyName = named(new QLineEdit(defaultArmyName, client), "txtArmyName");
    // Latin-1 text is one byte per character, so this character limit is also the byte limit
    // checkEditorArmy tests.
    txtArmyName->setMaxLength(int(maxNameLength));
    lblUnitType = named(new QLabel(QStringLiteral("Unit Name"), client), "lblUnitType");
    lblNumber = named(new QLabel(QStringLiteral("No."), client), "lblNumber");
    lstUnits = named(new QListWidget(client), "lstUnits");
    lstUnitNum = named(new QListWidget(client), "lstUnitNum");
    btnAddUnit = named(new QPushButton(QStringLiteral("Add"), client), "btnAddUnit");
    btnAdd10 = named(new QPushButton(QStringLiteral("Add10"), client), "btnAdd10");
    btnRemoveUnit = named(new QPushButton(QStringLiteral("Remove Unit"), client), "btnRemoveUnit");
    btnAddType = named(new QPushButton(QStringLiteral("Add &Type"), client), "btnAddType");
    btnRemoveType = named(new QPushButton(QStringLiteral("Remove Type"), client), "btnRemoveType");
    btnEditType = named(new QPushButton(QStringLiteral("&Edit Type"), client), "btnEditType");
    btnPoints = named(new QPushButton(QStringLiteral("Calc &Points"), client), "btnPoints");

    for (QListWidget* list : {lstUnits, lstUnitNum})
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Wide enough for seven digits plus the frame and scroll bar.
    lstUnitNum->setFixedWidth(lstUnitNum->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 24);
    // Only lstUnitNum shows a scroll bar; the coupling below moves lstUnits with it.
    lstUnits->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* lists = new QGridLayout;
    lists->addWidget(lblUnitType, 0, 0);
    lists->addWidget(lblNumber, 0, 1);
    lists->addWidget(lstUnits, 1, 0);
    lists->addWidget(lstUnitNum, 1, 1);
    lists->setHorizontalSpacing(2);

    auto* counts = new QHBoxLayout;
    counts->addWidget(btnAddUnit);
    counts->addWidget(btnAdd10);
    counts->addWidget(btnRemoveUnit);
    auto* typeButtons = new QGridLayout;
    typeButtons->addWidget(btnAddType, 0, 0);
    typeButtons->addWidget(btnRemoveType, 0, 1);
    typeButtons->addWidget(btnEditType, 1, 0);
    typeButtons->addWidget(btnPoints, 1, 1);

    auto* layout = new QVBoxLayout(client);
    layout->addWidget(txtArmyName);
    layout->addLayout(lists, 1);
    layout->addLayout(counts);
    layout->addLayout(typeButtons);
    setCentralWidget(client);

    connect(lstUnits, &QListWidget::itemSelectionChanged, this, &TfrmMain::lstUnitsClick);
    connect(lstUnits, &QListWidget::itemDoubleClicked, this, &TfrmMain::lstUnitsDblClick);
    connect(lstUnitNum, &QListWidget::itemSelectionChanged, this, &TfrmMain::lstUnitNumClick);
    // The two lists show the same rows, so they scroll as one.
    connect(lstUnits->verticalScrollBar(), &QScrollBar::valueChanged, lstUnitNum->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(lstUnitNum->verticalScrollBar(), &QScrollBar::valueChanged, lstUnits->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(btnAddUnit, &QPushButton::clicked, this, &TfrmMain::btnAddUnitClick);
    connect(btnAdd10, &QPushButton::clicked, this, &TfrmMain::btnAdd10Click);
    connect(btnRemoveUnit, &QPushButton::clicked, this, &TfrmMain::btnRemoveUnitClick);
    connect(btnAddType, &QPushButton::clicked, this, &TfrmMain::btnAddTypeClick);
    connect(btnRemoveType, &QPushButton::clicked, this, &TfrmMain::btnRemoveTypeClick);
    connect(btnEditType, &QPushButton::clicked, this, &TfrmMain::btnEditTypeClick);
    connect(btnPoints, &QPushButton::clicked, this, &TfrmMain::btnPointsClick);
}

void TfrmMain::BuildMenu()
{
    mnuMain = named(menuBar(), "mnuMain");
    mnuFile = named(mnuMain->addMenu(QStringLiteral("File")), "mnuFile");
    mnuHelp = named(mnuMain->addMenu(QStringLiteral("&Help")), "mnuHelp");

    auto item = [this](QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut) {
        QAction* action = named(menu->addAction(caption), name);
        action->setShortcut(shortcut);
        return action;
    };
    itmNew = item(mnuFile, "itmNew", QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N));
    itmLoad = item(mnuFile, "itmLoad", QStringLiteral("&Load"), QKeySequence(Qt::CTRL | Qt::Key_L));
    itmSave = item(mnuFile, "itmSave", QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    itmSaveAs = item(mnuFile, "itmSaveAs", QStringLiteral("Save &As"), QKeySequence(Qt::CTRL | Qt::Key_A));
    mnuFile->addSeparator();
    itmExit = item(mnuFile, "itmExit", QStringLiteral("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_X));
    itmAbout = item(mnuHelp, "itmAbout", QStringLiteral("A&bout"), QKeySequence(Qt::Key_F1));

    connect(itmNew, &QAction::triggered, this, &TfrmMain::itmNewClick);
    connect(itmLoad, &QAction::triggered, this, &TfrmMain::itmLoadClick);
    connect(itmSave, &QAction::triggered, this, &TfrmMain::itmSaveClick);
    connect(itmSaveAs, &QAction::triggered, this, &TfrmMain::itmSaveAsClick);
    connect(itmExit, &QAction::triggered, this, &TfrmMain::itmExitClick);
}

int TfrmMain::SelectedRow() const
{
    QListWidgetItem* item = lstUnits->currentItem();
    // A row can be current yet unselected after clearSelection; that counts as no selection (-1).
    return item && item->isSelected() ? lstUnits->currentRow() : -1;
}

QString TfrmMain::ArmyName() const
{
    return txtArmyName->text();
}

QString TfrmMain::CountText(int row) const
{
    return lstUnitNum->item(row)->text();
}

// Rows are written in list order, each count clamped by countOf, so a saved count never exceeds
// int32 range.
ArmyFile TfrmMain::CurrentArmy() const
{
    ArmyFile army;
    army.name = toFileText(txtArmyName->text());
    for (int row = 0; row < TypeCount(); ++row) {
        ArmyUnitType record;
        types[std::size_t(row)]->WriteTo(record);
        record.unitCount = int32_t(countOf(CountText(row)));
        army.types.push_back(std::move(record));
    }
    return army;
}

// Selecting a row in one list selects the same row in the other; setting a
// row that is already current emits nothing, which ends the ping-pong.
static void coupleSelection(QListWidget* from, QListWidget* to)
{
    QListWidgetItem* item = from->currentItem();
    int row = item && item->isSelected() ? from->currentRow() : -1;
    // AppendType and RemoveRow change lstUnits before lstUnitNum, so for a moment the row may not
    // exist in the other list.
    if (row >= to->count())
        return; // the lists are between two edits of a row change
    // -1 clears the partner's current row when the source lost its selection.
    if (row < 0)
        to->setCurrentRow(-1);
    else if (to->currentRow() != row || !to->currentItem()->isSelected())
        to->setCurrentRow(row);
    // setCurrentRow may scroll the partner to show the row, so the offsets are copied back to keep
    // rows side by side.
    to->verticalScrollBar()->setValue(from->verticalScrollBar()->value());
}

void TfrmMain::lstUnitsClick()
{
    coupleSelection(lstUnits, lstUnitNum);
}

void TfrmMain::lstUnitNumClick()
{
    coupleSelection(lstUnitNum, lstUnits);
}

void TfrmMain::lstUnitsDblClick()
{
    btnEditTypeClick();
}

// Clamps to 0..INT32_MAX: count 0 minus 1 stays 0, and 2147483645 plus 10 becomes 2147483647. An
// unchanged count returns early and does not mark the army modified.
void TfrmMain::ChangeCount(long long delta)
{
    int row = SelectedRow();
    if (row < 0)
        return;
    long long count = countOf(CountText(row));
    long long changed = std::clamp<long long>(count + delta, 0, std::numeric_limits<int32_t>::max());
    if (changed == count)
        return;
    lstUnitNum->item(row)->setText(QString::number(changed));
    modified = true;
}

void TfrmMain::btnAddUnitClick()
{
    ChangeCount(1);
}

void TfrmMain::btnAdd10Click()
{
    ChangeCount(10);
}

void TfrmMain::btnRemoveUnitClick()
{
    ChangeCount(-1);
}

// Appends to all three row-aligned stores; an empty rowText is filled later by RefreshTypeNames,
// as Load does.
void TfrmMain::AppendType(std::unique_ptr<TUnitType> type, long long count, const QString& rowText)
{
    types.push_back(std::move(type));
    lstUnits->addItem(rowText);
    lstUnitNum->addItem(QString::number(count));
}

void TfrmMain::btnAddTypeClick()
{
    // A new type starts with 0 units and leaves the selection where it was.
    AppendType(std::make_unique<TUnitType>(QStringLiteral("New Type")), 0, QStringLiteral("New Type"));
    modified = true;
}

void TfrmMain::RemoveRow(int row)
{
    // Open edit dialogs hold a raw pointer to the type, so they close before erase destroys it.
    CloseEditorsOf(types[std::size_t(row)].get());
    types.erase(types.begin() + row);
    // takeItem gives up ownership of the item, so it is deleted here.
    delete lstUnits->takeItem(row);
    delete lstUnitNum->takeItem(row);
    // The row that moved up takes the place; past the end nothing is selected
    // (Qt would otherwise move the selection to the row above).
    int next = row < lstUnits->count() ? row : -1;
    lstUnits->setCurrentRow(next);
    lstUnitNum->setCurrentRow(next);
    if (next < 0) {
        lstUnits->clearSelection();
        lstUnitNum->clearSelection();
    }
}

void TfrmMain::btnRemoveTypeClick()
{
    int row = SelectedRow();
    if (row < 0)
        return;
    RemoveRow(row);
    modified = true;
}

void TfrmMain::btnEditTypeClick()
{
    int row = SelectedRow();
    if (row < 0)
        return;
    // The dialog is modeless and parented to this window, so several may be open at once;
    // CloseEditorsOf and CloseAllEditors find them through findChildren.
    auto* dialog = new TfrmEditType(types[std::size_t(row)].get(), this);
    dialog->show();
}

void TfrmMain::btnPointsClick()
{
    // Null prices the whole army; the window takes its figures once, in Calculate.
    auto* points = new TfrmPoints(this);
    points->SetUnitType(nullptr);
    points->Calculate();
    points->show();
}

void TfrmMain::RefreshTypeNames()
{
    // Expects lstUnits to have one row per type, which AppendType and RemoveRow keep.
    for (int row = 0; row < TypeCount(); ++row)
        lstUnits->item(row)->setText(types[std::size_t(row)]->name);
    modified = true;
}

void TfrmMain::CloseEditorsOf(const TUnitType* type)
{
    for (TfrmEditType* dialog : findChildren<TfrmEditType*>())
        if (dialog->unitType() == type)
            dialog->CloseWithoutStoring();
}

void TfrmMain::CloseAllEditors()
{
    // Used before the army is cleared or the window closes, so no dialog outlives the type it
    // edits.
    for (TfrmEditType* dialog : findChildren<TfrmEditType*>())
        dialog->CloseWithoutStoring();
}

bool TfrmMain::WarningPasses()
{
    // The save path reports success when the save dialog is cancelled, so the command still
    // proceeds; it stops only when the fault warning is cancelled or the write fails.
    return passWarning(modified, [this] { return frmCloseDLG->Ask(); }, [this] { return Save(); });
}

void TfrmMain::itmNewClick()
{
    if (!WarningPasses())
        return;
    // Editors close before rows go, and rows are removed from the front until none remain, each
    // removal shifting the rest up.
    CloseAllEditors();
    while (TypeCount() > 0)
        RemoveRow(0);
    txtArmyName->setText(defaultArmyName);
    fileName.clear();
    modified = false;
}

void TfrmMain::itmLoadClick()
{
    if (!WarningPasses())
        return;
    QStringList chosen = runFileDialog(*dlgOpen);
    if (chosen.isEmpty())
        return;
    const QString path = chosen.first();

    // Everything is read and checked before the army on screen is touched.
    ArmyFile army;
    std::string error;
    if (!readArmyFile(path.toStdString(), army, error)) {
        showProblem(this, QStringLiteral("Load Army"), error);
        return;
    }
    // Messages name only the file part of the path, not its folders.
    error = checkEditorArmy(army, fileNamePart(path.toStdString()));
    if (!error.empty()) {
        showProblem(this, QStringLiteral("Load Army"), error);
        return;
    }

    // From here the army on screen is replaced; every failure has already returned above.
    CloseAllEditors();
    while (TypeCount() > 0)
        RemoveRow(0);
    txtArmyName->setText(fromFileText(army.name));
    for (const ArmyUnitType& record : army.types) {
        auto type = std::make_unique<TUnitType>();
        type->ReadFrom(record);
        // The count is passed unclamped; countOf clamps it when read back.
        AppendType(std::move(type), record.unitCount, QString());
    }
    RefreshTypeNames(); // a freshly loaded army counts as modified, as designed
    // The path is kept only after a complete load, so a failed load leaves the old file name.
    fileName = path;
}

void TfrmMain::itmSaveClick()
{
    Save();
}

void TfrmMain::itmSaveAsClick()
{
    SaveAs();
}

bool TfrmMain::Save()
{
    // An army never saved has no file name, so Save falls back to choosing one.
    if (fileName.isEmpty())
        return SaveAs();
    return SaveToFile(fileName);
}

bool TfrmMain::SaveAs()
{
    QStringList chosen = runFileDialog(*dlgSave);
    if (chosen.isEmpty())
        return true; // nothing written, and nothing failed
    return SaveToFile(chosen.first());
}

bool TfrmMain::SaveToFile(const QString& name)
{
    // The army is built once from the screen and used for both the fault check and the write, so
    // both see the same data.
    const ArmyFile army = CurrentArmy();
    // Saving stays the player's choice, but the battle would end at once on
    // this army, so the player hears why now. Cancel keeps the army on
    // screen to be mended, also when the save came from the warning dialog.
    const std::string fault = fieldingFault(army, fileNamePart(name.toStdString()));
    if (!fault.empty() &&
        !askToGoOn(this, QStringLiteral("Save Army"),
                   QStringLiteral("The battle will not field this army.\n") + QString::fromStdString(fault),
                   QStringLiteral("Save anyway")))
        return false;
    // The battle's own save: its temporary file has a fixed name, so one that
    // a crash or a kill left behind is taken up by the next save.
    std::string error;
    if (!writeArmyFile(name.toStdString(), army, error)) {
        showProblem(this, QStringLiteral("Save Army"), QString::fromStdString(error));
        return false;
    }
    // Only a successful write clears modified and adopts the new name; on failure both stay as
    // they were.
    modified = false;
    fileName = name;
    return true;
}

void TfrmMain::itmExitClick()
{
    close();
}

void TfrmMain::FormCloseQuery(bool& canClose)
{
    // Closing goes through the same unsaved-changes protocol as New and Load.
    canClose = WarningPasses();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        // Ignoring the event keeps the window open and its army untouched.
        event->ignore();
        return;
    }
    CloseAllEditors();
    event->accept();
    // main connects this to quit, since other open windows would otherwise keep the program
    // running.
    emit closed();
}

} // namespace vxm::army
