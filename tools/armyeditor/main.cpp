// VXMArmy: the army editor.
#include <iostream>

#include <QApplication>

#include "battle/data/programInfo.h"
#include "tools/armyeditor/Main.h"
#include "tools/common/gameFolder.h"

namespace {
const vxm::ProgramInfo armyInfo{
    "VXMArmy", "VXMArmy",
    "The Vexmoor army editor: composes unit types from the catalogue, prices them in points and\n"
    "saves army files (.vxa). Started outside a folder holding basevxm it works in the player's\n"
    "game folder, $XDG_DATA_HOME/vexmoor (~/.local/share/vexmoor).",
    ""};
} // namespace

int main(int argc, char** argv)
{
    if (std::optional<int> answered = vxm::answerInfoSwitches(argc, argv, armyInfo, std::cout))
        return *answered;
    QApplication app(argc, argv);
    vxm::startInGameFolder(QStringLiteral("vexmoor-army"), QStringLiteral("Vexmoor Army Editor"));
    // Open edit dialogs and points windows must not keep the program alive
    // once the main window has closed.
    app.setQuitOnLastWindowClosed(false);
    vxm::army::TfrmMain frmMain;
    QObject::connect(&frmMain, &vxm::army::TfrmMain::closed, &app, &QApplication::quit);
    frmMain.show();
    return app.exec();
}
