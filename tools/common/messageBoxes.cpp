/*
 * Shows warnings and accept/cancel questions, or hands them to hooks that tests set. Each hook
 * lives in a function-local static; while it is non-empty it replaces the box entirely and
 * receives neither the parent nor the accept label.
 */
#include "tools/common/messageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

namespace vxm {

namespace {
MessageHook& messageHook()
{
    static MessageHook hook;
    return hook;
}
QuestionHook& questionHook()
{
    static QuestionHook hook;
    return hook;
}
} // namespace

QString fileProblem(const QString& path, const QString& reason)
{
    return path + QStringLiteral(": ") + reason;
}

void showProblem(QWidget* parent, const QString& title, const QString& text)
{
    if (messageHook()) {
        messageHook()(title, text);
        return;
    }
    QMessageBox::warning(parent, title, text);
}

void setMessageHook(MessageHook hook)
{
    messageHook() = std::move(hook);
}

bool askToGoOn(QWidget* parent, const QString& title, const QString& text, const QString& accept)
{
    if (questionHook())
        return questionHook()(title, text);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(accept, QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(QMessageBox::Cancel);
    // Cancel is the default, so pressing Enter loses nothing.
    box.setDefaultButton(no);
    box.exec();
    // Any answer other than the accept button, including closing the box, gives false.
    return box.clickedButton() == yes;
}

void setQuestionHook(QuestionHook hook)
{
    questionHook() = std::move(hook);
}

} // namespace vxm
