/*
 * Tests the helpers the tools share: the terrain palette, how a map preview is laid out and drawn,
 * how pipe-separated filter strings become Qt name filters, the hooks that stand in for file
 * dialogs and message boxes, and where the game folder lies and how it is filled. Hooks are
 * global, so each test that sets one clears it again before it ends. The game-folder tests work
 * inside temporary directories. The last test also changes the current directory and
 * XDG_DATA_HOME, and puts both back at its end.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "tools/common/fileDialogs.h"
#include "tools/common/gameFolder.h"
#include "tools/common/mapPreview.h"
#include "tools/common/messageBoxes.h"
#include "tools/common/palette.h"

using namespace vxm;

// Codes 0 to 4 each have a colour. Any other code, negative ones included, is black.
TEST(Palette, KnownCodesHaveTheirColoursAndOthersAreBlack)
{
    struct Case { int32_t code; QColor colour; };
    const Case cases[] = {
        {0, QColor(0, 128, 0)},   {1, QColor(128, 128, 128)}, {2, QColor(0, 0, 255)},
        {3, QColor(192, 192, 192)}, {4, QColor(255, 0, 0)},   {5, QColor(0, 0, 0)},
        {-1, QColor(0, 0, 0)},    {INT32_MIN, QColor(0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(terrainColour(c.code), c.colour) << "code " << c.code;
}

// The cell size is the largest that fits the longer side. The shorter side is then offset by half
// the difference in cells. For 100x70: 512/100 gives 5, and top = (100-70)*5/2 = 75, not centred
// in the image. A zero or negative size, or a map wider than the image (300 on 256), gives all
// zeros.
TEST(MapPreview, LayoutCentresTheShorterSide)
{
    struct Case { int image, w, h, size, left, top; };
    const Case cases[] = {
        {512, 128, 64, 4, 0, 128}, {512, 64, 128, 4, 128, 0}, {512, 100, 100, 5, 0, 0},
        {512, 256, 256, 2, 0, 0},  {512, 64, 64, 8, 0, 0},    {512, 100, 70, 5, 0, 75},
        {256, 128, 64, 2, 0, 64},  {256, 256, 1, 1, 0, 127},  {256, 64, 65, 3, 1, 0},
        {512, 0, 64, 0, 0, 0},     {512, 64, -3, 0, 0, 0},    {256, 300, 64, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PreviewLayout l = previewLayout(c.image, c.w, c.h);
        EXPECT_EQ(l.cellSize, c.size) << c.image << " " << c.w << "x" << c.h;
        EXPECT_EQ(l.left, c.left) << c.image << " " << c.w << "x" << c.h;
        EXPECT_EQ(l.top, c.top) << c.image << " " << c.w << "x" << c.h;
    }
}

// drawLoadingNotice runs first. The next test shows it leaves no original pixel, so the white
// above and below the band comes from it. The unknown code 77 draws black at x 4..7, and the wall
// fills 508..511 by 380..383.
TEST(MapPreview, DrawsCellsInsideTheCentredBandOnly)
{
    // 128 x 64: 4-pixel cells from y = 128 to y = 383; one wall in the last
    // cell and an unknown code at (1, 0).
    MapData map(128, 64, Grass);
    map.at(127, 63) = Wall;
    map.at(1, 0) = 77;
    QImage image(512, 512, QImage::Format_RGB32);
    drawLoadingNotice(image, QPoint(240, 252));
    drawMapCells(image, map);

    struct Probe { int x, y; QColor colour; };
    const Probe probes[] = {
        {0, 127, Qt::white}, {0, 128, QColor(0, 128, 0)}, {3, 131, QColor(0, 128, 0)},
        {4, 128, QColor(0, 0, 0)}, {7, 131, QColor(0, 0, 0)}, {8, 128, QColor(0, 128, 0)},
        {508, 380, QColor(255, 0, 0)}, {511, 383, QColor(255, 0, 0)}, {507, 383, QColor(0, 128, 0)},
        {511, 384, Qt::white},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(QColor(image.pixel(p.x, p.y)), p.colour) << p.x << "," << p.y;
}

// Grey pixels (equal red, green and blue, not white) count as text. They must all fall in the
// 100x36 box whose corner is the given point. Any leftover red counts as elsewhere too, which
// shows the whole image is repainted.
TEST(MapPreview, LoadingNoticeIsBlackTextOnWhiteAtItsCorner)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(Qt::red);
    drawLoadingNotice(image, QPoint(100, 124));
    int dark = 0, elsewhere = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            QColor c(image.pixel(x, y));
            if (c == Qt::red)
                ++elsewhere;
            if (c != Qt::white && c.red() == c.green() && c.green() == c.blue()) {
                if (x >= 100 && y >= 124 && x < 200 && y < 160)
                    ++dark;
                else
                    ++elsewhere;
            }
        }
    EXPECT_GT(dark, 10);
    EXPECT_EQ(elsewhere, 0);
}

// A "*.*" pattern becomes "*". A description that already ends with its pattern is kept as it is;
// otherwise the pattern is added in parentheses, as with "(.emg)", which differs from "*.emg". An
// empty pattern gives "()" and an empty string gives no filters.
TEST(FileDialogs, FiltersBecomeQtNameFilters)
{
    struct Case { const char* pipe; QStringList filters; };
    const Case cases[] = {
        {"VXM Maps (*.vxt)|*.vxt|All Files (*.*)|*.*", {"VXM Maps (*.vxt)", "All Files (*)"}},
        {"Vexmoor Map(*.vxt)|*.vxt", {"Vexmoor Map(*.vxt)"}},
        {"EMail Game (.emg)|*.emg|All Files (*.*)|*.*", {"EMail Game (.emg) (*.emg)", "All Files (*)"}},
        {"Anything|*.*", {"Anything (*)"}},
        {"Odd|", {"Odd ()"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameFilters(c.pipe), c.filters) << c.pipe;
}

TEST(FileDialogs, SetUpAndHookedRun)
{
    // No exec() call is made; the hook below answers instead of a user.
    QFileDialog dialog;
    setUpFileDialog(dialog, "Save Map", "VXM Maps (*.vxt)|*.vxt|All Files (*.*)|*.*", "vxt", QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.windowTitle(), "Save Map");
    EXPECT_EQ(dialog.defaultSuffix(), "vxt");
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));

    QString seenTitle;
    // runFileDialog hands the dialog to the hook and returns the hook's list, so no window is
    // shown.
    setFileDialogHook([&](QFileDialog& d) { seenTitle = d.windowTitle(); return QStringList{"x.vxt"}; });
    EXPECT_EQ(runFileDialog(dialog), QStringList{"x.vxt"});
    EXPECT_EQ(seenTitle, "Save Map");
    // Cleared so later tests do not reach this lambda, which captures a local.
    setFileDialogHook({});
}

TEST(MessageBoxes, HookReceivesTitleAndSentence)
{
    QString title, text;
    // showProblem passes its title and sentence to the hook instead of opening a box. fileProblem
    // joins a path and a reason with ": ".
    setMessageHook([&](const QString& t, const QString& s) { title = t; text = s; });
    showProblem(nullptr, QStringLiteral("Vexmoor Map Editor"), fileProblem("maps/a.vxt", "Permission denied"));
    EXPECT_EQ(title, "Vexmoor Map Editor");
    EXPECT_EQ(text, "maps/a.vxt: Permission denied");
    showProblem(nullptr, QStringLiteral("T"), std::string("map file b.vxt: size 0 x 64 is outside 1..256"));
    EXPECT_EQ(text, "map file b.vxt: size 0 x 64 is outside 1..256");
    setMessageHook({});
}

namespace {

// Writes a small file, making its folders.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    // Makes the parent folders first, so a path inside new folders can be opened.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // ASSERT inside a void helper ends only this helper, not the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// An absolute XDG_DATA_HOME is used with "vexmoor" appended, and a trailing slash is dropped. An
// empty or relative one falls back to home/.local/share.
TEST(GameFolder, UserFolderFollowsTheBaseDirectoryRules)
{
    struct Case { const char* xdgDataHome; const char* home; const char* expected; };
    const Case cases[] = {
        {"/data/p", "/home/p", "/data/p/vexmoor"},
        {"/data/p/", "/home/p", "/data/p/vexmoor"},
        {"", "/home/p", "/home/p/.local/share/vexmoor"},
        {"relative/data", "/home/p", "/home/p/.local/share/vexmoor"}, // only an absolute path counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(userGameFolder(c.xdgDataHome, c.home), c.expected) << c.xdgDataHome;
}

// A bin directory maps to ../share/vexmoor beside it. A directory holding basevxm is used as it
// is. Neither gives an empty string. Expected values are canonical so the temporary path's links
// compare equal.
TEST(GameFolder, InstalledDataFromWhereTheProgramLies)
{
    QTemporaryDir root;
    for (const char* dir : {"usr/bin", "usr/share/vexmoor/basevxm/maps", "build/run/basevxm", "bare/bin"})
        QDir(root.path()).mkpath(dir);
    struct Case { const char* programDir; const char* expected; };
    const Case cases[] = {
        {"usr/bin", "usr/share/vexmoor"},
        {"build/run", "build/run"}, // a build's run directory
        {"bare/bin", ""},
    };
    for (const Case& c : cases) {
        const QString expected = *c.expected ? QDir(root.filePath(c.expected)).canonicalPath() : QString();
        EXPECT_EQ(installedDataFor(root.filePath(c.programDir)), expected) << c.programDir;
    }
    EXPECT_TRUE(isRunDirectory(root.filePath("build/run")));
    EXPECT_FALSE(isRunDirectory(root.filePath("usr/bin")));
}

// The sample armies are copied in, but the installed maps are not; only an empty basevxm/maps is
// made.
TEST(GameFolder, MadeOnceWithTheSampleArmies)
{
    QTemporaryDir root;
    const QString data = root.filePath("share/vexmoor"), folder = root.filePath("home/.local/share/vexmoor");
    touch(data + "/North.vxa", "north");
    touch(data + "/South.vxa", "south");
    touch(data + "/basevxm/maps/Skirmish.vxt");

    QString error;
    ASSERT_TRUE(prepareGameFolder(folder, data, error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(folder + "/basevxm/maps").isDir());
    EXPECT_TRUE(QDir(folder + "/basevxm/maps").isEmpty()); // the installed maps stay where they are
    QFile north(folder + "/North.vxa");
    ASSERT_TRUE(north.open(QIODevice::ReadOnly));
    EXPECT_EQ(north.readAll(), "north");
    // Closed so it can be reopened after the second prepare.
    north.close();

    // A player's later choices stand: a deleted sample stays deleted, an
    // edited one stays edited, and a missing maps folder is made again.
    QFile::remove(folder + "/South.vxa");
    touch(folder + "/North.vxa", "mine");
    QDir(folder + "/basevxm").removeRecursively();
    // The second call recreates only the maps folder. It neither brings back South.vxa nor
    // overwrites the edited North.vxa.
    ASSERT_TRUE(prepareGameFolder(folder, data, error));
    EXPECT_FALSE(QFileInfo::exists(folder + "/South.vxa"));
    ASSERT_TRUE(north.open(QIODevice::ReadOnly));
    EXPECT_EQ(north.readAll(), "mine");
    EXPECT_TRUE(QFileInfo(folder + "/basevxm/maps").isDir());
}

TEST(GameFolder, AFolderThatCannotBeMadeIsNamed)
{
    QTemporaryDir root;
    // A file in the way makes the folder impossible to create, and the error must name the
    // folder's path.
    touch(root.filePath("blocked")); // a file where the folder should go
    QString error;
    EXPECT_FALSE(prepareGameFolder(root.filePath("blocked/vexmoor"), QString(), error));
    EXPECT_TRUE(error.contains(root.filePath("blocked/vexmoor"))) << error.toStdString();
}

TEST(GameFolder, EnteredFromOutsideARunDirectoryOnly)
{
    QTemporaryDir root;
    const QString previous = QDir::currentPath();
    const QByteArray previousXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", root.filePath("xdg").toUtf8());

    // The run directory is marked by its basevxm folder.
    QDir(root.path()).mkpath("run/basevxm");
    QDir(root.path()).mkpath("elsewhere");
    QString error;
    ASSERT_TRUE(QDir::setCurrent(root.filePath("run")));
    // Inside a run directory nothing changes and nothing is created under XDG_DATA_HOME.
    EXPECT_TRUE(enterGameFolder(error));
    EXPECT_EQ(QDir::currentPath(), QDir(root.filePath("run")).canonicalPath()); // stays
    EXPECT_FALSE(QFileInfo::exists(root.filePath("xdg")));

    ASSERT_TRUE(QDir::setCurrent(root.filePath("elsewhere")));
    // From elsewhere, the tools move into XDG_DATA_HOME/vexmoor, which is made along with its maps
    // folder.
    EXPECT_TRUE(enterGameFolder(error)) << error.toStdString();
    EXPECT_EQ(QDir::currentPath(), QDir(root.filePath("xdg/vexmoor")).canonicalPath());
    EXPECT_TRUE(QFileInfo(root.filePath("xdg/vexmoor/basevxm/maps")).isDir());
    // Map folders are relative, so they resolve against the new current directory.
    EXPECT_EQ(mapFolders().first(), "basevxm/maps");

    // The file dialogs open where the tools now work.
    QFileDialog dialog;
    setUpFileDialog(dialog, "Load", "VXM Maps (*.vxt)|*.vxt", "vxt", QFileDialog::AcceptOpen);
    // The dialog starts in the current directory.
    EXPECT_EQ(dialog.directory().canonicalPath(), QDir(root.filePath("xdg/vexmoor")).canonicalPath());

    // Restores the process-wide state changed above.
    QDir::setCurrent(previous);
    qputenv("XDG_DATA_HOME", previousXdg);
}
