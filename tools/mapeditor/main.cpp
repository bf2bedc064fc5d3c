#include <QApplication>

#include "tools/mapeditor/Main.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    vxm::TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}
