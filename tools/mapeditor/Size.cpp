/*
 * The map size dialog. Two horizontal scroll bars choose a width and a height in 64..256, and the
 * labels beside them echo each value as it changes. Ok hands both values to the main window's
 * setMapSize and closes with accept; Cancel closes with reject and changes nothing. Nothing here
 * resets the bars, so a dialog object shown again opens at its last positions.
 */
#include "tools/mapeditor/Size.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include "tools/mapeditor/Main.h"

namespace vxm {

namespace {
// Both bars run from 64 to 256; an arrow moves 1 and a click in the trough moves 16.
constexpr int smallest = 64, largest = 256, largeChange = 16;

QScrollBar* sizeBar(QWidget* parent, const char* name)
{
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(smallest, largest);
    bar->setValue(smallest);
    bar->setSingleStep(1);
    bar->setPageStep(largeChange);
    bar->setMinimumWidth(160);
    return bar;
}

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}
} // namespace

TfrmSize::TfrmSize(TfrmMain* frmMain, QWidget* parent) : QDialog(parent), frmMain_(frmMain)
{
    setObjectName(QStringLiteral("frmSize"));
    setWindowTitle(QStringLiteral("Map Size"));
    lblXLabel = label(this, "lblXLabel", QStringLiteral("X"));
    // Set to "64" here to match the bars' start value: setValue runs before the valueChanged
    // connections exist, so the slots never write this first text.
    lblX = label(this, "lblX", QStringLiteral("64"));
    scbX = sizeBar(this, "scbX");
    lblYLabel = label(this, "lblYLabel", QStringLiteral("Y"));
    lblY = label(this, "lblY", QStringLiteral("64"));
    scbY = sizeBar(this, "scbY");
    // Reserves room for four digits, so no value up to 256 makes the label grow and shift the
    // grid.
    lblX->setMinimumWidth(lblX->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
    lblY->setMinimumWidth(lblX->minimumWidth());
    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(lblXLabel, 0, 0);
    grid->addWidget(scbX, 0, 1);
    grid->addWidget(lblX, 0, 2);
    grid->addWidget(lblYLabel, 1, 0);
    grid->addWidget(scbY, 1, 1);
    grid->addWidget(lblY, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 2, 0, 1, 3);
    // The dialog takes the layout's size hint and cannot be resized by the user.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(scbX, &QScrollBar::valueChanged, this, &TfrmSize::scbXChange);
    connect(scbY, &QScrollBar::valueChanged, this, &TfrmSize::scbYChange);
    connect(btnOk, &QPushButton::clicked, this, &TfrmSize::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSize::scbXChange() { lblX->setText(QString::number(scbX->value())); }
void TfrmSize::scbYChange() { lblY->setText(QString::number(scbY->value())); }

void TfrmSize::btnOkClick()
{
    // The values pass through unchecked; the bar ranges already hold them to 64..256.
    frmMain_->setMapSize(scbX->value(), scbY->value());
    accept();
}

} // namespace vxm
