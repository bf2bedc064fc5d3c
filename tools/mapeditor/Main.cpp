/*
 * Builds the map editor window in code and drives the editing. ImageView's mouse signals set the
 * cursor cell from the pixel position plus the scroll offsets, the chosen tool changes MapCanvas
 * cells, and drawCell and DrawView repaint the 32 x 32 view from the canvas. Pen paints on the
 * press and on each move while dragging. The rectangle tools keep an anchor from the press, show a
 * hatched rubber band during the drag and change the cells on release; flood fill also acts on
 * release. fileName records where Save writes.
 */
#include "tools/mapeditor/Main.h"

#include <cstdlib>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "tools/common/fileDialogs.h"
#include "tools/common/messageBoxes.h"
#include "tools/common/palette.h"
#include "tools/mapeditor/Size.h"

namespace vxm {

namespace {
const QString caption = QStringLiteral("Vexmoor Map Editor");
const QString mapFilter = QStringLiteral("VXM Maps (*.vxt)|*.vxt|All Files (*.*)|*.*");
// The number of cells a click in a scroll bar's trough moves.
constexpr int largeChange = 8;
// Screen cells beyond the edge of a map narrower than the view.
const QColor outsideMapColour(Qt::black);

// The order must match the items added to cmbTool, because the handlers compare currentIndex with
// these values.
enum ToolIndex { Pen, Rect, RectFill, FloodFillTool };
} // namespace

void HatchedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setBrush(QBrush(QColor(0, 255, 255), Qt::DiagCrossPattern));
    painter.setPen(Qt::black);
    // Shrunk by one pixel so the right and bottom border lines fall inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(caption);

    auto* central = new QWidget(this);
    cmbTool = new QComboBox(central);
    cmbTool->setObjectName(QStringLiteral("cmbTool"));
    cmbTool->addItems({"Pen", "Rect", "RectFill", "FloodFill"});
    cmbType = new QComboBox(central);
    cmbType->setObjectName(QStringLiteral("cmbType"));
    cmbType->addItems({"Grass", "Road", "Water", "Bridge", "Wall"});
    // 512 x 512 pixels: 32 cells of 16 pixels in each direction.
    imgMap = new ImageView(viewCells * cellPixels, viewCells * cellPixels, central);
    imgMap->setObjectName(QStringLiteral("imgMap"));
    // As a child of the view its geometry is in the view's pixels, and being transparent to the
    // mouse lets the view keep receiving the drag.
    shpBox = new HatchedBox(imgMap);
    shpBox->setObjectName(QStringLiteral("shpBox"));
    shpBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    shpBox->hide();
    scbVert = new QScrollBar(Qt::Vertical, central);
    scbVert->setObjectName(QStringLiteral("scbVert"));
    scbHorz = new QScrollBar(Qt::Horizontal, central);
    scbHorz->setObjectName(QStringLiteral("scbHorz"));
    for (QScrollBar* bar : {scbVert, scbHorz}) {
        bar->setMinimum(0);
        bar->setSingleStep(1);
        // Qt sizes the thumb by the page step, so the page is the view and
        // the thumb shows the share of the map in sight; a click in the
        // trough still moves by the large change.
        bar->setPageStep(viewCells);
        // Replaces the page step's move with the large change, clamped to the range; with value 30
        // and maximum 32 the thumb goes to 32, not 38.
        connect(bar, &QAbstractSlider::actionTriggered, bar, [bar](int action) {
            if (action == QAbstractSlider::SliderPageStepAdd)
                bar->setSliderPosition(std::min(bar->maximum(), bar->value() + largeChange));
            else if (action == QAbstractSlider::SliderPageStepSub)
                bar->setSliderPosition(std::max(bar->minimum(), bar->value() - largeChange));
        });
    }

