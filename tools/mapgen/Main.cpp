/*
 * Builds and drives the random generator's main window. The constructor lays out six labelled
 * scroll bars, Save and Generate buttons, a square preview and a three-panel status bar, then
 * wires every control to a slot. The width and height bars keep mapWidth, mapHeight and the
 * generator's size in step as they move. The other four bars are read only when Generate is
 * pressed, which fills a GenSettings, runs the generator with a callback that writes each stage
 * into the status bar, and redraws the preview. Save writes the generator's current map through
 * the shared map-file writer.
 */
#include "tools/mapgen/Main.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "tools/common/fileDialogs.h"
#include "tools/common/mapPreview.h"
#include "tools/common/messageBoxes.h"

namespace vxm {

namespace {
// Serves as the window title and as the title of the save error box.
const QString caption = QStringLiteral("Vexmoor Random Map Generator");
constexpr int previewSize = 512;
const QPoint loadingAt(240, 252);
constexpr int labelPixels = 16;
constexpr int panelWidth = 50;

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setPixelSize(labelPixels);
    label->setFont(font);
    return label;
}
} // namespace

TForm1::TForm1(uint32_t seed, QWidget* parent) : QMainWindow(parent), generator_(std::make_unique<MapGenerator>(seed))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(caption);

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    auto* left = new QVBoxLayout;
    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(1, 110);
    // A default GenSettings supplies every bar's start value, so the form opens with the settings
    // the command line uses when no option is given.
    GenSettings start;
    // Row 0 is the map height and row 1 the map width; row 4, also captioned Width, is the river
    // width. The ranges written here repeat those in settingRanges.
    scbSize2 = addSetting(grid, 0, lblSize2Label, "lblSize2Label", "Height", lblSize2, "lblSize2", "scbSize2", 64, 256,
                          start.height, 8);
    scbSize = addSetting(grid, 1, lblSizeLabel, "lblSizeLabel", "Width", lblSize, "lblSize", "scbSize", 64, 256,
                         start.width, 8);
    scbRoad = addSetting(grid, 2, lblRoadLabel, "lblRoadLabel", "Road", lblRoad, "lblRoad", "scbRoad", 0, 100,
                         start.road, 10);
    scbRivers = addSetting(grid, 3, lblRiverLabel, "lblRiverLabel", "Rivers", lblRivers, "lblRivers", "scbRivers", 0,
                           10, start.rivers, 1);
    scbWidth = addSetting(grid, 4, lblWidthLabel, "lblWidthLabel", "Width", lblWidth, "lblWidth", "scbWidth", 2, 20,
                          start.riverWidth, 1);
    scbWalls = addSetting(grid, 5, lblWallAmount, "lblWallAmount", "Walls", lblWalls, "lblWalls", "scbWalls", 0, 100,
                          start.walls, 10);
    left->addLayout(grid);
    left->addStretch(1);
    auto* buttons = new QHBoxLayout;
    btnSave = new QPushButton(QStringLiteral("&Save"), central);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnGenerate = new QPushButton(QStringLiteral("&Generate"), central);
    btnGenerate->setObjectName(QStringLiteral("btnGenerate"));
    buttons->addWidget(btnSave);
    buttons->addWidget(btnGenerate);
    left->addLayout(buttons);
    row->addLayout(left, 1);

    imgMap = new ImageView(previewSize, previewSize, central);
    imgMap->setObjectName(QStringLiteral("imgMap"));
    row->addWidget(imgMap, 0, Qt::AlignTop);
    setCentralWidget(central);

    sbrInfo = new QStatusBar(this);
    sbrInfo->setObjectName(QStringLiteral("sbrInfo"));
    sbrInfo->setSizeGripEnabled(false);
    // Panel 0 shows the width, panel 1 the height and panel 2 the current stage.
    for (std::size_t i = 0; i < sbrInfoPanels.size(); ++i) {
        sbrInfoPanels[i] = new QLabel(sbrInfo);
        sbrInfoPanels[i]->setMinimumWidth(panelWidth);
        // The last panel takes the rest of the bar, so the stage texts fit.
        sbrInfo->addPermanentWidget(sbrInfoPanels[i], i + 1 == sbrInfoPanels.size() ? 1 : 0);
    }
    setStatusBar(sbrInfo);

    dlgSave = new QFileDialog(this);
    dlgSave->setObjectName(QStringLiteral("dlgSave"));
    setUpFileDialog(*dlgSave, QStringLiteral("Save Map"), QStringLiteral("Vexmoor Map(*.vxt)|*.vxt"),
                    QStringLiteral("vxt"), QFileDialog::AcceptSave);

    // Connected only after addSetting has set the start values, so no slot runs during
    // construction.
    connect(scbSize2, &QScrollBar::valueChanged, this, &TForm1::scbSize2Change);
    connect(scbSize, &QScrollBar::valueChanged, this, &TForm1::scbSizeChange);
    connect(scbRoad, &QScrollBar::valueChanged, this, &TForm1::scbRoadChange);
    connect(scbRivers, &QScrollBar::valueChanged, this, &TForm1::scbRiversChange);
    connect(scbWidth, &QScrollBar::valueChanged, this, &TForm1::scbWidthChange);
    connect(scbWalls, &QScrollBar::valueChanged, this, &TForm1::scbWallsChange);
    connect(btnGenerate, &QPushButton::clicked, this, &TForm1::btnGenerateClick);
    connect(btnSave, &QPushButton::clicked, this, &TForm1::btnSaveClick);

    // Read back from the bars so the fields and the generator hold the start size before the first
    // Generate.
    mapWidth = scbSize->value();
    mapHeight = scbSize2->value();
    generator_->setSize(mapWidth, mapHeight);
    showSizePanels();
    resize(757, 568);
}

