/*
 * Builds the modal "Warning" dialog and turns the button pressed into a WarningAnswer. Each button
 * ends the dialog through done() with its own Result code. Ask maps the code that exec() returns
 * to Save, Ok or Cancel. When a hook has been set through setAnswerHook, Ask returns the hook's
 * answer and never shows the window.
 */
#include "tools/armyeditor/CloseDLG.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vxm::army {

namespace {
std::function<WarningAnswer()>& answerHook()
{
    // A function-local static holds one hook for every dialog in the process and is created on
    // first use.
    static std::function<WarningAnswer()> hook;
    return hook;
}
} // namespace

TfrmCloseDLG::TfrmCloseDLG(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCloseDLG"));
    setWindowTitle(QStringLiteral("Warning"));
    setModal(true);

    lblModified = new QLabel(QStringLiteral("The army has been modified."), this);
    lblSure = new QLabel(QStringLiteral("Are you sure?"), this);
    btnSave = new QPushButton(QStringLiteral("&Save"), this);
    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    lblModified->setObjectName(QStringLiteral("lblModified"));
    lblSure->setObjectName(QStringLiteral("lblSure"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // As the default button, Save is the one that Enter presses.
    btnSave->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSave);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblModified);
    layout->addWidget(lblSure);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Each button passes its Result code to done(), which ends exec() with that value for Ask to
    // map.
    connect(btnSave, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

WarningAnswer TfrmCloseDLG::Ask()
{
    // A non-empty hook answers in place of the window, so no modal loop runs.
    if (answerHook())
        return answerHook()();
    switch (exec()) {
    case mrYes:
        return WarningAnswer::Save;
    case mrOk:
        return WarningAnswer::Ok;
    default:
        return WarningAnswer::Cancel; // also the window's close box
    }
}

void TfrmCloseDLG::setAnswerHook(std::function<WarningAnswer()> hook)
{
    answerHook() = std::move(hook);
}

} // namespace vxm::army