    auto* lists = new QHBoxLayout;
    lists->addWidget(cmbTool);
    lists->addWidget(cmbType);
    lists->addStretch(1);
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addLayout(lists, 0, 0, 1, 2);
    grid->addWidget(imgMap, 1, 0);
    grid->addWidget(scbVert, 1, 1);
    grid->addWidget(scbHorz, 2, 0);
    setCentralWidget(central);
    // Fixed single border, but as large as the controls need.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    mnuFile = MainMenu1->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    itmNew = addItem("itmNew", QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N), &TfrmMain::itmNewClick);
    itmLoad = addItem("itmLoad", QStringLiteral("Load"), QKeySequence(Qt::CTRL | Qt::Key_L), &TfrmMain::itmLoadClick);
    itmSave = addItem("itmSave", QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), &TfrmMain::itmSaveClick);
    itmSaveAs = addItem("itmSaveAs", QStringLiteral("Save &As"), QKeySequence(Qt::CTRL | Qt::Key_A),
                        &TfrmMain::itmSaveAsClick);
    mnuFile->addSeparator();
    Exit1 = addItem("Exit1", QStringLiteral("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_X), &TfrmMain::Exit1Click);

    dlgLoad = new QFileDialog(this);
    dlgLoad->setObjectName(QStringLiteral("dlgLoad"));
    setUpFileDialog(*dlgLoad, QStringLiteral("Load Map"), mapFilter, QStringLiteral("vxt"), QFileDialog::AcceptOpen,
                    QFileDialog::ExistingFile);
    dlgSave = new QFileDialog(this);
    dlgSave->setObjectName(QStringLiteral("dlgSave"));
    setUpFileDialog(*dlgSave, QStringLiteral("Save Map"), mapFilter, QStringLiteral("vxt"), QFileDialog::AcceptSave);

    frmSize = new TfrmSize(this, this);

    connect(imgMap, &ImageView::mouseDown, this, &TfrmMain::imgMapMouseDown);
    connect(imgMap, &ImageView::mouseMove, this, &TfrmMain::imgMapMouseMove);
    connect(imgMap, &ImageView::mouseUp, this, &TfrmMain::imgMapMouseUp);
    connect(scbVert, &QScrollBar::valueChanged, this, &TfrmMain::scbVertChange);
    connect(scbHorz, &QScrollBar::valueChanged, this, &TfrmMain::scbHorzChange);
    // Comes last because it sets the scroll maxima and draws, which needs the bars and the view to
    // exist.
    FormCreate();
}

QAction* TfrmMain::addItem(const char* name, const QString& text, QKeySequence shortcut, void (TfrmMain::*handler)())
{
    QAction* action = mnuFile->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

void TfrmMain::FormCreate()
{
    cursorX = cursorY = 0;
    dragging = false;
    cmbType->setCurrentIndex(Grass);
    cmbTool->setCurrentIndex(Pen);
    // Only the size is set; fileName is cleared so that the first Save asks for a name.
    cells.mapWidth = cells.mapHeight = MapCanvas::defaultSize;
    setScrollMaxima();
    DrawView();
    fileName.clear();
}

void TfrmMain::setMapSize(int width, int height)
{
    cells.mapWidth = width;
    cells.mapHeight = height;
}

void TfrmMain::setScrollMaxima()
{
    // A scroll bar's largest position leaves one full view of cells in sight.
    QSignalBlocker blockH(scbHorz), blockV(scbVert);
    // A 100-cell-wide map gives maximum 68, so the last position shows cells 68 to 99; a map of 32
    // cells or fewer gives 0.
    scbHorz->setMaximum(std::max(0, mapWidth() - viewCells));
    scbVert->setMaximum(std::max(0, mapHeight() - viewCells));
}

void TfrmMain::drawCell(int x, int y)
{
    // Map cell to screen cell by subtracting the scroll offsets; cells outside the view are
    // ignored, so callers may pass any map coordinate.
    int i = x - scbHorz->value(), j = y - scbVert->value();
    if (i < 0 || i >= viewCells || j < 0 || j >= viewCells)
        return;
    QColor colour = cells.inside(x, y) ? terrainColour(cells.cell(x, y)) : outsideMapColour;
    QPainter painter(&imgMap->image());
    painter.fillRect(i * cellPixels, j * cellPixels, cellPixels, cellPixels, colour);
}

void TfrmMain::DrawView()
{
    for (int i = 0; i < viewCells; ++i)
        for (int j = 0; j < viewCells; ++j)
            drawCell(scbHorz->value() + i, scbVert->value() + j);
    // update() only schedules the repaint, which happens once control returns to the event loop.
    imgMap->update();
}

void TfrmMain::placeRubberBand()
{
    // Both corner cells are included: anchor 3 and cursor 5 at scroll 0 give left 48 and width 3 *
    // 16 = 48.
    int left = (std::min(cursorX, anchorX) - scbHorz->value()) * cellPixels;
    int top = (std::min(cursorY, anchorY) - scbVert->value()) * cellPixels;
    int width = (std::abs(cursorX - anchorX) + 1) * cellPixels;
    int height = (std::abs(cursorY - anchorY) + 1) * cellPixels;
    shpBox->setGeometry(left, top, width, height);
}

void TfrmMain::paintCursorCell()
{
    if (cells.setCell(cursorX, cursorY, currentTerrain())) {
        drawCell(cursorX, cursorY);
        imgMap->update();
    }
}

void TfrmMain::imgMapMouseMove(Qt::KeyboardModifiers, int X, int Y)
{
    // Integer division gives the cell under the pointer. Coordinates outside the image, which
    // arrive while a button is held, can give cells outside the view.
    cursorX = X / cellPixels + scbHorz->value();
    cursorY = Y / cellPixels + scbVert->value();
    // With no button held only the cursor is tracked.
    if (!dragging)
        return;
    switch (cmbTool->currentIndex()) {
    case Pen:
        paintCursorCell();
        break;
    case Rect:
    case RectFill:
        placeRubberBand();
        break;
    default:
        break;
    }
}

void TfrmMain::imgMapMouseDown(Qt::MouseButton, Qt::KeyboardModifiers shift, int X, int Y)
{
    // The press names its own cell: a click right after a dialog closes
    // comes before any move.
    imgMapMouseMove(shift, X, Y);
    dragging = true;
    switch (cmbTool->currentIndex()) {
    case Pen:
        paintCursorCell();
        break;
    case Rect:
    case RectFill:
        // The anchor stays fixed for the whole drag, and the cursor gives the opposite corner.
        anchorX = cursorX;
        anchorY = cursorY;
        placeRubberBand();
        shpBox->show();
        shpBox->raise();
        break;
    default:
        break;
    }
}

void TfrmMain::imgMapMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    dragging = false;
    // Normalised to a top-left corner plus differences; anchor 5 and cursor 2 give x0 2 and dx 3
    // for a band four cells wide.
    int x0 = std::min(cursorX, anchorX), y0 = std::min(cursorY, anchorY);
    int dx = std::abs(cursorX - anchorX), dy = std::abs(cursorY - anchorY);
    switch (cmbTool->currentIndex()) {
    case Rect:
        OutlineRect(x0, y0, dx, dy);
        DrawView();
        break;
    case RectFill:
        FillCells(x0, y0, dx, dy);
        DrawView();
        break;
    case FloodFillTool: {
        QPainter painter(&imgMap->image());
        painter.setPen(Qt::black);
        // repaint() puts the notice on screen at once, because the fill runs before the event loop
        // could paint it; DrawView then paints over the notice.
        painter.drawText(QPoint(16, 16 + painter.fontMetrics().ascent()), QStringLiteral("Flooding Map"));
        painter.end();
        imgMap->repaint();
        // The terrain under the cursor is the one the fill replaces.
        FloodFill(cursorX, cursorY, cells.cell(cursorX, cursorY));
        DrawView();
        break;
    }
    default:
        break;
    }
    shpBox->hide();
}

void TfrmMain::OutlineRect(int x0, int y0, int dx, int dy) { cells.outlineRect(x0, y0, dx, dy, currentTerrain()); }
void TfrmMain::FillCells(int x0, int y0, int dx, int dy) { cells.fillCells(x0, y0, dx, dy, currentTerrain()); }

void TfrmMain::FloodFill(int x, int y, int32_t target)
{
    if (cells.inside(x, y))
        cells.floodFill(x, y, target, currentTerrain());
}

void TfrmMain::scbVertChange() { DrawView(); }
void TfrmMain::scbHorzChange() { DrawView(); }

void TfrmMain::itmNewClick()
{
    if (frmSize->exec() != QDialog::Accepted)
        return;
    // mapWidth and mapHeight now hold what the size dialog set through setMapSize.
    cells.newMap(mapWidth(), mapHeight());
    setScrollMaxima();
    fileName.clear();
    DrawView();
}

void TfrmMain::itmLoadClick()
{
    // An empty list means Cancel, or a test hook that chose nothing.
    QStringList chosen = runFileDialog(*dlgLoad);
    if (chosen.isEmpty())
        return;
    MapData map;
    std::string error;
    // A damaged file from another player leaves the map on screen as it was.
    if (!readMapFile(chosen.first().toStdString(), ShortMap::Refuse, map, error)) {
        showProblem(this, caption, error);
        return;
    }
    // Only a map that was read in full replaces the canvas; the scroll ranges and the view then
    // follow its size.
    cells.load(map);
    setScrollMaxima();
    DrawView();
    // Set last, so a failed load leaves Save pointing at the previous file.
    fileName = chosen.first();
}

void TfrmMain::itmSaveClick()
{
    if (fileName.isEmpty())
        itmSaveAsClick();
    else
        WriteMap();
}

void TfrmMain::itmSaveAsClick()
{
    QStringList chosen = runFileDialog(*dlgSave);
    if (chosen.isEmpty())
        return;
    // The name is kept even when the write fails, so the next Save tries the same file.
    fileName = chosen.first();
    WriteMap();
}

bool TfrmMain::WriteMap()
{
    std::string error;
    if (writeMapFile(fileName.toStdString(), cells.toMap(), error))
        return true;
    // The return value reports whether the file was written; the menu handlers ignore it.
    showProblem(this, caption, error);
    return false;
}

void TfrmMain::Exit1Click() { close(); }

} // namespace vxm
