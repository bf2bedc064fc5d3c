// Message boxes for files that cannot be read or written.
//
// The sentence always names the file and the reason; the readers of
// battle/core already phrase theirs that way, and fileProblem() does it for
// errors that come from Qt. Tests replace the box by a recorder so that no
// modal window blocks them.
#pragma once

#include <functional>
#include <string>

#include <QString>

class QWidget;

namespace vxm {

// "<file>: <reason>"
QString fileProblem(const QString& path, const QString& reason);

// Shows a warning box with the given title and text (or hands both to the
// hook, when one is set).
void showProblem(QWidget* parent, const QString& title, const QString& text);
inline void showProblem(QWidget* parent, const QString& title, const std::string& text)
{
    showProblem(parent, title, QString::fromStdString(text));
}

using MessageHook = std::function<void(const QString& title, const QString& text)>;
// Pass an empty hook to show real boxes again.
void setMessageHook(MessageHook hook);

// Asks before something is lost: true for `accept` (the first button), false
// for Cancel, which is also the default. Tests answer through the hook.
bool askToGoOn(QWidget* parent, const QString& title, const QString& text, const QString& accept);
using QuestionHook = std::function<bool(const QString& title, const QString& text)>;
void setQuestionHook(QuestionHook hook);

} // namespace vxm
