// VXMArmy: the army editor.
#include <QApplication>

#include "tools/armyeditor/Main.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Open edit dialogs and points windows must not keep the program alive
    // once the main window has closed.
    app.setQuitOnLastWindowClosed(false);
    vxm::army::TfrmMain frmMain;
    QObject::connect(&frmMain, &vxm::army::TfrmMain::closed, &app, &QApplication::quit);
    frmMain.show();
    return app.exec();
}
