/*
 * Checks the random map generator window: its starting controls and how the size bars update
 * labels and status panels. It also checks that Generate draws the same cells a MapGenerator with
 * the same seed produces, and the status text shown when steps are dropped. Save is tested through
 * the file dialog and message hooks. The form's constructor takes the seed, so every run repeats
 * the same maps.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "tools/common/fileDialogs.h"
#include "tools/common/messageBoxes.h"
#include "tools/mapgen/Main.h"

using namespace vxm;

class MapGenFormTest : public QObject {
    Q_OBJECT

private:
    QStringList answers;  // what the next file dialog returns
    // Window titles of the file dialogs opened, in order.
    QStringList dialogTitles;
    QStringList problems; // message box texts

private slots:
    void init()
    {
        answers.clear();
        dialogTitles.clear();
        problems.clear();
        // Instead of showing the dialog, the hook records its title and returns the queued paths.
        setFileDialogHook([this](QFileDialog& d) {
            dialogTitles << d.windowTitle();
            return answers;
        });
        setMessageHook([this](const QString&, const QString& text) { problems << text; });
    }
    void cleanup()
    {
        setFileDialogHook({});
        setMessageHook({});
    }

    void startsWithTheDesignedControls()
    {
        TForm1 form(1);
        QCOMPARE(form.windowTitle(), QString("Vexmoor Random Map Generator"));
        QCOMPARE(form.objectName(), QString("Form1"));
        // Each row gives a bar's range, start value and page step, and the label that must show
        // that start value.
        struct Bar { QScrollBar* bar; const char* name; int low, high, value, large; QLabel* label; };
        const Bar bars[] = {
            {form.scbSize2, "scbSize2", 64, 256, 64, 8, form.lblSize2},
            {form.scbSize, "scbSize", 64, 256, 64, 8, form.lblSize},
            {form.scbRoad, "scbRoad", 0, 100, 30, 10, form.lblRoad},
            {form.scbRivers, "scbRivers", 0, 10, 2, 1, form.lblRivers},
            {form.scbWidth, "scbWidth", 2, 20, 5, 1, form.lblWidth},
            {form.scbWalls, "scbWalls", 0, 100, 20, 10, form.lblWalls},
        };
        for (const Bar& b : bars) {
            QCOMPARE(b.bar->objectName(), QString(b.name));
            QCOMPARE(b.bar->minimum(), b.low);
            QCOMPARE(b.bar->maximum(), b.high);
            QCOMPARE(b.bar->value(), b.value);
            QCOMPARE(b.bar->pageStep(), b.large);
            QCOMPARE(b.label->text(), QString::number(b.value));
        }
        QCOMPARE(form.lblSize2Label->text(), QString("Height"));
        QCOMPARE(form.lblSizeLabel->text(), QString("Width"));
        QCOMPARE(form.lblRoadLabel->text(), QString("Road"));
        QCOMPARE(form.lblRiverLabel->text(), QString("Rivers"));
        QCOMPARE(form.lblWidthLabel->text(), QString("Width"));
        QCOMPARE(form.lblWallAmount->text(), QString("Walls"));
        QCOMPARE(form.btnSave->text(), QString("&Save"));
        QCOMPARE(form.btnGenerate->text(), QString("&Generate"));
        QCOMPARE(form.sbrInfoPanels[0]->text(), QString("W=64"));
        QCOMPARE(form.sbrInfoPanels[1]->text(), QString("H=64"));
        QCOMPARE(form.imgMap->image().size(), QSize(512, 512));
        QCOMPARE(form.dlgSave->windowTitle(), QString("Save Map"));
        QCOMPARE(form.dlgSave->nameFilters(), QStringList{"Vexmoor Map(*.vxt)"});
        QCOMPARE(form.size(), QSize(757, 568));
    }

    void sizeBarsChangeTheSizeButNotTheCells()
    {
        TForm1 form(1);
        form.btnGenerate->click();
        QImage drawn = form.imgMap->image();
        // The 64 x 64 cells from Generate are kept to compare after the resize.
        MapData before = form.generator().map();
        form.scbSize->setValue(128);
        form.scbSize2->setValue(100);
        QCOMPARE(form.mapWidth, 128);
        QCOMPARE(form.mapHeight, 100);
        QCOMPARE(form.lblSize->text(), QString("128"));
        QCOMPARE(form.sbrInfoPanels[0]->text(), QString("W=128"));
        QCOMPARE(form.sbrInfoPanels[1]->text(), QString("H=100"));
        // Resizing neither redraws the image nor generates new cells.
        QCOMPARE(form.imgMap->image(), drawn);
        // The old cells stay in the corner of the larger size until the next Generate.
        MapData now = form.generator().map();
        for (int x = 0; x < 64; ++x)
            for (int y = 0; y < 64; ++y)
                QCOMPARE(now.at(x, y), before.at(x, y));
    }

    void generateDrawsTheSeededMapCentred()
    {
        TForm1 form(31337);
        form.scbSize->setValue(128);
        form.scbSize2->setValue(64);
        form.scbRivers->setValue(4);
        form.scbWalls->setValue(50);
        QTest::mouseClick(form.btnGenerate, Qt::LeftButton);
        QCOMPARE(form.sbrInfoPanels[2]->text(), QString("Complete"));

        // GenSettings is given only the four values changed on the form. Its other defaults must
        // therefore match the form's starting road and width bars for the cells to agree.
        MapGenerator expected(31337);
        GenSettings s;
        s.width = 128;
        s.height = 64;
        s.rivers = 4;
        s.walls = 50;
        expected.generate(s);
        QCOMPARE(form.generator().map().cells, expected.map().cells);

        // 4-pixel cells from y = 128 to y = 383, white outside.
        const QImage& image = form.imgMap->image();
        // A 128 x 64 map at 4 pixels per cell is 512 x 256 pixels. Centred in the 512-pixel-high
        // image, it covers rows (512 - 256) / 2 = 128 to 383, so rows 127 and 384 are white.
        QCOMPARE(QColor(image.pixel(0, 127)), QColor(Qt::white));
        QCOMPARE(QColor(image.pixel(511, 384)), QColor(Qt::white));
        const QColor colours[] = {{0, 128, 0}, {128, 128, 128}, {0, 0, 255}, {192, 192, 192}, {255, 0, 0}};
        // Every ninth column and seventh row is sampled at the last pixel of its cell, 4x + 3, and
        // the colours array is indexed by cell code.
        for (int x = 0; x < 128; x += 9)
            for (int y = 0; y < 64; y += 7)
                QCOMPARE(QColor(image.pixel(4 * x + 3, 128 + 4 * y + 3)), colours[expected.cell(x, y)]);
    }

    void droppedStepsAreShownInTheStatusBar()
    {
        TForm1 form(5);
        // All four bars are set to their maximum with seed 5. The expected count comes from the
        // generator itself, so the text must match whatever number it dropped.
        form.scbRivers->setValue(10);
        form.scbWidth->setValue(20);
        form.scbWalls->setValue(100);
        form.scbRoad->setValue(100);
        QTest::mouseClick(form.btnGenerate, Qt::LeftButton);
        const int dropped = form.generator().abandonedSteps();
        QVERIFY(dropped > 0);
        QCOMPARE(form.sbrInfoPanels[2]->text(),
                 QStringLiteral("Complete, %1 wall and road steps dropped: no Grass cell was left to start a line on")
                     .arg(dropped));
    }

    void saveWritesTheCellsOrReportsWhyNot()
    {
        QTemporaryDir dir;
        TForm1 form(5);
        // Before any Generate the map is all Grass.
        answers = {dir.filePath("plain.vxt")};
        form.btnSave->click();
        QCOMPARE(dialogTitles, QStringList{"Save Map"});
        QFile plain(dir.filePath("plain.vxt"));
        QVERIFY(plain.open(QIODevice::ReadOnly));
        QByteArray bytes = plain.readAll();
        // 8 header bytes plus 64 x 64 four-byte cells gives 16,392 bytes. All but two bytes are
        // zero: 64 fits in one byte of each size field, and the Grass cells add no other nonzero
        // bytes.
        QCOMPARE(bytes.size(), 16392);
        QCOMPARE(bytes.count('\0'), 16392 - 2);

        form.btnGenerate->click();
        answers = {dir.filePath("made.vxt")};
        form.btnSave->click();
        MapData read;
        std::string error;
        QVERIFY(readMapFile(dir.filePath("made.vxt").toStdString(), ShortMap::Refuse, read, error));
        QCOMPARE(read.cells, form.generator().map().cells);
        QVERIFY(problems.isEmpty());

        // An empty answer list acts as Cancel, so nothing is written and no message appears.
        answers = {}; // Cancel
        form.btnSave->click();
        QVERIFY(problems.isEmpty());

        answers = {dir.filePath("no/such/dir/x.vxt")};
        form.btnSave->click();
        QCOMPARE(problems.size(), 1);
        // The message must hold the full path that was chosen.
        QVERIFY2(problems[0].contains(dir.filePath("no/such/dir/x.vxt")), qPrintable(problems[0]));
    }
};

// QTEST_MAIN supplies main, and the moc include builds the Q_OBJECT class declared in this file.
QTEST_MAIN(MapGenFormTest)
#include "mapGenFormTest.moc"
