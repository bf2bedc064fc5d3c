// The army editor's windows driven as a player drives them: building types,
// counting units, the edit dialog's lists, the points windows, saving and
// loading (also damaged files) and the warning before an army is dropped.
// File dialogs, message boxes and the warning dialog answer through hooks.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>

#include <deque>

#include "battle/data/armyFile.h"
#include "tools/armyeditor/CloseDLG.h"
#include "tools/armyeditor/EditType.h"
#include "tools/armyeditor/Main.h"
#include "tools/armyeditor/Points.h"
#include "tools/common/fileDialogs.h"
#include "tools/common/messageBoxes.h"

using namespace vxm;
using namespace vxm::army;

namespace {

// Army file bytes written out by hand, independent of the writer under test.
struct FileBytes {
    // Army-file bytes accumulated by the builder methods, which each return the builder so that
    // calls chain as in str("Red").i32(1).
    QByteArray data;
    // Appends v as four bytes, lowest first; -1 becomes ff ff ff ff and 1 becomes 01 00 00 00.
    FileBytes& i32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.append(char((uint32_t(v) >> (8 * i)) & 0xff));
        return *this;
    }
    // Appends a length that counts the closing NUL, then the text, then the NUL: str("Red") gives
    // 04 00 00 00 'R' 'e' 'd' 00, eight bytes.
    FileBytes& str(const QByteArray& s)
    {
        i32(int32_t(s.size() + 1));
        data.append(s);
        data.append('\0');
        return *this;
    }
    // A unit-type record: its name, then seven fields. As the tests below read them, the fields
    // are hull, turret, shell1, shell2, ammo1, ammo2 and the unit count.
    FileBytes& type(const QByteArray& name, std::array<int32_t, 7> fields)
    {
        str(name);
        for (int32_t f : fields)
            i32(f);
        return *this;
    }
};

// Empty when the file cannot be opened, so comparing a missing file with expected bytes fails
// rather than stopping the test.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // QVERIFY leaves only this helper on failure; the calling test records the failure and goes
    // on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Objects given to deleteLater are deleted only when DeferredDelete events are delivered, and
// these tests run no event loop; sending them here lets a QPointer to such a dialog turn null.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class ArmyEditorTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Texts passed to the message hook, in order.
    QStringList messages;
    // One answer per file dialog, taken from the front; with the queue empty the dialog answers an
    // empty list, as a cancelled dialog would.
    std::deque<QStringList> fileAnswers;
    // The title of every file dialog opened, including the cancelled ones.
    QStringList dialogTitles;
    // Answers to the warning before an army is dropped; with the queue empty the answer is Cancel.
    std::deque<WarningAnswer> warningAnswers;
    int warningsAsked = 0;
    // Answers to the question hook, taken from the front; with the queue empty the answer is
    // false, so the save is declined.
    std::deque<bool> saveAnywayAnswers;
    QStringList questions;

    QString path(const QString& name) const { return dir.filePath(name); }

    // Selects the row and clicks Edit; returns the editor only when exactly one new editor child
    // appeared, taken as the last one found, else null.
    TfrmEditType* openEditor(TfrmMain& main, int row)
    {
        main.lstUnits->setCurrentRow(row);
        int before = main.findChildren<TfrmEditType*>().size();
        main.btnEditTypeClick();
        auto editors = main.findChildren<TfrmEditType*>();
        return editors.size() == before + 1 ? editors.last() : nullptr;
    }

    // The points window opened since `before` was counted, or null when the count did not grow by
    // exactly one.
    TfrmPoints* newestPoints(TfrmMain& main, int before)
    {
        auto windows = main.findChildren<TfrmPoints*>();
        return windows.size() == before + 1 ? windows.last() : nullptr;
    }

    // setCurrentIndex alone does not emit activated, which Qt emits only for user choices;
    // emitting it runs the dialog's handlers as a click would.
    static void choose(QComboBox* combo, int index)
    {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    static QStringList items(QComboBox* combo)
    {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i)
            list << combo->itemText(i);
        return list;
    }

