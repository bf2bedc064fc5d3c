// The "Warning" dialog shown before New, Load or closing drops an army with
// unsaved changes. Its answer decides the path of the warning protocol.
#pragma once

#include <functional>

#include <QDialog>

#include "tools/armyeditor/Warning.h"

class QLabel;
class QPushButton;

namespace vxm::army {

class TfrmCloseDLG : public QDialog {
    Q_OBJECT
public:
    // The dialog's results, one per button.
    enum Result { mrOk = 1, mrCancel = 2, mrYes = 6 };

    explicit TfrmCloseDLG(QWidget* parent = nullptr);

    // Shows the dialog modally (or asks the hook, when one is set).
    WarningAnswer Ask();

    // Tests answer through this instead of a modal window; empty to show it.
    static void setAnswerHook(std::function<WarningAnswer()> hook);

    QLabel* lblModified;
    QLabel* lblSure;
    QPushButton* btnSave;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};

} // namespace vxm::army
