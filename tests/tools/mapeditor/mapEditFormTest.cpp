/*
 * Drives the map editor window through QtTest, with file dialogs and message boxes replaced by
 * hooks that return queued paths and collect message text. Each test builds a fresh form and acts
 * on it through its menu actions, combo boxes, scroll bars and image mouse handlers. It then
 * checks the cell store, the drawn image and the files on disk. Screen cells are 16 pixels square,
 * and the two scroll bar values are added to them to give map cells. Saved files are compared with
 * bytes built by the same writer the map format uses, or read back with readMapFile.
 */
#include <set>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "battle/data/binaryIo.h"
#include "tools/common/fileDialogs.h"
#include "tools/common/messageBoxes.h"
#include "tools/mapeditor/Main.h"
#include "tools/mapeditor/Size.h"

using namespace vxm;

namespace {
// Pixel in the middle of a screen cell.
QPoint cellPixel(int i, int j) { return QPoint(i * 16 + 8, j * 16 + 8); }

// Builds map file bytes: width and height as two int32 values, then `cells` copies of `code`. A
// count below width times height makes a damaged file. For example, 64 x 64 with 4096 cells gives
// 8 + 4096 * 4 = 16,392 bytes.
QByteArray mapBytes(int32_t width, int32_t height, std::size_t cells, int32_t code = Grass)
{
    ByteWriter w;
    w.int32(width);
    w.int32(height);
    for (std::size_t i = 0; i < cells; ++i)
        w.int32(code);
    return QByteArray(reinterpret_cast<const char*>(w.data().data()), qsizetype(w.data().size()));
}

// QVERIFY inside a void helper records the failure and returns from this helper only. The calling
// test carries on and then fails on its own checks.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

// The hooks set in init point into this object's three lists, so each test slot starts from empty
// lists.
class MapEditFormTest : public QObject {
    Q_OBJECT

private:
    // Paths that every file dialog returns while the hook is set.
    QStringList answers;
    // Window title of each file dialog opened, in order, which tells which dialog appeared and how
    // many times.
    QStringList dialogTitles;
    // Text of each message box, used to check that a failure was reported once and named its file.
    QStringList problems;

    // Answers the size dialog once it is shown modally.
    void answerSizeDialog(TfrmMain& form, int x, int y, bool ok)
    {
        // A zero-delay single shot runs only when the event loop turns, which happens inside the
        // modal size dialog opened by the next New. It must therefore be queued before that call.
        // With the form as its context, the shot is dropped if the form is gone first.
        QTimer::singleShot(0, &form, [&form, x, y, ok] {
            form.frmSize->scbX->setValue(x);
            form.frmSize->scbY->setValue(y);
            QTest::mouseClick(ok ? form.frmSize->btnOk : form.frmSize->btnCancel, Qt::LeftButton);
        });
    }

private slots:
    // QtTest calls this before every test slot, so answers, titles and messages never carry over
    // from one test to the next.
    void init()
    {
        answers.clear();
        dialogTitles.clear();
        problems.clear();
        setFileDialogHook([this](QFileDialog& d) {
            dialogTitles << d.windowTitle();
            return answers;
        });
        setMessageHook([this](const QString&, const QString& text) { problems << text; });
    }
    void cleanup()
    {
        // Empty hooks are installed after each test so that the lambdas, which capture this
        // object, are not called later.
        setFileDialogHook({});
        setMessageHook({});
    }

