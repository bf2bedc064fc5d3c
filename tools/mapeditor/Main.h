// The map editor's window: a 32 x 32 cell view of the map at 16 pixels per
// cell, scrolled by two bars, painted with the tool and terrain chosen in the
// two lists at the top.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>

#include "tools/common/imageView.h"
#include "tools/mapeditor/mapCanvas.h"

namespace vxm {

class TfrmSize;

// The rubber band of the rectangle tools: aqua diagonal cross hatch over
// the map, with a black border.
class HatchedBox : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);

    static constexpr int viewCells = 32;
    static constexpr int cellPixels = 16;

    MapCanvas cells;
    int cursorX = 0, cursorY = 0;
    int anchorX = 0, anchorY = 0;
    bool dragging = false;
    QString fileName;

    int mapWidth() const { return cells.mapWidth; }
    int mapHeight() const { return cells.mapHeight; }
    // What the size dialog's Ok hands over.
    void setMapSize(int width, int height);

    QComboBox* cmbTool;
    QComboBox* cmbType;
    ImageView* imgMap;
    HatchedBox* shpBox;
    QScrollBar* scbVert;
    QScrollBar* scbHorz;
    QMenuBar* MainMenu1;
    QMenu* mnuFile;
    QAction* itmNew;
    QAction* itmLoad;
    QAction* itmSave;
    QAction* itmSaveAs;
    QAction* Exit1;
    QFileDialog* dlgLoad;
    QFileDialog* dlgSave;
    TfrmSize* frmSize;

    void DrawView();
    void OutlineRect(int x0, int y0, int dx, int dy);
    void FillCells(int x0, int y0, int dx, int dy);
    void FloodFill(int x, int y, int32_t target);
    bool WriteMap();

public slots:
    void FormCreate();
    void imgMapMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int X, int Y);
    void imgMapMouseMove(Qt::KeyboardModifiers shift, int X, int Y);
    void imgMapMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int X, int Y);
    void scbVertChange();
    void scbHorzChange();
    void itmNewClick();
    void itmLoadClick();
    void itmSaveClick();
    void itmSaveAsClick();
    void Exit1Click();

private:
    QAction* addItem(const char* name, const QString& text, QKeySequence shortcut, void (TfrmMain::*handler)());
    void setScrollMaxima();
    void drawCell(int x, int y);
    void paintCursorCell();
    void placeRubberBand();
    int32_t currentTerrain() const { return cmbType->currentIndex(); }
};

} // namespace vxm
