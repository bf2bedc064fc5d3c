// VXMSetup: the game launcher.
#include <QApplication>

#include "tools/setup/Main.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    vxm::setup::TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}