    void startsAsDesigned()
    {
        TfrmMain form;
        QCOMPARE(form.windowTitle(), QString("Vexmoor Map Editor"));
        QCOMPARE(form.cmbTool->currentText(), QString("Pen"));
        QCOMPARE(form.cmbType->currentText(), QString("Grass"));
        QCOMPARE(form.cmbTool->count(), 4);
        QCOMPARE(form.cmbType->itemText(4), QString("Wall"));
        QCOMPARE(form.mapWidth(), 64);
        // A 32-cell view on a 64-cell map leaves 64 - 32 = 32 as the furthest scroll offset.
        QCOMPARE(form.scbHorz->maximum(), 32);
        QCOMPARE(form.scbVert->maximum(), 32);
        // The thumb covers the view's share of the map; the trough and the
        // page keys still move 8 cells, never past either end.
        for (QScrollBar* bar : {form.scbHorz, form.scbVert}) {
            // Traced from 0: page add gives 8 and then 16, page sub gives 8, single add gives 9,
            // and further page adds give 17 and 25. The last two page adds both give 32, because
            // the value stops at the maximum.
            QCOMPARE(bar->pageStep(), 32);
            const std::pair<QAbstractSlider::SliderAction, int> moves[] = {
                {QAbstractSlider::SliderPageStepAdd, 8},  {QAbstractSlider::SliderPageStepAdd, 16},
                {QAbstractSlider::SliderPageStepSub, 8},  {QAbstractSlider::SliderSingleStepAdd, 9},
                {QAbstractSlider::SliderPageStepAdd, 17}, {QAbstractSlider::SliderPageStepAdd, 25},
                {QAbstractSlider::SliderPageStepAdd, 32}, {QAbstractSlider::SliderPageStepAdd, 32},
            };
            for (auto [action, expected] : moves) {
                bar->triggerAction(action);
                QCOMPARE(bar->value(), expected);
            }
            bar->setValue(3);
            // From 3, a page sub stops at 0 rather than going on to -5.
            bar->triggerAction(QAbstractSlider::SliderPageStepSub);
            QCOMPARE(bar->value(), 0);
            // Puts the bar back at 0 so the form is left at its starting view.
            bar->setValue(0);
        }
        QVERIFY(form.fileName.isEmpty());
        QVERIFY(form.shpBox->isHidden());
        // 32 screen cells of 16 pixels give 512 pixels each way, and the far corner pixel shows
        // the Grass colour of an untouched map.
        QCOMPARE(form.imgMap->image().size(), QSize(512, 512));
        QCOMPARE(QColor(form.imgMap->image().pixel(511, 511)), QColor(0, 128, 0));
        struct Item { QAction* action; const char* name; const char* text; QKeySequence key; };
        const Item items[] = {
            {form.itmNew, "itmNew", "&New", QKeySequence("Ctrl+N")},
            {form.itmLoad, "itmLoad", "Load", QKeySequence("Ctrl+L")},
            {form.itmSave, "itmSave", "&Save", QKeySequence("Ctrl+S")},
            {form.itmSaveAs, "itmSaveAs", "Save &As", QKeySequence("Ctrl+A")},
            {form.Exit1, "Exit1", "E&xit", QKeySequence("Ctrl+X")},
        };
        for (const Item& i : items) {
            QCOMPARE(i.action->objectName(), QString(i.name));
            QCOMPARE(i.action->text(), QString(i.text));
            QCOMPARE(i.action->shortcut(), i.key);
        }
        QCOMPARE(form.mnuFile->title(), QString("&File"));
        QCOMPARE(form.dlgLoad->windowTitle(), QString("Load Map"));
        QCOMPARE(form.dlgSave->windowTitle(), QString("Save Map"));
        QCOMPARE(form.dlgSave->nameFilters(), (QStringList{"VXM Maps (*.vxt)", "All Files (*)"}));
        QCOMPARE(form.dlgSave->defaultSuffix(), QString("vxt"));
        QCOMPARE(form.frmSize->windowTitle(), QString("Map Size"));
        QCOMPARE(form.frmSize->lblX->text(), QString("64"));
    }

