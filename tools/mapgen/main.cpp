#include <ctime>
#include <iostream>

#include <QApplication>

#include "tools/mapgen/Main.h"

int main(int argc, char** argv)
{
    uint32_t now = uint32_t(std::time(nullptr));
    // Scripts and tests make maps without a window (and without a display).
    if (vxm::wantsCommandLine(argc, argv)) {
        std::string error;
        int status = vxm::runCommandLine(std::vector<std::string>(argv + 1, argv + argc), now, error);
        if (status != 0)
            std::cerr << error << '\n';
        return status;
    }
    QApplication app(argc, argv);
    vxm::TForm1 Form1(now);
    Form1.show();
    return app.exec();
}
