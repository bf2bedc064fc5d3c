// The map size dialog of New; it keeps its positions from one use to the next.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

namespace vxm {

class TfrmMain;

class TfrmSize : public QDialog {
    Q_OBJECT
public:
    TfrmSize(TfrmMain* frmMain, QWidget* parent = nullptr);

    QLabel* lblXLabel;
    QLabel* lblX;
    QScrollBar* scbX;
    QLabel* lblYLabel;
    QLabel* lblY;
    QScrollBar* scbY;
    QPushButton* btnOk;
    QPushButton* btnCancel;

public slots:
    void scbXChange();
    void scbYChange();
    void btnOkClick();

private:
    TfrmMain* frmMain_;
};

} // namespace vxm