    void mouseDrawsWithEachToolThroughTheImageEvents()
    {
        TfrmMain form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // With the view scrolled 10 across and 4 down, screen cell (1,1) is map cell (11,5) and
        // screen cell (2,1) is map cell (12,5).
        form.scbHorz->setValue(10);
        form.scbVert->setValue(4);

        // Pen: a press and a drag paint the cells under the pointer.
        form.cmbType->setCurrentIndex(Road);
        // The combo is set by cell code, so the type combo's order follows the codes. The drag
        // step calls the move handler directly with pixel coordinates.
        QTest::mouseMove(form.imgMap, cellPixel(1, 1));
        QTest::mousePress(form.imgMap, Qt::LeftButton, {}, cellPixel(1, 1));
        form.imgMapMouseMove({}, cellPixel(2, 1).x(), cellPixel(2, 1).y());
        QTest::mouseRelease(form.imgMap, Qt::LeftButton, {}, cellPixel(2, 1));
        QCOMPARE(form.cells.cell(11, 5), int32_t(Road));
        QCOMPARE(form.cells.cell(12, 5), int32_t(Road));
        QCOMPARE(QColor(form.imgMap->image().pixel(cellPixel(2, 1))), QColor(128, 128, 128));
        // The release must clear the drag state, or later moves would keep painting.
        QVERIFY(!form.dragging);

        // Rect from screen cell (9, 3) to (2, 6): map cells 12..19 x 7..10.
        form.cmbTool->setCurrentIndex(1);
        form.cmbType->setCurrentIndex(Wall);
        // Tool index 1 draws an outline, and the press shows the box over the single pressed cell,
        // 16 x 16 pixels.
        form.imgMapMouseDown(Qt::LeftButton, {}, cellPixel(9, 3).x(), cellPixel(9, 3).y());
        QVERIFY(form.shpBox->isVisible());
        QCOMPARE(form.shpBox->geometry(), QRect(9 * 16, 3 * 16, 16, 16));
        form.imgMapMouseMove({}, cellPixel(2, 6).x(), cellPixel(2, 6).y());
        // Dragging up and left to (2,6) makes the box span screen columns 2..9 and rows 3..6. That
        // is x 32, y 48, 8 x 16 = 128 pixels wide and 4 x 16 = 64 pixels high.
        QCOMPARE(form.shpBox->geometry(), QRect(2 * 16, 3 * 16, 8 * 16, 4 * 16));
        form.imgMapMouseUp(Qt::LeftButton, {}, cellPixel(2, 6).x(), cellPixel(2, 6).y());
        QVERIFY(form.shpBox->isHidden());
        int walls = 0;
        for (int32_t code : form.cells.toMap().cells)
            walls += code == Wall;
        // The outline of cells 12..19 by 7..10 holds 2 x 8 + 2 x 2 = 20 cells, and the inside cell
        // (15,8) stays Grass.
        QCOMPARE(walls, 20);
        QCOMPARE(form.cells.cell(12, 7), int32_t(Wall));
        QCOMPARE(form.cells.cell(19, 10), int32_t(Wall));
        QCOMPARE(form.cells.cell(15, 8), int32_t(Grass));

        // Flood fill inside the rectangle turns its 12 inner cells.
        form.cmbTool->setCurrentIndex(3);
        // Tool index 3 fills. Screen (5,5) is map (15,9), inside the outline, whose interior is x
        // 13..18 by y 8..9, which is 6 x 2 = 12 cells; the wall ring stops the spread.
        form.cmbType->setCurrentIndex(Water);
        form.imgMapMouseMove({}, cellPixel(5, 5).x(), cellPixel(5, 5).y());
        form.imgMapMouseDown(Qt::LeftButton, {}, cellPixel(5, 5).x(), cellPixel(5, 5).y());
        form.imgMapMouseUp(Qt::LeftButton, {}, cellPixel(5, 5).x(), cellPixel(5, 5).y());
        int water = 0;
        for (int32_t code : form.cells.toMap().cells)
            water += code == Water;
        QCOMPARE(water, 12);
        // The drawn image follows the store, so the pixel of screen cell (5,5) now has the Water
        // colour.
        QCOMPARE(QColor(form.imgMap->image().pixel(cellPixel(5, 5))), QColor(0, 0, 255));
    }

