// The launcher driven as players drive it: maps listed and previewed, armies
// collected, and the battle program started with the right argument vector
// for each kind of game. A stand-in program records the vector it receives.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

#include <array>
#include <deque>

#include "tools/common/fileDialogs.h"
#include "tools/common/imageView.h"
#include "tools/common/messageBoxes.h"
#include "tools/setup/Args.h"
#include "tools/setup/Game.h"
#include "tools/setup/LoadGame.h"
#include "tools/setup/Main.h"

using namespace vxm;
using namespace vxm::setup;

namespace {

// What the tests wait for comes in moments, in seconds on a busy machine
// under the sanitizers; a minute is a hang.
constexpr int aHangMs = 60000;

// Writes v as four bytes, least significant first, by shifting the unsigned value right 8 bits per
// byte. For example, 300 gives 2C 01 00 00, and -1 gives FF FF FF FF because the cast to uint32_t
// keeps the two's-complement bits.
QByteArray le32(int32_t v)
{
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char((uint32_t(v) >> (8 * i)) & 0xff));
    return b;
}

// A map whose cell (x, y) holds (x + 2y) mod 5, column by column.
QByteArray mapBytes(int width, int height)
{
    // Width and height come first, then width × height cells column by column, so cell (x, y) sits
    // at byte 8 + 4·(x·height + y). For example, in a 64 × 128 map, cell (3, 1) is the 386th value
    // and holds (3 + 2) mod 5 = 0.
    QByteArray b = le32(width) + le32(height);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            b += le32((x + 2 * y) % 5);
    return b;
}

