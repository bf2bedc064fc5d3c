// The generator's window: the settings as scroll bars, Generate and Save, and
// a 512 x 512 preview of the whole map.
#pragma once

#include <array>
#include <memory>

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>

#include "tools/common/imageView.h"
#include "tools/mapgen/mapGenerator.h"

namespace vxm {

// The generator window. Its widgets are public members, and mapWidth and mapHeight carry the
// chosen size between the size-bar slots and Generate.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(uint32_t seed, QWidget* parent = nullptr);

    // The generator's state, including its random sequence, persists across Generate presses for
    // as long as the window lives.
    MapGenerator& generator() { return *generator_; }
    // Mirror scbSize and scbSize2; the constructor reads them back from the bars.
    int mapWidth = 64;
    int mapHeight = 64;

    QLabel* lblSize2Label;
    QScrollBar* scbSize2;
    QLabel* lblSize2;
    QLabel* lblSizeLabel;
    QScrollBar* scbSize;
    QLabel* lblSize;
    QLabel* lblRoadLabel;
    QScrollBar* scbRoad;
    QLabel* lblRoad;
    QLabel* lblRiverLabel;
    QScrollBar* scbRivers;
    QLabel* lblRivers;
    QLabel* lblWidthLabel;
    QScrollBar* scbWidth;
    QLabel* lblWidth;
    QLabel* lblWallAmount;
    QScrollBar* scbWalls;
    QLabel* lblWalls;
    QPushButton* btnSave;
    QPushButton* btnGenerate;
    ImageView* imgMap;
    QStatusBar* sbrInfo;
    // Panels 0 and 1 show W= and H= of the current size and panel 2 the stage text; only the last
    // one stretches.
    std::array<QLabel*, 3> sbrInfoPanels;
    QFileDialog* dlgSave;

    // Shows the loading notice, then the whole generated map.
    void DrawPreview();

public slots:
    void scbSize2Change();
    void scbSizeChange();
    void scbRoadChange();
    void scbRiversChange();
    void scbWidthChange();
    void scbWallsChange();
    void btnGenerateClick();
    void btnSaveClick();

private:
    QScrollBar* addSetting(QGridLayout* grid, int row, QLabel*& caption, const char* captionName,
                           const QString& text, QLabel*& value, const char* valueName, const char* barName, int low,
                           int high, int start, int largeChange);
    void showSizePanels();
    void showStage(const QString& text);

    // Created with the constructor's seed and never reseeded here, so successive Generate presses
    // continue one random sequence.
    std::unique_ptr<MapGenerator> generator_;
};

} // namespace vxm
