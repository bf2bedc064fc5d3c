/*
 * Entry point of the map editor. Switches answered by answerInfoSwitches end the program with that
 * status before any Qt object exists; otherwise a QApplication is built, startInGameFolder runs
 * with the editor's names, and the main window is shown until the event loop ends.
 */
#include <iostream>

#include <QApplication>

#include "battle/data/programInfo.h"
#include "tools/common/gameFolder.h"
#include "tools/mapeditor/Main.h"

namespace {
const vxm::ProgramInfo mapEditInfo{
    "VXMMapEdit", "VXMMapEdit",
    "The Vexmoor map editor: paints maps cell by cell and loads and saves map files (.vxt); put\n"
    "them in basevxm/maps to play on them. Started outside a folder holding basevxm it works in\n"
    "the player's game folder, $XDG_DATA_HOME/vexmoor (~/.local/share/vexmoor).",
    ""};
} // namespace

int main(int argc, char** argv)
{
    if (std::optional<int> answered = vxm::answerInfoSwitches(argc, argv, mapEditInfo, std::cout))
        return *answered;
    QApplication app(argc, argv);
    vxm::startInGameFolder(QStringLiteral("vexmoor-mapedit"), QStringLiteral("Vexmoor Map Editor"));
    vxm::TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}