QByteArray armyBytes(const QByteArray& name)
{
    // The length counts the terminating zero, so "First" gives 6, then five letters, the zero, and
    // a count of 0. The army lambda further down shows that this count is the number of unit
    // types. That makes 14 bytes in all.
    return le32(int32_t(name.size() + 1)) + name + QByteArray(1, '\0') + le32(0);
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    // Creates any missing parent folders first, so tests can write into nested paths such as
    // basevxm/maps without preparing them.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // QVERIFY here returns only from this helper. The failure is still recorded and fails the
    // test, but the caller carries on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray block(int32_t id, const QByteArray& data)
{
    // The size field counts only the data, not the 8-byte header. For example, block(5, le32(7))
    // is 12 bytes long and its first field holds 4.
    return le32(int32_t(data.size())) + le32(id) + data;
}

QByteArray suiteString(const QByteArray& text)
{
    // Same shape as the army name: the length includes the terminating zero that follows the text.
    return le32(int32_t(text.size() + 1)) + text + QByteArray(1, '\0');
}

// A game file as the battle writes it, stored rather than packed ("slh."),
// with only the blocks the list reads: the last and current player, the
// round, the army names and, when a map is given, the hot-seat mark.
QByteArray savedGameBytes(int round, int current, const QByteArray& map, qint64 savedAt)
{
    // Block 5 carries the round and block 6 the player to move. The name blocks give "North" to id
    // 100 and "South" to id 101. Without a map, the blocks total 12 + 12 + 12 + 14 + 14 = 64
    // bytes, so the length field holds 68.
    QByteArray blocks = block(2, le32(1)) + block(5, le32(round)) + block(6, le32(current)) +
                        block(101, QByteArray("South") + '\0') + block(100, QByteArray("North") + '\0');
    // The map block stores savedAt as two 32-bit halves, low half first. An empty map leaves this
    // block out, and the load-list test expects such a file to be ordered by its file time
    // instead.
    if (!map.isEmpty())
        blocks += block(210, le32(1) + suiteString(map) + le32(int32_t(savedAt & 0xffffffff)) + le32(int32_t(savedAt >> 32)));
    // The length written is 4 more than the blocks' total. broken.emg is built with 400 here and
    // no blocks, which the list reports as a length that does not match the content.
    return QByteArray("slh.") + le32(int32_t(4 + blocks.size())) + blocks;
}

// The colours the preview assertions expect for cell values 0 to 4, indexed by (x + 2y) mod 5 just
// as mapBytes fills the cells.
const QColor terrain[5] = {{0, 128, 0}, {128, 128, 128}, {0, 0, 255}, {192, 192, 192}, {255, 0, 0}};

void flushDeletes()
{
    // Objects passed to deleteLater are destroyed only when DeferredDelete events are processed.
    // These tests run no event loop, so this call is what lets a QPointer to a closed game window
    // become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Each test function runs in its own temporary folder, made current by init. Hooks divert message
// boxes, questions and file dialogs into the member lists below, so every launcher dialog is
// answered without a user.
class SetupTest : public QObject {
    Q_OBJECT

    QString previousDir;
    // Created anew for each test function and destroyed in cleanup, which deletes every file the
    // test wrote.
    std::unique_ptr<QTemporaryDir> dir;
    // Text of each message box, in the order they were shown. Tests count entries to prove that
    // exactly one message appeared per refusal.
    QStringList messages;
    QStringList questions;
    // The answer every question box receives. Tests set it before triggering a question, as
    // newEmailGameOverAnOldFileAsks does for Cancel and Replace.
    bool questionAnswer = false;
    // Queued answers for file dialogs: each dialog takes the front entry. An empty queue answers
    // with an empty list, so nothing is chosen.
    std::deque<QStringList> fileAnswers;
    // Title of every file dialog opened, including ones answered with nothing. Tests use it to
    // show that a dialog was, or was not, reached.
    QStringList dialogTitles;
    // Exit codes the launcher passes to endProgram after a start. Collecting them keeps a
    // successful start from ending the test process.
    QList<int> endCodes;

    QString path(const QString& name) const { return dir->filePath(name); }

    void setUpMain(TfrmMain& main, const QString& program = QString())
    {
        // An empty program leaves the launcher to find the battle program itself. The tests that
        // pass none first copy the recording program to VXM in the current folder.
        main.battleProgram = program;
        main.endProgram = [this](int code) { endCodes << code; };
    }

    TfrmGame* newGame(TfrmMain& main)
    {
        // Returns whatever window is active after New Game. That is null when no window opened,
        // for example when no maps were found.
        main.itmNewGameClick();
        return main.ActiveGame();
    }

    // The stand-in's record: working directory first, then the arguments.
    QStringList waitForRecord()
    {
        // The record is looked for in the temporary folder, which is also the current directory
        // the battle program is started in.
        const QString record = path(QStringLiteral("battle-args.rec"));
        // Polls for up to aHangMs. On a timeout it returns one readable text, which then fails any
        // comparison with the expected vector.
        if (!QTest::qWaitFor([&] { return QFile::exists(record); }, aHangMs))
            return {QStringLiteral("<the stand-in never wrote its record>")};
        QFile f(record);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList fields;
        // Fields are zero-terminated, so splitting "dir\0-map\0x\0" gives four pieces, the last
        // one empty. Field 0 is the working directory and the rest are the arguments.
        for (const QByteArray& field : f.readAll().split('\0'))
            fields << QString::fromLocal8Bit(field);
        fields.removeLast(); // after the last terminator
        return fields;
    }

private slots:
    void init()
    {
        // Saved so cleanup can restore it, since setCurrent below changes process-wide state that
        // later tests would otherwise inherit.
        previousDir = QDir::currentPath();
        dir = std::make_unique<QTemporaryDir>();
        // Relative folders the launcher reads, such as basevxm/maps and saves, now resolve inside
        // the temporary folder.
        QVERIFY(QDir::setCurrent(dir->path()));
        writeAll(path("basevxm/maps/river.vxt"), mapBytes(64, 128));
        writeAll(path("basevxm/maps/a map.vxt"), mapBytes(100, 70));
        writeAll(path("basevxm/maps/Zeta.vxt"), mapBytes(64, 64));
        // The header claims 300 × 64 cells but no cells follow, so the reader refuses the file.
        // notes.txt checks that files without the .vxt extension are left out of the list.
        writeAll(path("basevxm/maps/broken.vxt"), le32(300) + le32(64));
        writeAll(path("basevxm/maps/notes.txt"), "not a map");
        messages.clear();
        fileAnswers.clear();
        dialogTitles.clear();
        endCodes.clear();
        // Hooks are installed in every init because each lambda captures this test object and
        // appends to the member lists that init has just cleared.
        setMessageHook([this](const QString&, const QString& text) { messages << text; });
        questions.clear();
        setQuestionHook([this](const QString&, const QString& text) {
            questions << text;
            return questionAnswer;
        });
        // Every file dialog is recorded by title before it takes the queued answer, so
        // dialogTitles also shows dialogs that received nothing.
        setFileDialogHook([this](QFileDialog& d) {
            dialogTitles << d.windowTitle();
            if (fileAnswers.empty())
                return QStringList();
            QStringList answer = fileAnswers.front();
            fileAnswers.pop_front();
            return answer;
        });
    }

    void cleanup()
    {
        // The current directory is moved out of the temporary folder before that folder is
        // deleted, so the folder being removed is not the working directory.
        QDir::setCurrent(previousDir);
        dir.reset();
    }

    void cleanupTestCase()
    {
        // Empty functions replace the hooks, whose lambdas capture a test object that is about to
        // be destroyed.
        setQuestionHook({});
        setMessageHook({});
        setFileDialogHook({});
    }

    void mapsAreListedByNameAndPreviewed()
    {
        TfrmMain main;
        setUpMain(main);
        QCOMPARE(main.windowTitle(), QStringLiteral("Vexmoor Game Setup"));
        // The Game menu stays disabled until a game window exists. The Add Army item is then a
        // no-op that opens no file dialog.
        QVERIFY(!main.mnuGame->isEnabled());
        main.itmAddArmyClick(); // no game window: nothing happens
        QVERIFY(dialogTitles.isEmpty());

        TfrmGame* game = newGame(main);
        QVERIFY(game);
        QVERIFY(main.mnuGame->isEnabled());
        QCOMPARE(game->windowTitle(), QStringLiteral("Game Setup"));
        QStringList names;
        for (int i = 0; i < game->lstMapFile->count(); ++i)
            names << game->lstMapFile->item(i)->text();
        // Sorted without regard to case, so "Zeta" comes after "river". notes.txt is missing from
        // the list. The first row is selected on opening and previewed at width 100.
        QCOMPARE(names, (QStringList{"a map.vxt", "broken.vxt", "river.vxt", "Zeta.vxt"}));
        QCOMPARE(game->lstMapFile->currentRow(), 0);
        QCOMPARE(game->PreviewedMap().width, 100);

        // 64 x 128: 2-pixel cells from x = 64 to x = 191, the rest white.
        game->lstMapFile->setCurrentRow(2);
        // 64 columns at 2 pixels each make 128 pixels, centred in 256: (256 − 128) / 2 = 64, so
        // columns 64 to 191 are drawn. For example, cell (10, 77) holds (10 + 154) mod 5 = 4, red,
        // at pixels (84, 154) and (85, 155).
        const QImage& image = game->imgMap->image();
        QCOMPARE(image.size(), QSize(256, 256));
        QCOMPARE(image.pixelColor(63, 100), QColor(Qt::white));
        QCOMPARE(image.pixelColor(192, 100), QColor(Qt::white));
        for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {63, 127}, {10, 77}, {37, 5}}) {
            QColor cell = terrain[(x + 2 * y) % 5];
            QCOMPARE(image.pixelColor(64 + 2 * x, 2 * y), cell);
            QCOMPARE(image.pixelColor(64 + 2 * x + 1, 2 * y + 1), cell);
        }

        // A map the reader refuses is named in a message; the preview is blank.
        game->lstMapFile->setCurrentRow(1);
        // Selecting the refused map produces exactly one message. The old preview is cleared to
        // white, and PreviewedMap reports width 0.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QStringLiteral("broken.vxt")), qPrintable(messages[0]));
        QCOMPARE(image.pixelColor(100, 100), QColor(Qt::white));
        QCOMPARE(game->PreviewedMap().width, 0);

        // Several game windows; the "&Game" items act on the current one.
        TfrmGame* second = newGame(main);
        // Every New Game click adds another window to the MDI area, rather than reusing the
        // existing one.
        QVERIFY(second && second != game);
        QCOMPARE(main.mdiArea->subWindowList().size(), 2);
    }

    void newGameWithoutMapsSaysSo()
    {
        // With the map folder gone, New Game opens no window. The Game menu stays disabled, and
        // the message names the folder that was searched.
        QVERIFY(QDir(path("basevxm/maps")).removeRecursively());
        TfrmMain main;
        setUpMain(main);
        main.itmNewGameClick();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QStringLiteral("basevxm/maps")), qPrintable(messages[0]));
        QVERIFY(main.mdiArea->subWindowList().isEmpty());
        QVERIFY(!main.mnuGame->isEnabled());
    }

    void mapsOfSeveralFoldersListedOnceFirstFolderWins()
    {
        // The second folder holds a new name and a duplicate river.vxt of a different size, to
        // show which copy wins.
        writeAll(path("installed/maps/Skirmish.vxt"), mapBytes(64, 64));
        writeAll(path("installed/maps/river.vxt"), mapBytes(80, 80));
        const QStringList folders{QStringLiteral("basevxm/maps"), path("installed/maps")};
        // Names from all folders are merged, each name listed once, and sorted as in the game
        // window.
        QCOMPARE(listMapFiles(folders),
                 (QStringList{"a map.vxt", "broken.vxt", "river.vxt", "Skirmish.vxt", "Zeta.vxt"}));
        // A name present in both folders resolves to the first folder's file. Because that folder
        // was given as a relative path, so is the result. An unknown name gives an empty string.
        QCOMPARE(findMapFile(folders, QStringLiteral("river.vxt")), QStringLiteral("basevxm/maps/river.vxt"));
        QCOMPARE(findMapFile(folders, QStringLiteral("Skirmish.vxt")), path("installed/maps/Skirmish.vxt"));
        QCOMPARE(findMapFile(folders, QStringLiteral("none.vxt")), QString());
    }

    void armiesAreCollectedUpToEight()
    {
        QStringList six, more;
        for (int i = 1; i <= 10; ++i) {
            // Ten readable armies: the first six are chosen in one dialog, and the other four
            // later, once only two places are left.
            const QString file = path(QStringLiteral("armies/army%1.vxa").arg(i));
            writeAll(file, armyBytes("Army " + QByteArray::number(i)));
            (i <= 6 ? six : more) << file;
        }
        // short.vxa claims a 40-byte name but holds only "cut". long.vxa has a 64-character name.
        // Both are put at the front of the second choice.
        writeAll(path("armies/short.vxa"), le32(40) + "cut");
        writeAll(path("armies/long.vxa"), armyBytes(QByteArray(64, 'L')));
        more.prepend(path("armies/long.vxa"));
        more.prepend(path("armies/short.vxa"));

        TfrmMain main;
        setUpMain(main);
        TfrmGame* game = newGame(main);
        fileAnswers.push_back(six);
        main.itmAddArmyClick();
        // The main window's Add Army item acts on the active game and opens one dialog titled "Add
        // Army".
        QCOMPARE(dialogTitles, QStringList{QStringLiteral("Add Army")});
        QCOMPARE(game->lstArmies->count(), 6);
        // Choosing more than fit: the unreadable ones are named and skipped,
        // then two are added and the rest ignored.
        fileAnswers.push_back(more);
        game->btnAddArmyClick();
        // Both refused files produce a message, in the order they were chosen. Army 7 and Army 8
        // fill the two free places, and Army 9 and Army 10 are dropped without a word.
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages[0].contains(QStringLiteral("short.vxa")), qPrintable(messages[0]));
        QVERIFY2(messages[1].contains(QStringLiteral("long.vxa")), qPrintable(messages[1]));
        QCOMPARE(game->lstArmies->count(), 8);
        QCOMPARE(game->lstArmies->item(6)->text(), QStringLiteral("Army 7"));
        QCOMPARE(game->lstArmies->item(7)->text(), QStringLiteral("Army 8"));
        QCOMPARE(game->ArmyPaths().size(), 8);
        QCOMPARE(game->ArmyPaths()[7], path("armies/army8.vxa"));
        // With eight armies the button opens no dialog at all, which the unchanged title count of
        // 2 shows.
        game->btnAddArmyClick(); // full: no dialog
        QCOMPARE(dialogTitles.size(), 2);

        game->lstArmies->setCurrentRow(2);
        // Removing row 2 (Army 3) moves Army 4 up into that row. ArmyPaths shifts with the list,
        // so the names and paths stay paired.
        main.itmRemoveArmyClick();
        QCOMPARE(game->lstArmies->count(), 7);
        QCOMPARE(game->lstArmies->item(2)->text(), QStringLiteral("Army 4"));
        QCOMPARE(game->ArmyPaths()[2], path("armies/army4.vxa"));
        game->btnClearClick();
        QCOMPARE(game->lstArmies->count(), 0);
        QVERIFY(game->ArmyPaths().isEmpty());
    }

    void battleStartsWithTheArgumentVector_data()
    {
        // kind is hotseat, email or continue. options names menu actions to trigger. game is the
        // alternate-game text. armies is how many of the two armies to add. "@" in emailFile and
        // expected stands for the temporary folder.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("game");
        QTest::addColumn<int>("armies");
        QTest::addColumn<QString>("emailFile");
        QTest::addColumn<bool>("programNamed");
        QTest::addColumn<QStringList>("expected");
        // The first army's path contains a space, and the test expects it to arrive as a single
        // argument.
        const QString a1 = QStringLiteral("@/armies/first army.vxa"), a2 = QStringLiteral("@/armies/second.vxa");
        // The vector order these rows require: -email first for e-mail games, then -map, the
        // display switches, -width (always present, 640 by default), -game only when the text is
        // non-empty, and -army per army in list order.
        QTest::newRow("hot-seat, defaults") << "hotseat" << QStringList{} << "" << 2 << "" << false
                                            << QStringList{"-map", "a map.vxt", "-width", "640", "-army", a1, "-army", a2};
        QTest::newRow("hot-seat, every option and an alternate game")
            << "hotseat" << QStringList{"bilinear", "bigview", "1024"} << "my game" << 1 << "" << false
            << QStringList{"-map", "a map.vxt", "-bilinear", "-bigview", "-width", "1024", "-game", "my game", "-army", a1};
        QTest::newRow("hot-seat, one army, 800")
            << "hotseat" << QStringList{"bigview", "800"} << "" << 1 << "" << true
            << QStringList{"-map", "a map.vxt", "-bigview", "-width", "800", "-army", a1};
        QTest::newRow("new e-mail game")
            << "email" << QStringList{"bilinear"} << "" << 2 << "turn one.emg" << false
            << QStringList{"-email", "@/turn one.emg", "-map", "a map.vxt", "-bilinear", "-width", "640",
                           "-army", a1, "-army", a2};
        // A continued game passes only -email and the display options. The typed game text, the
        // map and any armies are left out, and the quotes in the file name arrive unchanged.
        QTest::newRow("continued e-mail game")
            << "continue" << QStringList{"bilinear", "bigview", "800"} << "ignored" << 2 << "old \"game\".emg" << true
            << QStringList{"-email", "@/old \"game\".emg", "-bilinear", "-width", "800"};
    }

    void battleStartsWithTheArgumentVector()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, options);
        QFETCH(QString, game);
        QFETCH(int, armies);
        QFETCH(QString, emailFile);
        QFETCH(bool, programNamed);
        QFETCH(QStringList, expected);
        // Replaces "@" with the temporary folder's path, so expected rows can be written without
        // knowing where that folder is.
        for (QString& e : expected)
            e.replace(QStringLiteral("@"), dir->path());

        // The stand-in as "VXM" in the current directory, or named directly.
        QString program = QStringLiteral(STAND_IN_BATTLE);
        if (!programNamed) {
            QVERIFY(QFile::copy(program, path("VXM")));
            QFile::setPermissions(path("VXM"), QFile::permissions(program));
            program.clear();
        }
        writeAll(path("armies/first army.vxa"), armyBytes("First"));
        writeAll(path("armies/second.vxa"), armyBytes("Second"));
        if (kind == QStringLiteral("continue"))
            writeAll(path(emailFile), "saved game");

        TfrmMain main;
        setUpMain(main, program);
        for (const QString& option : options) {
            // Any option other than "bilinear", "bigview" or "800" triggers the 1024 width item,
            // which covers the "1024" entries in the table.
            QAction* action = option == "bilinear" ? main.itmBilinear
                              : option == "bigview" ? main.btnEVR
                              : option == "800"     ? main.itm800
                                                    : main.itm1024;
            action->trigger();
        }
        // The width items act as one choice: 640 stays checked only when neither 800 nor 1024 was
        // triggered.
        QCOMPARE(main.itm640->isChecked(), !options.contains("800") && !options.contains("1024"));

        if (kind == QStringLiteral("continue")) {
            // A continued game starts from File > E-Mail, whose dialog is "Load E-Mail Game". The
            // saved file only has to exist for the start to go ahead.
            fileAnswers.push_back({path(emailFile)});
            main.itmEMailClick();
            QCOMPARE(dialogTitles, QStringList{QStringLiteral("Load E-Mail Game")});
        } else {
            TfrmGame* g = newGame(main);
            QVERIFY(g);
            g->txtGame->setText(game);
            if (armies > 0) {
                QStringList chosen{path("armies/first army.vxa"), path("armies/second.vxa")};
                // mid(0, armies) takes the first one or two paths, keeping their order, which is
                // the order of the -army switches.
                fileAnswers.push_back(chosen.mid(0, armies));
                g->btnAddArmyClick();
            }
            if (kind == QStringLiteral("email")) {
                fileAnswers.push_back({path(emailFile)});
                g->btnEMailClick();
                QCOMPARE(dialogTitles.last(), QStringLiteral("Start EMail Game"));
            } else {
                g->btnRunClick();
            }
        }
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
        // A successful start reports exactly one end code, 0. The record's first field shows that
        // the battle ran in the launcher's current directory.
        QCOMPARE(endCodes, QList<int>{0});
        const QStringList record = waitForRecord();
        QCOMPARE(record.value(0), QDir::currentPath());
        QCOMPARE(record.mid(1), expected);
    }

    // Ticked "Computer" boxes become -cpu switches after the armies, by
    // list row, also after a row above them was removed.
    void computerArmiesAreStartedWithCpu_data()
    {
        // ticked holds rows counted before the middle army is removed. levels are set on those
        // rows in the same order. tail is the expected end of the vector.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<QStringList>("levels");
        QTest::addColumn<QStringList>("tail");
        QTest::newRow("hot-seat, the second army")
            << "hotseat" << QList<int>{2} << QStringList{"Normal"} << QStringList{"-cpu", "1"};
        QTest::newRow("hot-seat, computers only")
            << "hotseat" << QList<int>{0, 2} << QStringList{"Hard", "Easy"}
            << QStringList{"-cpu", "0", "-cpu", "1", "-cpulevel", "0:hard", "-cpulevel", "1:easy"};
        QTest::newRow("new e-mail game")
            << "email" << QList<int>{0} << QStringList{"Easy"} << QStringList{"-cpu", "0", "-cpulevel", "0:easy"};
    }

    void computerArmiesAreStartedWithCpu()
    {
        QFETCH(QString, kind);
        QFETCH(QList<int>, ticked);
        QFETCH(QStringList, levels);
        QFETCH(QStringList, tail);
        writeAll(path("armies/a.vxa"), armyBytes("A"));
        writeAll(path("armies/b.vxa"), armyBytes("B"));
        writeAll(path("armies/c.vxa"), armyBytes("C"));
        TfrmMain main;
        setUpMain(main, QStringLiteral(STAND_IN_BATTLE));
        TfrmGame* g = newGame(main);
        QVERIFY(g);
        fileAnswers.push_back({path("armies/a.vxa"), path("armies/b.vxa"), path("armies/c.vxa")});
        g->btnAddArmyClick();
        for (int row = 0; row < 3; ++row) {
            // Every added army gets a choice box of four entries, starting at "Person".
            QVERIFY(g->PlayerChoice(row));
            QCOMPARE(g->PlayerChoice(row)->currentText(), QStringLiteral("Person"));
            QCOMPARE(g->PlayerChoice(row)->count(), 4);
        }
        for (int i = 0; i < ticked.size(); ++i)
            g->PlayerChoice(ticked[i])->setCurrentText(levels[i]);
        // Take out the middle army: the choices go with their rows.
        g->lstArmies->setCurrentRow(1);
        g->btnRemoveArmyClick();
        if (kind == QStringLiteral("email")) {
            fileAnswers.push_back({path("next.emg")});
            g->btnEMailClick();
        } else {
            g->btnRunClick();
        }
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
        const QStringList record = waitForRecord();
        const QStringList armies{"-army", path("armies/a.vxa"), "-army", path("armies/c.vxa")};
        // Only the end of the vector is compared: the two remaining armies, a and c, followed by
        // the expected computer switches.
        QCOMPARE(record.mid(record.size() - tail.size() - armies.size()), armies + tail);
    }

    // One click from the File menu to a game against the computer: the
    // skirmish map, the first two sample armies, the second the computer's.
    void quickBattleStartsTheSkirmishAgainstTheComputer()
    {
        // East.vxa exists as well but is not one of the two armies expected. The first army,
        // North, is played by a person and the second, South, by the computer.
        writeAll(path("basevxm/maps/Skirmish.vxt"), mapBytes(96, 96));
        writeAll(path("East.vxa"), armyBytes("Eastern Army"));
        writeAll(path("North.vxa"), armyBytes("Northern Army"));
        writeAll(path("South.vxa"), armyBytes("Southern Army"));
        TfrmMain main;
        setUpMain(main, QStringLiteral(STAND_IN_BATTLE));
        QCOMPARE(main.itmQuickBattle->text(), QStringLiteral("&Quick Battle"));
        QCOMPARE(main.itmQuickBattle->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
        QVERIFY(main.mnuFile->actions().contains(main.itmQuickBattle));
        // The width is chosen before the quick battle, and the resulting vector carries -width
        // 800.
        main.itm800->trigger();
        main.itmQuickBattle->trigger();
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
        TfrmGame* game = main.ActiveGame();
        QVERIFY(game);
        QCOMPARE(game->lstMapFile->currentItem()->text(), QStringLiteral("Skirmish.vxt"));
        QCOMPARE(game->PreviewedMap().width, 96);
        QCOMPARE(game->lstArmies->count(), 2);
        QCOMPARE(game->lstArmies->item(0)->text(), QStringLiteral("Northern Army"));
        QCOMPARE(game->ComputerPlayers(), QList<int>{1});
        // No file dialog opens: the map and armies are found on their own. The map is selected and
        // previewed at width 96.
        QVERIFY(dialogTitles.isEmpty());

        // New Game still opens an empty window beside it.
        TfrmGame* plain = newGame(main);
        QVERIFY(plain && plain != game);
        QCOMPARE(plain->lstArmies->count(), 0);

        game->btnRunClick();
        QCOMPARE(endCodes, QList<int>{0});
        // Row 1 being the computer's gives the single "-cpu 1" after both armies.
        QCOMPARE(waitForRecord().mid(1), (QStringList{"-map", "Skirmish.vxt", "-width", "800", "-army", path("North.vxa"),
                                                      "-army", path("South.vxa"), "-cpu", "1"}));
    }

    // File > Training Battle starts the battle's own training set-up at once;
    // Options > Hints off adds -nohints to every start, and a launcher started
    // later in the same game folder remembers it.
    void trainingBattleAndHintsChoice()
    {
        {
            // The first launcher lives in its own block, so it is destroyed before the later ones
            // are built. Its hints choice must therefore outlive it.
            TfrmMain main;
            setUpMain(main, QStringLiteral(STAND_IN_BATTLE));
            QCOMPARE(main.itmTrainingBattle->text(), QStringLiteral("&Training Battle"));
            QVERIFY(main.mnuFile->actions().contains(main.itmTrainingBattle));
            // Hints start checked and checkable, so one trigger turns them off.
            QVERIFY(main.itmHints->isCheckable() && main.itmHints->isChecked());
            main.itm1024->trigger();
            main.itmTrainingBattle->trigger();
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
            // A training start passes only -training and the width. There is no map and no army.
            QCOMPARE(waitForRecord().mid(1), (QStringList{"-training", "-width", "1024"}));
            // The record is deleted so the next waitForRecord waits for the new start instead of
            // reading this one at once.
            QVERIFY(QFile::remove(path(QStringLiteral("battle-args.rec"))));
            main.itmHints->trigger();
            QVERIFY(!main.itmHints->isChecked());
        }
        TfrmMain later;
        setUpMain(later, QStringLiteral(STAND_IN_BATTLE));
        QVERIFY(!later.itmHints->isChecked());
        later.itmTrainingBattle->trigger();
        // With hints off, -nohints comes after -width.
        QCOMPARE(waitForRecord().mid(1), (QStringList{"-training", "-width", "640", "-nohints"}));
        // Turning hints back on in the second launcher is what the third one, built afterwards,
        // sees as checked.
        later.itmHints->trigger();
        TfrmMain again;
        setUpMain(again, QStringLiteral(STAND_IN_BATTLE));
        QVERIFY(again.itmHints->isChecked());
        QVERIFY(messages.isEmpty());
    }

    // Without the skirmish map or a sample army the window still opens with
    // what was found, and one message names what is missing; at start-up
    // the same happens without a word.
    void quickBattleNamesWhatIsMissing()
    {
        // Only North.vxa is present: the skirmish map and the South army are both missing.
        writeAll(path("North.vxa"), armyBytes("Northern Army"));
        for (bool quiet : {false, true}) {
            messages.clear();
            TfrmMain main;
            setUpMain(main, QStringLiteral(STAND_IN_BATTLE));
            // quiet decides whether the missing files are reported. Both passes open the window
            // with the one army found, no computer player and the first map.
            main.OpenQuickBattle(quiet);
            TfrmGame* game = main.ActiveGame();
            QVERIFY(game);
            QCOMPARE(game->lstArmies->count(), 1);
            QVERIFY(game->ComputerPlayers().isEmpty());
            QCOMPARE(game->lstMapFile->currentRow(), 0);
            if (quiet) {
                QVERIFY(messages.isEmpty());
                continue;
            }
            QCOMPARE(messages.size(), 1);
            // The single message names both missing files and does not name the army that was
            // found.
            QVERIFY2(messages[0].contains(QStringLiteral("Skirmish.vxt")) && messages[0].contains(QStringLiteral("South.vxa")) &&
                         !messages[0].contains(QStringLiteral("North.vxa")),
                     qPrintable(messages[0]));
        }
        // Neither pass starts the battle, so no end code is recorded.
        QVERIFY(endCodes.isEmpty());
    }

    // The autosave first, then the saves newest first; a file that cannot be
    // read is shown but cannot be picked; the picked one starts the battle.
    void loadGameListsSavesAndStartsTheOnePicked()
    {
        // Three marked saves with different rounds, players and times, plus the autosave with the
        // oldest time. broken.emg has only a header, email.emg has no mark, and notes.txt must not
        // be listed.
        writeAll(path("saves/River-1.emg"), savedGameBytes(3, 1, "maps/River.vxt", 1700000000));
        writeAll(path("saves/River-2.emg"), savedGameBytes(7, 0, "maps/River.vxt", 1700009000));
        writeAll(path("saves/autosave.emg"), savedGameBytes(2, 1, "Field.vxt", 1600000000));
        writeAll(path("saves/broken.emg"), QByteArray("slh.") + le32(400));
        writeAll(path("saves/email.emg"), savedGameBytes(5, 1, "", 0));
        writeAll(path("saves/notes.txt"), "not a game");

        TfrmMain main;
        setUpMain(main, QStringLiteral(STAND_IN_BATTLE));
        main.btnEVR->trigger();
        main.itm800->trigger();
        // Save Game stays disabled in the launcher.
        QVERIFY(!main.itmSaveGame->isEnabled());
        QCOMPARE(main.itmLoadGame->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));

        QStringList shown;
        bool firstPicked = false, brokenPickable = true, loadFollowsChoice = false, dated = true;
        // The dialog is run through this function instead of modally. Returning true counts as
        // accepting it with whatever row is then current.
        main.runLoadGame = [&](TfrmLoadGame& d) {
            for (int i = 0; i < d.lstGames->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* row = d.lstGames->topLevelItem(i);
                // Columns 1 to 3 hold the name, the round and the armies with the player to move.
                // Column 0 holds the date, checked below for the yyyy-MM-dd hh:mm form.
                shown << row->text(1) + " | " + row->text(2) + " | " + row->text(3);
                dated = dated && QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$").match(row->text(0)).hasMatch();
            }
            // The autosave row is current when the dialog opens.
            firstPicked = d.ChosenFile() == path("saves/autosave.emg");
            const int broken = shown.indexOf(QRegularExpression("^broken.emg.*"));
            // The broken row can be selected, but ChosenFile stays empty for it. Load is then
            // disabled, as loadFollowsChoice checks.
            d.lstGames->setCurrentItem(d.lstGames->topLevelItem(broken));
            brokenPickable = d.ChosenFile() == path("saves/broken.emg");
            loadFollowsChoice = d.btnLoad->isEnabled() == !d.ChosenFile().isEmpty();
            // Row 2 is River-2, because the autosave comes first and the unmarked e-mail file's
            // recent file time puts it before both River saves.
            d.lstGames->setCurrentItem(d.lstGames->topLevelItem(2));
            return true;
        };
        main.itmLoadGameClick();
        QVERIFY(firstPicked);
        QVERIFY(!brokenPickable);
        QVERIFY(loadFollowsChoice);
        QVERIFY(dated);
        // The e-mail file has no mark: its file time, just now, places it.
        QCOMPARE(shown, (QStringList{"Autosave: Field | 2 | North, South (South to play)",
                                     "email | 5 | North, South (South to play)",
                                     "River | 7 | North, South (North to play)",
                                     "River | 3 | North, South (South to play)",
                                     "broken.emg |  | saved game broken.emg: its length does not match its content"}));

        QCOMPARE(endCodes, QList<int>{0});
        const QStringList record = waitForRecord();
        // The chosen save follows -load, with the display switches after it.
        QCOMPARE(record.mid(1), (QStringList{"-load", path("saves/River-2.emg"), "-bigview", "-width", "800"}));
    }

    // "Watch" beside "Load" starts the battle program to watch the picked
    // game again; it is greyed as "Load" is while nothing can be picked.
    void loadGameOffersToWatch()
    {
        writeAll(path("saves/River-1.emg"), savedGameBytes(3, 1, "maps/River.vxt", 1700000000));
        TfrmMain main;
        setUpMain(main, QStringLiteral(STAND_IN_BATTLE));
        // Bilinear is switched on before the dialog, and it appears in the watch vector with the
        // default width 640.
        main.itmBilinear->trigger();
        bool watchFollowsChoice = false;
        QString caption;
        main.runLoadGame = [&](TfrmLoadGame& d) {
            caption = d.btnWatch->text();
            // With no current item Watch is disabled. Selecting row 0 enables it, and both states
            // must hold for watchFollowsChoice.
            d.lstGames->setCurrentItem(nullptr);
            watchFollowsChoice = !d.btnWatch->isEnabled();
            d.lstGames->setCurrentItem(d.lstGames->topLevelItem(0));
            watchFollowsChoice = watchFollowsChoice && d.btnWatch->isEnabled();
            // Clicking Watch must close the dialog as accepted and set WatchChosen. This lambda
            // passes that result back as the dialog's outcome.
            d.btnWatch->click();
            return d.result() == QDialog::Accepted && d.WatchChosen();
        };
        main.itmLoadGameClick();
        QCOMPARE(caption, QStringLiteral("&Watch"));
        QVERIFY(watchFollowsChoice);
        QCOMPARE(endCodes, QList<int>{0});
        // -watch takes the place of -load, followed by the display switches.
        QCOMPARE(waitForRecord().mid(1), (QStringList{"-watch", path("saves/River-1.emg"), "-bilinear", "-width", "640"}));
    }

    void loadGameWithoutSavesSaysSo()
    {
        TfrmMain main;
        setUpMain(main, QStringLiteral(STAND_IN_BATTLE));
        bool ran = false;
        // With no saves folder the dialog is never run. One message names the saves folder and
        // mentions F2, and nothing is started.
        main.runLoadGame = [&](TfrmLoadGame&) { return ran = true; };
        main.itmLoadGameClick();
        QVERIFY(!ran);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QStringLiteral("saves")) && messages[0].contains(QStringLiteral("F2")),
                 qPrintable(messages[0]));
        QVERIFY(endCodes.isEmpty());
    }

    // A new e-mail game under the name of an old one asks first: Cancel keeps
    // the old game; Replace starts anew, and the old file is back when the
    // start fails.
    void newEmailGameOverAnOldFileAsks()
    {
        writeAll(path("armies/first army.vxa"), armyBytes("First"));
        const QByteArray old = "an old game";
        // The cases are: Cancel; Replace with a program path that does not exist; and Replace with
        // a program that starts.
        struct Case {
            bool replace;
            bool startable;
        } cases[] = {{false, true}, {true, false}, {true, true}};
        for (Case c : cases) {
            // The old file is rewritten each pass, so every case starts from the same existing
            // game under the same name.
            writeAll(path("old.emg"), old);
            questions.clear();
            questionAnswer = c.replace;
            TfrmMain main;
            setUpMain(main, c.startable ? QStringLiteral(STAND_IN_BATTLE) : path("nowhere/VXM"));
            QPointer<TfrmGame> g = newGame(main);
            fileAnswers.push_back({path("armies/first army.vxa")});
            g->btnAddArmyClick();
            fileAnswers.push_back({path("old.emg")});
            g->btnEMailClick();
            QCOMPARE(questions.size(), 1);
            QVERIFY2(questions[0].contains(QStringLiteral("old.emg")), qPrintable(questions[0]));
            // Only Replace followed by a successful start removes old.emg. No "old.emg.replaced"
            // is left behind in any case.
            const bool started = c.replace && c.startable;
            QCOMPARE(endCodes.size(), started ? 1 : 0);
            QCOMPARE(QFile::exists(path("old.emg")), !started);
            QVERIFY(!QFile::exists(path("old.emg.replaced")));
            if (!started) {
                QFile f(path("old.emg"));
                QVERIFY(f.open(QIODevice::ReadOnly));
                // After Cancel or a failed start, the file holds exactly its old bytes.
                QCOMPARE(f.readAll(), old);
            } else {
                // Only the first two arguments are checked: the new game takes the old name.
                QCOMPARE(waitForRecord().mid(1, 2), (QStringList{"-email", path("old.emg")}));
            }
            endCodes.clear();
        }
        // A name that is free asks nothing.
        questions.clear();
        TfrmMain main;
        setUpMain(main, QStringLiteral(STAND_IN_BATTLE));
        TfrmGame* fresh = newGame(main);
        fileAnswers.push_back({path("armies/first army.vxa")});
        fresh->btnAddArmyClick();
        fileAnswers.push_back({path("new.emg")});
        fresh->btnEMailClick();
        QVERIFY(questions.isEmpty());
        QCOMPARE(endCodes, QList<int>{0});
    }

    // Two ways a start can fail: a path with no file, and a plain text file written without being
    // made executable.
    void failedStartIsReportedAndClosesItsWindow()
    {
        writeAll(path("not-a-program"), "plain text");
        const QString missing = path("nowhere/VXM");
        for (const QString& program : {missing, path("not-a-program")}) {
            messages.clear();
            TfrmMain main;
            setUpMain(main, program);
            // The window is shown so that isVisible can later show whether the launcher hid
            // itself.
            main.show();
            QPointer<TfrmGame> game = newGame(main);
            writeAll(path("armies/one.vxa"), armyBytes("One"));
            fileAnswers.push_back({path("armies/one.vxa")});
            game->btnAddArmyClick();
            game->btnRunClick();
            // The message names the program that could not start. The game window is closed and,
            // after flushDeletes, deleted. The launcher stays open with no end code.
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages[0].contains(program), qPrintable(messages[0]));
            flushDeletes();
            QVERIFY(game.isNull());
            QVERIFY(main.isVisible());
            QVERIFY(endCodes.isEmpty());

            // A continued e-mail game that cannot start closes the launcher.
            fileAnswers.push_back({path("some.emg")});
            // some.emg does not exist. The start is attempted anyway, and its failure hides the
            // launcher without recording an end code.
            main.itmEMailClick();
            QCOMPARE(messages.size(), 2);
            QVERIFY(!main.isVisible());
            QVERIFY(endCodes.isEmpty());
        }
        // Neither program ever ran, so no record was written.
        QVERIFY(!QFile::exists(path("battle-args.rec")));
    }

    void armiesTheBattleWouldRefuseAreNeverPassedOn()
    {
        // One unit type: hull, turret, two shells, their rounds, the count.
        auto army = [](const QByteArray& name, std::initializer_list<std::array<int32_t, 7>> types) {
            // Each unit type gets the name "T" and seven fields in the order the comment above
            // gives: hull, turret, two shells, two round counts and the unit count.
            QByteArray b = le32(int32_t(name.size() + 1)) + name + QByteArray(1, '\0') + le32(int32_t(types.size()));
            for (const auto& t : types) {
                b += le32(2) + QByteArray("T") + QByteArray(1, '\0');
                for (int32_t field : t)
                    b += le32(field);
            }
            return b;
        };
        // good has one type of 5 units. stale pairs an all-empty row of 0 units with a valid row
        // of 2. nohull has hull −1 with 1 unit. crowd has 100 + 28 = 128 units.
        writeAll(path("armies/good.vxa"), army("Good", {{1, 0, 1, 2, 20, 10, 5}}));
        // An editor's untouched row of no units is no fault.
        writeAll(path("armies/stale.vxa"), army("Stale", {{-1, -1, -1, -1, 0, 0, 0}, {0, 3, 4, -1, 30, 0, 2}}));
        writeAll(path("armies/nohull.vxa"), army("No Hull", {{-1, -1, -1, -1, 0, 0, 1}}));
        writeAll(path("armies/crowd.vxa"), army("Crowd", {{1, 0, 1, 2, 20, 10, 100}, {0, 3, 4, -1, 30, 0, 28}}));

        // No program is named, so the launcher must find VXM in the current folder.
        QVERIFY(QFile::copy(QStringLiteral(STAND_IN_BATTLE), path("VXM")));
        QFile::setPermissions(path("VXM"), QFile::permissions(QStringLiteral(STAND_IN_BATTLE)));
        TfrmMain main;
        setUpMain(main);
        main.show();
        QPointer<TfrmGame> game = newGame(main);

        // Starting without an army, or on a map that cannot be read, is
        // refused with a word on what is missing.
        game->btnRunClick();
        game->lstMapFile->setCurrentRow(1); // broken.vxt
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages[0].contains(QStringLiteral("No army")), qPrintable(messages[0]));
        QVERIFY2(messages[1].contains(QStringLiteral("broken.vxt")), qPrintable(messages[1]));

        fileAnswers.push_back({path("armies/good.vxa"), path("armies/nohull.vxa"), path("armies/crowd.vxa"),
                               path("armies/stale.vxa")});
        game->btnAddArmyClick();
        // nohull is refused with "hull -1" and crowd with "128 units", each named by full path.
        // good and stale are kept in the order chosen.
        QCOMPARE(messages.size(), 4);
        QVERIFY2(messages[2].contains(path("armies/nohull.vxa")) && messages[2].contains(QStringLiteral("hull -1")),
                 qPrintable(messages[2]));
        QVERIFY2(messages[3].contains(path("armies/crowd.vxa")) && messages[3].contains(QStringLiteral("128 units")),
                 qPrintable(messages[3]));
        QCOMPARE(game->ArmyPaths(), (QStringList{path("armies/good.vxa"), path("armies/stale.vxa")}));

        // The selected map is rechecked at the start. E-mail is refused before its file dialog
        // opens, so no "Start EMail Game" title is recorded.
        game->btnRunClick(); // the broken map is still chosen
        QCOMPARE(messages.size(), 5);
        QVERIFY2(messages[4].contains(QStringLiteral("map")), qPrintable(messages[4]));
        fileAnswers.push_back({path("turn.emg")});
        game->btnEMailClick();
        QCOMPARE(messages.size(), 6);
        QCOMPARE(dialogTitles.count(QStringLiteral("Start EMail Game")), 0);

        // An army spoilt after it was added is caught at the start.
        game->lstMapFile->setCurrentRow(0);
        // stale.vxa is rewritten with shell 9 after it was accepted. The files are read again at
        // the start, which refuses and keeps the window open.
        writeAll(path("armies/stale.vxa"), army("Stale", {{1, 0, 9, 2, 20, 10, 5}}));
        game->btnRunClick();
        QCOMPARE(messages.size(), 7);
        QVERIFY2(messages[6].contains(path("armies/stale.vxa")) && messages[6].contains(QStringLiteral("shell 9")),
                 qPrintable(messages[6]));
        QVERIFY(endCodes.isEmpty());
        QVERIFY(!game.isNull());
        QVERIFY(!QFile::exists(path("battle-args.rec")));

        // Mended, the game starts with exactly the armies that passed.
        writeAll(path("armies/stale.vxa"), army("Stale", {{1, 0, 1, 2, 20, 10, 5}}));
        // Once mended, the start goes ahead with no new message. Only good and stale are passed
        // on, on the first map.
        game->btnRunClick();
        QCOMPARE(messages.size(), 7);
        QCOMPARE(endCodes, QList<int>{0});
        QCOMPARE(waitForRecord().mid(1), (QStringList{"-map", "a map.vxt", "-width", "640", "-army",
                                                      path("armies/good.vxa"), "-army", path("armies/stale.vxa")}));
    }

    void battleProgramIsLookedForHereThenBesideTheLauncher()
    {
        QDir().mkpath(path("here"));
        QDir().mkpath(path("own"));
        // Neither folder holds VXM: the result is the path in the first folder.
        QCOMPARE(findBattleProgram(path("here"), path("own")), path("here/VXM"));
        writeAll(path("own/VXM"), "x");
        // Only the launcher's own folder has VXM, so that one is returned. Once both have it, the
        // first folder wins again.
        QCOMPARE(findBattleProgram(path("here"), path("own")), path("own/VXM"));
        writeAll(path("here/VXM"), "x");
        QCOMPARE(findBattleProgram(path("here"), path("own")), path("here/VXM"));
    }
};

QTEST_MAIN(SetupTest)
#include "setupTest.moc"
