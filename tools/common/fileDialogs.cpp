/*
 * Turns the tools' pipe-separated filter strings into Qt name filters, sets up a QFileDialog from
 * them and runs it, either modally or through a hook that tests install. setUpFileDialog must come
 * before runFileDialog. The hook sits in a function-local static and is checked on every run, so
 * once set it answers every dialog until an empty hook replaces it.
 */
#include "tools/common/fileDialogs.h"

#include <QDir>

namespace vxm {

namespace {
FileDialogHook& fileDialogHook()
{
    // A function-local static, so the hook exists on first use from any caller; it stays empty
    // until set.
    static FileDialogHook hook;
    return hook;
}
} // namespace

QStringList nameFilters(const QString& pipeFilter)
{
    QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Steps over description/pattern pairs. A trailing description with no pattern after it is
    // dropped, so three parts give one filter.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QString pattern = parts[i + 1].trimmed();
        // "*.*" means every file where it comes from; here it would hide
        // every file without a dot in its name.
        if (pattern == QStringLiteral("*.*")) {
            pattern = QStringLiteral("*");
            description.replace(QStringLiteral("(*.*)"), QStringLiteral("(*)"));
        }
        // "VXM Maps (*.vxt)" with "*.vxt" already ends in "(*.vxt)" and is kept as it is; "Maps"
        // with "*.vxt" becomes "Maps (*.vxt)".
        QString suffix = QStringLiteral("(") + pattern + QStringLiteral(")");
        if (description.endsWith(suffix))
            filters << description;
        else
            filters << description + QStringLiteral(" ") + suffix;
    }
    return filters;
}

void setUpFileDialog(QFileDialog& dialog, const QString& title, const QString& pipeFilter, const QString& defaultSuffix,
                     QFileDialog::AcceptMode mode, QFileDialog::FileMode fileMode)
{
    dialog.setWindowTitle(title);
    dialog.setNameFilters(nameFilters(pipeFilter));
    dialog.setDefaultSuffix(defaultSuffix);
    // The working directory is the game folder the tools chose at start-up.
    dialog.setDirectory(QDir::currentPath());
    dialog.setAcceptMode(mode);
    dialog.setFileMode(fileMode);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
}

QStringList runFileDialog(QFileDialog& dialog)
{
    if (fileDialogHook())
        return fileDialogHook()(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

void setFileDialogHook(FileDialogHook hook)
{
    fileDialogHook() = std::move(hook);
}

} // namespace vxm