private slots:
    // Runs before each test function: queues and counters start empty, and the hooks are installed
    // again so that each lambda records into this object's fresh state.
    void init()
    {
        messages.clear();
        fileAnswers.clear();
        dialogTitles.clear();
        warningAnswers.clear();
        warningsAsked = 0;
        saveAnywayAnswers.clear();
        questions.clear();
        setQuestionHook([this](const QString&, const QString& text) {
            questions << text;
            // Consumes one queued answer per question asked; the default false answers "do not
            // save anyway".
            bool goOn = !saveAnywayAnswers.empty() && saveAnywayAnswers.front();
            if (!saveAnywayAnswers.empty())
                saveAnywayAnswers.pop_front();
            return goOn;
        });
        setMessageHook([this](const QString&, const QString& text) { messages << text; });
        setFileDialogHook([this](QFileDialog& d) {
            dialogTitles << d.windowTitle();
            if (fileAnswers.empty())
                return QStringList();
            QStringList answer = fileAnswers.front();
            fileAnswers.pop_front();
            return answer;
        });
        TfrmCloseDLG::setAnswerHook([this] {
            ++warningsAsked;
            WarningAnswer a = warningAnswers.empty() ? WarningAnswer::Cancel : warningAnswers.front();
            if (!warningAnswers.empty())
                warningAnswers.pop_front();
            return a;
        });
    }

    // Runs once after all tests, so that no hook keeps a lambda that captures this object.
    void cleanupTestCase()
    {
        setMessageHook({});
        setFileDialogHook({});
        setQuestionHook({});
        TfrmCloseDLG::setAnswerHook({});
    }

    void newTypeIsSavedWithoutPartsAndNewAsksForAName()
    {
        TfrmMain main;
        QCOMPARE(main.windowTitle(), QStringLiteral("Vexmoor Army Editor"));
        QCOMPARE(main.txtArmyName->text(), QStringLiteral("Army_Name"));
        main.txtArmyName->setText(QStringLiteral("Red"));
        // The army name is set before any type exists, and IsModified stays false: name edits are
        // not tracked.
        QVERIFY(!main.IsModified()); // editing the name does not count
        main.btnAddTypeClick();
        QCOMPARE(main.lstUnits->item(0)->text(), QStringLiteral("New Type"));
        QCOMPARE(main.lstUnitNum->item(0)->text(), QStringLiteral("0"));
        QCOMPARE(main.SelectedRow(), -1); // adding does not move the selection
        QVERIFY(main.IsModified());

        // The answer for the Save dialog that itmSaveClick opens, since the new army has no file
        // name yet.
        fileAnswers.push_back({path("red.vxa")});
        main.itmSaveClick();
        QCOMPARE(dialogTitles, QStringList{QStringLiteral("Save Army")});
        FileBytes expected;
        // Name "Red", one type, then the new type's record: no hull, turret or shells (-1), zero
        // rounds and a count of 0.
        expected.str("Red").i32(1).type("New Type", {-1, -1, -1, -1, 0, 0, 0});
        QCOMPARE(readAll(path("red.vxa")), expected.data);
        QVERIFY(!main.IsModified());
        QCOMPARE(main.FileName(), path("red.vxa"));

        // Saved again under its name: no dialog.
        main.itmSaveClick();
        // With a file name known, saving again writes without a dialog, so the title count stays
        // at 1.
        QCOMPARE(dialogTitles.size(), 1);

        main.itmNewClick();
        // The army was just saved, so New drops it without the warning.
        QCOMPARE(warningsAsked, 0);
        QCOMPARE(main.TypeCount(), 0);
        QCOMPARE(main.txtArmyName->text(), QStringLiteral("Army_Name"));
        // No answer is queued, so the Save dialog comes back empty and red.vxa keeps the bytes
        // written above.
        main.itmSaveClick(); // cancelled dialog: nothing written
        QCOMPARE(dialogTitles.size(), 2);
        QCOMPARE(dialogTitles.last(), QStringLiteral("Save Army"));
        QCOMPARE(readAll(path("red.vxa")), expected.data);
    }

    void countsAndTheTwoListsMoveTogether()
    {
        TfrmMain main;
        for (int i = 0; i < 3; ++i)
            main.btnAddTypeClick();
        // Saving clears the modified mark, so each IsModified check below sees only what the count
        // buttons did.
        QVERIFY(main.SaveToFile(path("counts.vxa")));

        // No row is selected yet; both count buttons must change nothing and mark nothing.
        main.btnAddUnitClick(); // nothing selected: nothing happens
        main.btnAdd10Click();
        QCOMPARE(main.CountText(0), QStringLiteral("0"));
        QVERIFY(!main.IsModified());

        main.lstUnits->setCurrentRow(1);
        QCOMPARE(main.lstUnitNum->currentRow(), 1);
        // Removing from a count of 0 leaves 0 and does not mark the army modified.
        main.btnRemoveUnitClick(); // a count of 0 stays 0 and marks nothing
        QCOMPARE(main.CountText(1), QStringLiteral("0"));
        QVERIFY(!main.IsModified());
        main.btnAddUnitClick();
        main.btnAdd10Click();
        // 0 + 1 + 10 - 1 gives the 10 checked next.
        main.btnRemoveUnitClick();
        QCOMPARE(main.CountText(1), QStringLiteral("10"));
        QVERIFY(main.IsModified());

        // Selecting in the count list moves the shared selection too: the two lists stay on one
        // row.
        main.lstUnitNum->setCurrentRow(2);
        QCOMPARE(main.SelectedRow(), 2);
        main.btnAdd10Click();
        QCOMPARE(main.CountText(2), QStringLiteral("10"));

        // Removing a middle row selects the row that moved up into its place.
        main.TypeAt(2)->name = QStringLiteral("third");
        main.RefreshTypeNames();
        main.lstUnits->setCurrentRow(1);
        main.btnRemoveTypeClick();
        QCOMPARE(main.TypeCount(), 2);
        QCOMPARE(main.lstUnitNum->count(), 2);
        QCOMPARE(main.SelectedRow(), 1);
        QCOMPARE(main.lstUnitNum->currentRow(), 1);
        QCOMPARE(main.lstUnits->item(1)->text(), QStringLiteral("third"));
        QCOMPARE(main.CountText(1), QStringLiteral("10"));
        // Removing the last row leaves nothing selected.
        main.btnRemoveTypeClick();
        QCOMPARE(main.TypeCount(), 1);
        QCOMPARE(main.SelectedRow(), -1);
        QVERIFY(main.lstUnitNum->selectedItems().isEmpty());
        // With nothing selected, Remove Type removes nothing.
        main.btnRemoveTypeClick();
        QCOMPARE(main.TypeCount(), 1);
    }

    void editDialogOffersOnlyWhatFits()
    {
        TfrmMain main;
        main.btnAddTypeClick();
        TfrmEditType* edit = openEditor(main, 0);
        QVERIFY(edit);
        QCOMPARE(edit->windowTitle(), QStringLiteral("Edit Unit Type"));
        // Eight hulls offered and none chosen; the turret list stays empty until a hull is chosen.
        QCOMPARE(edit->cmbHull->count(), 8);
        QCOMPARE(edit->cmbHull->currentIndex(), -1);
        QCOMPARE(edit->cmbTurret->count(), 0);
        QCOMPARE(edit->spnAmmo1->value(), 0);

        // Refuel Truck: no turret, so no shells; stored as -1 everywhere.
        choose(edit->cmbHull, 7);
        QCOMPARE(edit->cmbHull->currentText(), QStringLiteral("Refuel Truck"));
        QCOMPARE(edit->cmbTurret->count(), 0);
        QCOMPARE(edit->cmbShell1->count(), 0);
        edit->txtUnitName->setText(QStringLiteral("Tanker"));
        edit->btnOkClick();
        TUnitType* type = main.TypeAt(0);
        QCOMPARE(type->name, QStringLiteral("Tanker"));
        QCOMPARE(type->hull, 7);
        QCOMPARE(type->turret, -1);
        QCOMPARE(type->shell1, -1);
        QCOMPARE(type->shell2, -1);
        QCOMPARE(main.lstUnits->item(0)->text(), QStringLiteral("Tanker"));

        // Medium hull: its four turrets, the first chosen; Sensor Unit fires nothing.
        edit = openEditor(main, 0);
        // Choosing a hull fills the turret list and selects its first item, and that turret's
        // shells are listed with none chosen.
        choose(edit->cmbHull, 1);
        QCOMPARE(items(edit->cmbTurret), (QStringList{"Medium Turret", "Sensor Unit", "50cal. Machinegun turret",
                                                       "Light Turret"}));
        QCOMPARE(edit->cmbTurret->currentIndex(), 0);
        QCOMPARE(items(edit->cmbShell1), (QStringList{"Standard AP Round", "HEAT Round", "SABOT Round"}));
        QCOMPARE(edit->cmbShell1->currentIndex(), -1);
        // Item 1, the Sensor Unit, takes no shells, so both shell lists empty.
        choose(edit->cmbTurret, 1);
        QCOMPARE(edit->cmbShell1->count(), 0);
        QCOMPARE(edit->cmbShell2->count(), 0);

        // Light Turret with both slots on the same shell; reopened, the
        // Light Turret is found as the fourth item of the Medium hull's list.
        choose(edit->cmbTurret, 3);
        edit->cmbShell1->setCurrentIndex(2);
        edit->cmbShell2->setCurrentIndex(2);
        edit->spnAmmo1->setValue(12);
        edit->spnAmmo2->setValue(45);
        // The spin box stops at 30, so 45 is held as 30 and stored as 30.
        QCOMPARE(edit->spnAmmo2->value(), 30);
        edit->btnOkClick();
        // List positions differ from stored numbers: the fourth turret item is stored as turret 4,
        // and shell item 2 is stored as shell 3.
        QCOMPARE(type->turret, 4);
        QCOMPARE(type->shell1, 3);
        QCOMPARE(type->shell2, 3);
        QCOMPARE(type->ammo1, 12);
        QCOMPARE(type->ammo2, 30);

        // Values written straight into the type, outside the dialog's limits, as a loaded file
        // could hold them.
        type->ammo1 = 45; // as a file may hold it
        type->ammo2 = -8;
        type->shell2 = 4; // a machine-gun round the Light Turret does not take
        edit = openEditor(main, 0);
        QCOMPARE(edit->cmbTurret->currentIndex(), 3);
        QCOMPARE(edit->cmbTurret->currentText(), QStringLiteral("Light Turret"));
        QCOMPARE(edit->cmbShell1->currentText(), QStringLiteral("SABOT Round"));
        QCOMPARE(edit->cmbShell2->currentIndex(), -1);
        // Shown within the spin boxes' range: 45 as 30 and -8 as 0; shell2 4 is not on the list,
        // so no item is chosen.
        QCOMPARE(edit->spnAmmo1->value(), 30);
        QCOMPARE(edit->spnAmmo2->value(), 0);
        // Shell numbers and list items: "HEAT Round" is shell 2, shell 2 is item 1 of the list,
        // and shell 0 is on no item (-1).
        QCOMPARE(edit->ShellIndexOfName(QStringLiteral("HEAT Round")), 2);
        QCOMPARE(edit->ShellIndexOfName(QString()), -1);
        QCOMPARE(edit->ShellItemOf(2), 1);
        QCOMPARE(edit->ShellItemOf(0), -1);

        // Cancel stores nothing.
        choose(edit->cmbHull, 5);
        edit->btnCancelClick();
        // Cancel keeps the type as it was, including ammo1 45 that the dialog showed as 30.
        QCOMPARE(type->hull, 1);
        QCOMPARE(type->ammo1, 45);
    }

    void pointsOfATypeAndOfTheArmy()
    {
        TfrmMain main;
        main.txtArmyName->setText(QStringLiteral("Blue Force"));
        // Counted first so that newestPoints can find the window this click opens.
        int before = main.findChildren<TfrmPoints*>().size();
        main.btnPointsClick();
        TfrmPoints* points = newestPoints(main, before);
        QVERIFY(points);
        // The army's points window is titled with the army name, and with no types every box shows
        // 0.
        QCOMPARE(points->windowTitle(), QStringLiteral("Blue Force"));
        for (QLineEdit* box : {points->txtHull, points->txtTurret, points->txtAmmo1, points->txtAmmo2, points->txtTotal})
            QCOMPARE(box->text(), QStringLiteral("0"));

        main.btnAddTypeClick();
        main.btnAddTypeClick();
        TfrmEditType* edit = openEditor(main, 0);
        edit->txtUnitName->setText(QStringLiteral("Medium"));
        choose(edit->cmbHull, 1);
        edit->cmbShell1->setCurrentIndex(0); // Standard AP Round
        edit->cmbShell2->setCurrentIndex(1); // HEAT Round
        edit->spnAmmo1->setValue(20);
        edit->spnAmmo2->setValue(10);
        before = main.findChildren<TfrmPoints*>().size();
        // The edit dialog prices its own unsaved choices; the type in the army keeps hull -1 until
        // Ok.
        edit->btnPointsClick();
        points = newestPoints(main, before);
        QVERIFY(points);
        QCOMPARE(points->windowTitle(), QStringLiteral("Medium"));
        QCOMPARE(points->txtHull->text(), QStringLiteral("600"));
        QCOMPARE(points->txtTurret->text(), QStringLiteral("310"));
        QCOMPARE(points->txtAmmo1->text(), QStringLiteral("240"));
        QCOMPARE(points->txtAmmo2->text(), QStringLiteral("180"));
        // The total is the sum of the four boxes: 600 + 310 + 240 + 180 = 1330.
        QCOMPARE(points->txtTotal->text(), QStringLiteral("1330"));
        QCOMPARE(main.TypeAt(0)->hull, -1); // pricing stores nothing
        edit->btnOkClick();

        edit = openEditor(main, 1);
        choose(edit->cmbHull, 0);  // Hover Tank Hull
        choose(edit->cmbTurret, 1); // 50cal. Machinegun turret
        edit->cmbShell2->setCurrentIndex(0);
        // This turret's first slot has no shell chosen, so its 25 rounds are priced at nothing.
        edit->spnAmmo1->setValue(25); // rounds without a shell add nothing
        edit->spnAmmo2->setValue(30);
        edit->btnOkClick();
        main.lstUnits->setCurrentRow(0);
        // Five units of the first type and, below, two of the second.
        for (int i = 0; i < 5; ++i)
            main.btnAddUnitClick();
        main.lstUnits->setCurrentRow(1);
        main.btnAddUnitClick();
        main.btnAddUnitClick();
        main.btnAddTypeClick(); // a third type with count 0 adds nothing

        before = main.findChildren<TfrmPoints*>().size();
        main.btnPointsClick();
        points = newestPoints(main, before);
        QVERIFY(points);
        QCOMPARE(points->windowTitle(), QStringLiteral("Blue Force"));
        // Each box sums price times count over the types: the first type's 5 × 600 = 3000 of the
        // hull points leaves 1000 for two units of the second; 4000 + 1800 + 1200 + 1260 = 8260.
        QCOMPARE(points->txtHull->text(), QStringLiteral("4000"));
        QCOMPARE(points->txtTurret->text(), QStringLiteral("1800"));
        QCOMPARE(points->txtAmmo1->text(), QStringLiteral("1200"));
        QCOMPARE(points->txtAmmo2->text(), QStringLiteral("1260"));
        QCOMPARE(points->txtTotal->text(), QStringLiteral("8260"));
    }

    void typeListsShowTheLongestNames()
    {
        // Opened on an empty type, the lists hold nothing when first shown;
        // the names chosen afterwards must still show whole.
        TfrmMain main;
        main.btnAddTypeClick();
        TfrmEditType* edit = openEditor(main, 0);
        QVERIFY(edit);
        // Shown and exposed before the lists are filled, so the width settled at first show is the
        // one checked.
        edit->show();
        QVERIFY(QTest::qWaitForWindowExposed(edit));
        choose(edit->cmbHull, 6);   // Artillery Implacement
        choose(edit->cmbTurret, 3); // 50cal. Machinegun turret
        edit->cmbShell1->setCurrentIndex(0);
        QCOMPARE(edit->cmbShell1->currentText(), QStringLiteral("7.62mm Machingun Round"));
        for (QComboBox* combo : {edit->cmbHull, edit->cmbTurret, edit->cmbShell1, edit->cmbShell2}) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            // The part of the combo box where the chosen text is drawn, as the current style lays
            // it out.
            const QRect field =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            // Each of the three longest names must fit every combo box's field; the failure
            // message names the box and its width.
            for (const QString& name : {QStringLiteral("7.62mm Machingun Round"), QStringLiteral("Artillery Implacement"),
                                        QStringLiteral("50cal. Machinegun turret")})
                QVERIFY2(combo->fontMetrics().horizontalAdvance(name) <= field.width(),
                         qPrintable(combo->objectName() + ": " + QString::number(field.width())));
        }
    }

    void savingAnArmyTheBattleRefusesAsksFirst_data()
    {
        QTest::addColumn<int>("hull");
        QTest::addColumn<int>("tens");
        QTest::addColumn<QString>("reason");
        // A type with 10 units and no hull is named by its 1-based number, 2.
        QTest::newRow("a type of units without a hull") << -1 << 1 << "unit type 2 names hull -1";
        // Thirteen tens are 130 units, over the 127 the message names.
        QTest::newRow("more units than slots") << 3 << 13 << "holds 130 units, at most 127 fit";
    }

    void savingAnArmyTheBattleRefusesAsksFirst()
    {
        QFETCH(int, hull);
        QFETCH(int, tens);
        QFETCH(QString, reason);
        TfrmMain main;
        main.show();
        // The first type keeps no hull and a count of 0; it must not appear in the question.
        main.btnAddTypeClick(); // an untouched type of no units is no fault
        main.btnAddTypeClick();
        // The turret follows the hull: none without a hull, else 3.
        main.TypeAt(1)->hull = hull;
        main.TypeAt(1)->turret = hull < 0 ? -1 : 3;
        main.lstUnits->setCurrentRow(1);
        for (int i = 0; i < tens; ++i)
            main.btnAdd10Click();

        // The unit total stands beside the points.
        int before = main.findChildren<TfrmPoints*>().size();
        main.btnPointsClick();
        TfrmPoints* points = newestPoints(main, before);
        QVERIFY(points);
        // The points window shows the unit total, 10 × tens.
        QCOMPARE(points->txtUnits->text(), QString::number(10 * tens));
        QVERIFY(!points->txtUnits->isHidden());

        // Cancel writes nothing and keeps the army to be mended, also when
        // the save came from the warning before closing.
        const QString file = path(QStringLiteral("refused%1.vxa").arg(tens));
        // The question hook has no queued answer, so it declines and nothing is written.
        QVERIFY(!main.SaveToFile(file));
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions[0].contains(reason), qPrintable(questions[0]));
        QVERIFY2(questions[0].contains(QFileInfo(file).fileName()), qPrintable(questions[0]));
        QVERIFY(!QFile::exists(file));
        QVERIFY(main.IsModified());
        fileAnswers.push_back({file});
        warningAnswers.push_back(WarningAnswer::Save);
        // The warning is answered Save and the Save dialog with the file, but the second question
        // is declined too, so the save fails and the window stays open.
        QVERIFY(!main.close());
        QCOMPARE(questions.size(), 2);
        QVERIFY(!QFile::exists(file));

        // Answered yes, the refused army is written anyway and the modified mark clears.
        saveAnywayAnswers.push_back(true);
        QVERIFY(main.SaveToFile(file));
        QVERIFY(QFile::exists(file));
        QVERIFY(!main.IsModified());

        // Mended, it saves without a question.
        main.TypeAt(1)->hull = 3;
        main.TypeAt(1)->turret = 3;
        // The count is read from the count list's text, so 127 set there is what the save checks.
        main.lstUnitNum->item(1)->setText(QStringLiteral("127"));
        QVERIFY(main.SaveToFile(file));
        // Still three: the mended army is saved without a question.
        QCOMPARE(questions.size(), 3);
    }

    void roundsFromAFileArePricedAsTheDialogShowsThem()
    {
        // Fields as the file holds them: ammo1 -5 and ammo2 45, outside the dialog's 0 to 30.
        writeAll(path("rounds.vxa"), FileBytes().str("Odd").i32(1).type("T", {1, 0, 1, 2, -5, 45, 2}).data);
        TfrmMain main;
        fileAnswers.push_back({path("rounds.vxa")});
        main.itmLoadClick();
        QVERIFY(messages.isEmpty());
        // Loading brings the rounds into range: -5 becomes 0 and 45 becomes 30, with no message.
        QCOMPARE(main.TypeAt(0)->ammo1, 0);
        QCOMPARE(main.TypeAt(0)->ammo2, 30);
        int before = main.findChildren<TfrmPoints*>().size();
        main.btnPointsClick();
        TfrmPoints* points = newestPoints(main, before);
        QVERIFY(points);
        QCOMPARE(points->txtAmmo1->text(), QStringLiteral("0"));
        QCOMPARE(points->txtAmmo2->text(), QStringLiteral("1080"));
        // Priced with the loaded 0 and 30: the ammo boxes show 0 and 1080, and hull and turret
        // make up the other 1820 of 2900.
        QCOMPARE(points->txtTotal->text(), QStringLiteral("2900"));
    }

    void loadReadsAnArmyAndRefusesDamagedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        auto good = [] { return FileBytes().str("Damaged").i32(1); };
        QTest::newRow("empty") << QByteArray() << "the army name is missing";
        // A 20-character name followed by two of the seven fields, so the file ends inside the
        // first record.
        QTest::newRow("cut inside a record")
            << good().str(QByteArray(20, 'T')).i32(1).i32(0).data << "unit type 1: the file ends inside the record";
        // A count of a million types followed by no record bytes.
        QTest::newRow("more types than bytes") << FileBytes().str("A").i32(1000000).data << "promises 1000000 unit types";
        // The length field holds 65 because it counts the NUL; the message gives 64 characters.
        QTest::newRow("army name of 64") << FileBytes().str(QByteArray(64, 'x')).i32(0).data
                                         << "the army name is 64 characters long";
        QTest::newRow("type name of 70")
            << FileBytes().str("A").i32(1).type(QByteArray(70, 'y'), {0, -1, -1, -1, 0, 0, 1}).data
            << "unit type 1: the name is 70 characters long";
        QTest::newRow("hull 12") << good().type("T", {12, -1, -1, -1, 0, 0, 1}).data
                                 << "unit type 1 names hull 12, the catalogue has 9 hulls";
        QTest::newRow("shell 6") << good().type("T", {1, 0, 6, -1, 0, 0, 1}).data << "names shell 6";
        // A count of -3 units in the last field.
        QTest::newRow("negative count") << good().type("T", {1, 0, -1, -1, 0, 0, -3}).data << "unit count -3";
    }

    void loadReadsAnArmyAndRefusesDamagedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        FileBytes original;
        original.str("Green").i32(2);
        // Every field set, so that the byte-for-byte copy below checks each one.
        original.type("Hunter", {4, 5, 3, 1, 30, 12, 3});
        original.type("Scout", {0, 2, -1, -1, 0, 0, 0});
        writeAll(path("green.vxa"), original.data);

        TfrmMain main;
        fileAnswers.push_back({path("green.vxa")});
        main.itmLoadClick();
        QCOMPARE(dialogTitles, QStringList{QStringLiteral("Load Army")});
        QVERIFY(messages.isEmpty());
        QCOMPARE(main.txtArmyName->text(), QStringLiteral("Green"));
        QCOMPARE(main.TypeCount(), 2);
        QCOMPARE(main.lstUnits->item(0)->text(), QStringLiteral("Hunter"));
        QCOMPARE(main.CountText(0), QStringLiteral("3"));
        QCOMPARE(main.lstUnits->item(1)->text(), QStringLiteral("Scout"));
        // A loaded army counts as modified, so any later New, Load or close asks first.
        QVERIFY(main.IsModified()); // a loaded army counts as modified, as designed
        QCOMPARE(main.FileName(), path("green.vxa"));
        const ArmyFile shown = main.CurrentArmy();

        // Saved under another name it is the same file byte for byte.
        QVERIFY(main.SaveToFile(path("copy.vxa")));
        // The save of the loaded army reproduces the file exactly, and the file name becomes
        // copy.vxa.
        QCOMPARE(readAll(path("copy.vxa")), original.data);
        // The added type marks the army modified, so the load below asks first and the queued Ok
        // lets it go on.
        main.btnAddTypeClick(); // modified again; Ok drops the change

        writeAll(path("bad.vxa"), bytes);
        warningAnswers.push_back(WarningAnswer::Ok);
        fileAnswers.push_back({path("bad.vxa")});
        main.itmLoadClick();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QStringLiteral("bad.vxa")), qPrintable(messages[0]));
        QVERIFY2(messages[0].contains(reason), qPrintable(messages[0]));
        // The failed load changed nothing: three types, the name Green, the file name copy.vxa and
        // the modified mark all remain.
        QCOMPARE(main.TypeCount(), 3);
        QCOMPARE(main.txtArmyName->text(), QStringLiteral("Green"));
        QCOMPARE(main.FileName(), path("copy.vxa"));
        QVERIFY(main.IsModified());
        ArmyFile after = main.CurrentArmy();
        // Dropping the added type must give back exactly the army shown after the first load.
        after.types.pop_back();
        QVERIFY(after == shown);
    }

    void missingFileAndUnwritableFileAreReported()
    {
        TfrmMain main;
        main.btnAddTypeClick();
        // The folder does not exist, so the load fails; the queued Ok answers the warning the
        // added type causes.
        fileAnswers.push_back({path("nowhere/none.vxa")});
        warningAnswers.push_back(WarningAnswer::Ok);
        main.itmLoadClick();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QStringLiteral("none.vxa")), qPrintable(messages[0]));
        QCOMPARE(main.TypeCount(), 1);

        // Saving into the missing folder fails with a message naming the full path, and the file
        // name stays empty.
        QVERIFY(!main.SaveToFile(path("nowhere/new.vxa")));
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages[1].contains(path("nowhere/new.vxa")), qPrintable(messages[1]));
        QVERIFY(main.IsModified());
        QVERIFY(main.FileName().isEmpty());
    }

    void warningBeforeClosing_data()
    {
        // Whether the army was loaded from a file, so Save needs no dialog.
        QTest::addColumn<bool>("hasFileName");
        QTest::addColumn<int>("answer");
        // The file name the Save dialog answers; empty queues no answer, so that dialog is
        // cancelled.
        QTest::addColumn<QString>("saveDialogAnswer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("written");
        // Messages expected: 1 only when the save fails.
        QTest::addColumn<int>("messageCount");
        QTest::newRow("Cancel keeps the window") << true << int(WarningAnswer::Cancel) << "" << false << false << 0;
        QTest::newRow("Ok closes without saving") << true << int(WarningAnswer::Ok) << "" << true << false << 0;
        QTest::newRow("Save writes, then closes") << true << int(WarningAnswer::Save) << "" << true << true << 0;
        // A cancelled Save dialog still lets the window close, writing nothing.
        QTest::newRow("Save, dialog cancelled, still closes")
            << false << int(WarningAnswer::Save) << "" << true << false << 0;
        QTest::newRow("Save as a new file, then closes")
            << false << int(WarningAnswer::Save) << "saved.vxa" << true << true << 0;
        // The folder does not exist, so the save fails, a message is shown and the window stays.
        QTest::newRow("Save that fails keeps the window")
            << false << int(WarningAnswer::Save) << "nowhere/saved.vxa" << false << false << 1;
    }

    void warningBeforeClosing()
    {
        QFETCH(bool, hasFileName);
        QFETCH(int, answer);
        QFETCH(QString, saveDialogAnswer);
        QFETCH(bool, closes);
        QFETCH(bool, written);
        QFETCH(int, messageCount);

        QTemporaryDir scratch;
        const QString loaded = scratch.filePath(QStringLiteral("loaded.vxa"));
        FileBytes army;
        army.str("Closing").i32(1).type("T", {1, 0, 1, 2, 20, 10, 5});
        writeAll(loaded, army.data);

        TfrmMain main;
        main.show();
        // Either way the army is modified: loading marks it, and so does adding a type.
        if (hasFileName) {
            fileAnswers.push_back({loaded});
            main.itmLoadClick(); // loading alone marks the army modified
        } else {
            main.btnAddTypeClick();
        }
        QVERIFY(main.IsModified());
        const QString target =
            hasFileName ? loaded : scratch.filePath(saveDialogAnswer.isEmpty() ? QStringLiteral("never.vxa") : saveDialogAnswer);
        if (!saveDialogAnswer.isEmpty())
            fileAnswers.push_back({target});
        warningAnswers.push_back(WarningAnswer(answer));
        bool closedSignal = false;
        // The closed signal must fire exactly when close() reports the window closed.
        connect(&main, &TfrmMain::closed, this, [&] { closedSignal = true; });

        const bool closed = main.close();
        QCOMPARE(warningsAsked, 1);
        QCOMPARE(closed, closes);
        QCOMPARE(closedSignal, closes);
        QCOMPARE(messages.size(), messageCount);
        if (hasFileName)
            QCOMPARE(readAll(target), army.data); // the file on disk is whole either way
        else
            QCOMPARE(QFile::exists(target), written);
        // Only a save that wrote clears the modified mark.
        QCOMPARE(main.IsModified(), !written);
    }

    void editDialogsOfDroppedTypesCloseWithoutStoring()
    {
        FileBytes other;
        other.str("Other").i32(1).type("X", {0, -1, -1, -1, 0, 0, 1});
        writeAll(path("other.vxa"), other.data);

        TfrmMain main;
        for (int i = 0; i < 3; ++i)
            main.btnAddTypeClick();
        // Dialogs on rows 1 and 2; removing row 1 must close its dialog and leave the other on its
        // own type.
        QPointer<TfrmEditType> removed = openEditor(main, 1);
        QPointer<TfrmEditType> kept = openEditor(main, 2);
        TUnitType* keptType = main.TypeAt(2);
        main.lstUnits->setCurrentRow(1);
        main.btnRemoveTypeClick();
        flushDeletes();
        QVERIFY(removed.isNull());
        QVERIFY(!kept.isNull());
        // The kept dialog still edits the same type object, which has moved from row 2 to row 1.
        QCOMPARE(kept->unitType(), keptType);

        QPointer<TfrmEditType> beforeNew = openEditor(main, 0);
        // The warning before New is answered Ok; New drops every type, so every open dialog
        // closes.
        warningAnswers.push_back(WarningAnswer::Ok);
        main.itmNewClick();
        flushDeletes();
        QVERIFY(beforeNew.isNull());
        QVERIFY(kept.isNull());

        main.btnAddTypeClick();
        QPointer<TfrmEditType> beforeLoad = openEditor(main, 0);
        // A load that succeeds also drops every type and closes their dialogs, and the list then
        // shows the loaded type X.
        warningAnswers.push_back(WarningAnswer::Ok);
        fileAnswers.push_back({path("other.vxa")});
        main.itmLoadClick();
        flushDeletes();
        QVERIFY(beforeLoad.isNull());
        QCOMPARE(main.lstUnits->item(0)->text(), QStringLiteral("X"));

        // A failed load drops nothing, so its dialogs stay open.
        QPointer<TfrmEditType> survives = openEditor(main, 0);
        warningAnswers.push_back(WarningAnswer::Ok);
        fileAnswers.push_back({path("missing.vxa")});
        main.itmLoadClick();
        flushDeletes();
        QVERIFY(!survives.isNull());
    }
};

// Creates the application and runs every private slot as a test, with init before each; the moc
// include supplies the meta-object code for this Q_OBJECT class declared in the .cpp.
QTEST_MAIN(ArmyEditorTest)
#include "armyEditorTest.moc"
