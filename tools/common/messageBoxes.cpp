#include "tools/common/messageBoxes.h"

#include <QMessageBox>

namespace vxm {

namespace {
MessageHook& messageHook()
{
    static MessageHook hook;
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

} // namespace vxm