    void aDragLeavingTheImageWritesOnlyCellsInsideTheMap()
    {
        TfrmMain form;
        form.cmbType->setCurrentIndex(Wall);
        // Pen dragged out to the left, top, and past the right of the image.
        const QPoint path[] = {{8, 8}, {-20, 8}, {8, -40}, {-400, -400}, {700, 8}, {8, 900}};
        // With no scroll, the default Pen tool paints map cell (0,0) on the press at pixel (8,8).
        form.imgMapMouseDown(Qt::LeftButton, {}, 8, 8);
        // Points with a negative x or y are off the map and write nothing. Pixel (700,8) is column
        // 700 / 16 = 43, beyond the 32-cell image but inside the 64-cell map, and (8,900) is row
        // 56 in the same way.
        for (QPoint p : path)
            form.imgMapMouseMove({}, p.x(), p.y());
        form.imgMapMouseUp(Qt::LeftButton, {}, 8, 900);
        // (0,0) by the press, (43,0) past the right edge is still on the map,
        // (0,56) below the image too; nothing else.
        std::set<std::pair<int, int>> seen;
        MapData m = form.cells.toMap();
        for (int x = 0; x < 64; ++x)
            for (int y = 0; y < 64; ++y)
                if (m.at(x, y) == Wall)
                    seen.insert({x, y});
        QCOMPARE(seen, (std::set<std::pair<int, int>>{{0, 0}, {43, 0}, {0, 56}}));

        // Rectangles dragged off the map write only its inside part.
        form.cmbTool->setCurrentIndex(2);
        // Tool index 2 is used with the view scrolled to its right end at 32, so screen (30,0) is
        // map cell (62,0).
        form.cmbType->setCurrentIndex(Road);
        form.scbHorz->setValue(32);
        form.imgMapMouseDown(Qt::LeftButton, {}, cellPixel(30, 0).x(), cellPixel(30, 0).y());
        // The release point lies right of and above the map, so only (62,0) and (63,0) of the
        // dragged rectangle fall inside it.
        form.imgMapMouseMove({}, 900, -100);
        form.imgMapMouseUp(Qt::LeftButton, {}, 900, -100);
        int roads = 0;
        for (int32_t code : form.cells.toMap().cells)
            roads += code == Road;
        QCOMPARE(roads, 2); // (62, 0) and (63, 0)
        // Row 0 of the store beyond x 63 must stay Grass, which shows the rectangle is clipped to
        // the map width and not to the 256-wide store.
        for (int x = 64; x < 256; ++x)
            QCOMPARE(form.cells.cell(x, 0), int32_t(Grass));

        // A flood fill released outside the map changes nothing.
        form.cmbTool->setCurrentIndex(3);
        MapData before = form.cells.toMap();
        // Pixel 600 is screen cell 37, which is map column 37 + 32 = 69, past the 64-wide map.
        form.imgMapMouseDown(Qt::LeftButton, {}, 600, 600);
        form.imgMapMouseUp(Qt::LeftButton, {}, 600, 600);
        QCOMPARE(form.cells.toMap().cells, before.cells);
    }

