// Open and save dialogs set up from the tools' filter strings.
//
// The forms keep their dialogs as members (dlgLoad, dlgSave, ...) and write
// the filters as "Description|pattern|Description|pattern"; this turns them
// into Qt's name filters. Tests answer the dialogs through a hook instead of
// running them modally.
#pragma once

#include <functional>

#include <QFileDialog>
#include <QString>
#include <QStringList>

namespace vxm {

// "VXM Maps (*.vxt)|*.vxt|All Files (*.*)|*.*" -> {"VXM Maps (*.vxt)", "All Files (*.*)"}.
// A description that does not already end in its pattern gets it appended in
// parentheses, so the dialog filters by the pattern and not by whatever the
// description happens to hold in parentheses.
QStringList nameFilters(const QString& pipeFilter);

// Title, filters, default suffix, initial directory (the working directory,
// which is the game folder) and the mode. The
// dialogs never ask before overwriting: choosing a file is the answer.
void setUpFileDialog(QFileDialog& dialog, const QString& title, const QString& pipeFilter, const QString& defaultSuffix,
                     QFileDialog::AcceptMode mode, QFileDialog::FileMode fileMode = QFileDialog::AnyFile);

// Runs the dialog modally; the chosen files, or an empty list on Cancel.
QStringList runFileDialog(QFileDialog& dialog);

using FileDialogHook = std::function<QStringList(QFileDialog& dialog)>;
// Pass an empty hook to run real dialogs again.
void setFileDialogHook(FileDialogHook hook);

} // namespace vxm