QScrollBar* TForm1::addSetting(QGridLayout* grid, int row, QLabel*& captionLabel, const char* captionName,
                               const QString& text, QLabel*& value, const char* valueName, const char* barName,
                               int low, int high, int start, int largeChange)
{
    QWidget* owner = this;
    captionLabel = makeLabel(owner, captionName, text);
    auto* bar = new QScrollBar(Qt::Horizontal, owner);
    bar->setObjectName(QString::fromLatin1(barName));
    bar->setRange(low, high);
    bar->setValue(start);
    bar->setSingleStep(1);
    bar->setPageStep(largeChange);
    value = makeLabel(owner, valueName, QString::number(start));
    // Room for three digits, the widest value any bar reaches (256).
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("000")));
    grid->addWidget(captionLabel, row, 0);
    grid->addWidget(bar, row, 1);
    grid->addWidget(value, row, 2);
    return bar;
}

void TForm1::showSizePanels()
{
    sbrInfoPanels[0]->setText(QStringLiteral("W=") + QString::number(mapWidth));
    sbrInfoPanels[1]->setText(QStringLiteral("H=") + QString::number(mapHeight));
}

void TForm1::showStage(const QString& text)
{
    // repaint paints at once instead of on a later event-loop pass, so each stage text shows while
    // generate() is still running in this thread.
    sbrInfoPanels[2]->setText(text);
    sbrInfoPanels[2]->repaint();
}

void TForm1::scbSize2Change()
{
    // The height bar updates its label and field, then passes both dimensions to the generator,
    // since setSize always takes the pair.
    lblSize2->setText(QString::number(scbSize2->value()));
    mapHeight = scbSize2->value();
    generator_->setSize(mapWidth, mapHeight);
    showSizePanels();
}

void TForm1::scbSizeChange()
{
    lblSize->setText(QString::number(scbSize->value()));
    mapWidth = scbSize->value();
    generator_->setSize(mapWidth, mapHeight);
    showSizePanels();
}

void TForm1::scbRoadChange() { lblRoad->setText(QString::number(scbRoad->value())); }
void TForm1::scbRiversChange() { lblRivers->setText(QString::number(scbRivers->value())); }
void TForm1::scbWidthChange() { lblWidth->setText(QString::number(scbWidth->value())); }
void TForm1::scbWallsChange() { lblWalls->setText(QString::number(scbWalls->value())); }

void TForm1::btnGenerateClick()
{
    // Width and height come from the fields, which the two size slots keep equal to the bars.
    GenSettings settings;
    settings.width = mapWidth;
    settings.height = mapHeight;
    settings.road = scbRoad->value();
    settings.rivers = scbRivers->value();
    settings.riverWidth = scbWidth->value();
    settings.walls = scbWalls->value();
    // Stage names arrive as plain char text and are read as Latin-1.
    generator_->generate(settings, [this](const char* text) { showStage(QString::fromLatin1(text)); });
    showStage(QStringLiteral("Redrawing map"));
    DrawPreview();
    // abandonedSteps was set by this generate's addLines; for example 12 gives "Complete, 12 wall
    // and road steps dropped: no Grass cell was left to start a line on".
    if (int dropped = generator_->abandonedSteps(); dropped > 0)
        showStage(QStringLiteral("Complete, ") + QString::fromStdString(droppedStepsNote(dropped)));
    else
        showStage(QStringLiteral("Complete"));
}

void TForm1::DrawPreview()
{
    // The notice is painted to the screen right away by repaint, before drawMapCells overwrites
    // the image; update then schedules the finished picture.
    drawLoadingNotice(imgMap->image(), loadingAt);
    imgMap->repaint();
    drawMapCells(imgMap->image(), generator_->map());
    imgMap->update();
}

void TForm1::btnSaveClick()
{
    // An empty list returns here without writing anything.
    QStringList chosen = runFileDialog(*dlgSave);
    if (chosen.isEmpty())
        return;
    std::string error;
    // Only the first chosen file is written; writeMapFile's error text is shown in a box titled
    // with caption.
    if (!writeMapFile(chosen.first().toStdString(), generator_->map(), error))
        showProblem(this, caption, error);
}

} // namespace vxm