    void newAsksForTheSizeAndCancelChangesNothing()
    {
        QTemporaryDir dir;
        TfrmMain form;
        // State is set before New so that a Cancel can be seen to keep the cells, the size and the
        // file name.
        form.cells.setCell(3, 3, Wall);
        form.fileName = dir.filePath("kept.vxt");
        answerSizeDialog(form, 200, 90, false);
        form.itmNewClick();
        QCOMPARE(form.mapWidth(), 64);
        QCOMPARE(form.cells.cell(3, 3), int32_t(Wall));
        QCOMPARE(form.fileName, dir.filePath("kept.vxt"));

        // OK with 200 x 90 gives the new size and scroll maxima of 200 - 32 and 90 - 32. It also
        // gives a Grass store where (3,3) was Wall, and no file name.
        answerSizeDialog(form, 200, 90, true);
        form.itmNewClick();
        QCOMPARE(form.mapWidth(), 200);
        QCOMPARE(form.mapHeight(), 90);
        QCOMPARE(form.scbHorz->maximum(), 200 - 32);
        QCOMPARE(form.scbVert->maximum(), 90 - 32);
        QCOMPARE(form.cells.cell(3, 3), int32_t(Grass));
        QVERIFY(form.fileName.isEmpty());
        QCOMPARE(form.frmSize->lblX->text(), QString("200")); // kept for the next use

        // Back to 64 x 64: Save asks for a name and writes 16,392 bytes of Grass.
        answerSizeDialog(form, 64, 64, true);
        // Triggering the action goes through the menu item's connection rather than calling the
        // slot.
        form.itmNew->trigger();
        answers = {dir.filePath("new.vxt")};
        // With no file name held, Save opens the Save Map dialog and keeps the path it returns.
        form.itmSaveClick();
        QCOMPARE(dialogTitles, QStringList{"Save Map"});
        QCOMPARE(form.fileName, dir.filePath("new.vxt"));
        QFile f(dir.filePath("new.vxt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Only the 64 x 64 map is written, even though the store held a 200 x 90 map just before.
        QCOMPARE(f.readAll(), mapBytes(64, 64, 64 * 64));

        // A second Save writes to the same file without asking.
        form.cells.setCell(0, 1, Road);
        // A file name is now held, so Save writes without a dialog and the title count stays at
        // one.
        form.itmSave->trigger();
        QCOMPARE(dialogTitles.size(), 1);
        MapData read;
        std::string error;
        QVERIFY(readMapFile(dir.filePath("new.vxt").toStdString(), ShortMap::Refuse, read, error));
        QCOMPARE(read.at(0, 1), int32_t(Road));
    }

    void loadTakesAGoodMapAndRefusesADamagedOne()
    {
        QTemporaryDir dir;
        QByteArray good = mapBytes(100, 80, 100 * 80, Water);
        writeFile(dir.filePath("good.vxt"), good);
        TfrmMain form;
        answers = {dir.filePath("good.vxt")};
        form.itmLoad->trigger(); // through the menu item's connection
        // QVERIFY2 prints any collected messages if the good file was refused.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        QCOMPARE(dialogTitles, QStringList{"Load Map"});
        QCOMPARE(form.mapWidth(), 100);
        QCOMPARE(form.mapHeight(), 80);
        // The scroll maxima are 100 - 32 = 68 and 80 - 32 = 48.
        QCOMPARE(form.scbHorz->maximum(), 68);
        QCOMPARE(form.scbVert->maximum(), 48);
        QCOMPARE(form.fileName, dir.filePath("good.vxt"));
        QCOMPARE(QColor(form.imgMap->image().pixel(0, 0)), QColor(0, 0, 255));

        // Each damaged file must give exactly one message naming the file and its reason, and must
        // leave the good map, its size and its file name in place. tiny.vxt holds three bytes,
        // fewer than the 8-byte header, and missing.vxt is never written.
        struct Case { const char* file; QByteArray bytes; const char* reason; };
        const Case cases[] = {
            {"wide.vxt", mapBytes(300, 64, 0), "size 300 x 64 is outside 1..256"},
            {"zero.vxt", mapBytes(0, 64, 0), "size 0 x 64 is outside 1..256"},
            {"negative.vxt", mapBytes(64, -1, 0), "outside 1..256"},
            {"short.vxt", mapBytes(64, 64, 64 * 64 - 1), "holds 4095 of its 4096 cells"},
            {"tiny.vxt", QByteArray("\x40\0\0", 3), "too short"},
            {"missing.vxt", QByteArray(), "No such file"},
        };
        for (const Case& c : cases) {
            if (QString(c.file) != "missing.vxt")
                writeFile(dir.filePath(c.file), c.bytes);
            problems.clear();
            answers = {dir.filePath(c.file)};
            form.itmLoadClick();
            QCOMPARE(problems.size(), 1);
            QVERIFY2(problems[0].contains(c.file) && problems[0].contains(c.reason), qPrintable(problems[0]));
            QCOMPARE(form.mapWidth(), 100);
            QCOMPARE(form.fileName, dir.filePath("good.vxt"));
            QCOMPARE(form.cells.toMap().cells, std::vector<int32_t>(100 * 80, Water));
        }
    }

    void aFailedWriteIsReportedAndLeavesTheOldFileWhole()
    {
        QTemporaryDir dir;
        TfrmMain form;
        // A path through directories that do not exist cannot be written, so Save As reports one
        // message naming it.
        answers = {dir.filePath("no/such/dir/x.vxt")};
        form.itmSaveAsClick();
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems[0].contains("no/such/dir/x.vxt"), qPrintable(problems[0]));

        // A file that cannot be replaced (its directory is read-only) keeps its bytes.
        QByteArray old = mapBytes(64, 64, 64 * 64, Road);
        // Only the directory loses write permission and the file inside keeps it. The old bytes
        // therefore survive only if the save does not rewrite the existing file in place.
        QDir(dir.path()).mkdir("locked");
        writeFile(dir.filePath("locked/map.vxt"), old);
        QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
        // If this process can still create a file in the read-only directory, the check would
        // prove nothing, so the test is skipped.
        if (QFile(dir.filePath("locked/probe")).open(QIODevice::WriteOnly))
            QSKIP("running with rights that ignore directory permissions");
        problems.clear();
        answers = {dir.filePath("locked/map.vxt")};
        form.itmSaveAsClick();
        QCOMPARE(problems.size(), 1);
        QFile f(dir.filePath("locked/map.vxt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
        // Write permission is given back so that QTemporaryDir can remove the directory.
        QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

// QTEST_MAIN supplies main and the application object. The moc include is needed because a
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(MapEditFormTest)
#include "mapEditFormTest.moc"
