// VXMSetup: the game launcher.
#include <iostream>

#include <QApplication>

#include "battle/data/programInfo.h"
#include "tools/common/gameFolder.h"
#include "tools/setup/Main.h"

namespace {
const vxm::ProgramInfo setupInfo{
    "VXMSetup", "VXMSetup",
    "The Vexmoor game launcher: picks a map and the armies and starts VXM for a hot-seat or an\n"
    "e-mail game. Started outside a folder holding basevxm it works in the player's game folder,\n"
    "$XDG_DATA_HOME/vexmoor (~/.local/share/vexmoor), made on first start with the sample armies.",
    ""};
} // namespace

int main(int argc, char** argv)
{
    if (std::optional<int> answered = vxm::answerInfoSwitches(argc, argv, setupInfo, std::cout))
        return *answered;
    QApplication app(argc, argv);
    vxm::startInGameFolder(QStringLiteral("vexmoor"), QStringLiteral("Vexmoor Game Setup"));
    vxm::setup::TfrmMain frmMain;
    frmMain.show();
    // A player starting the launcher wants a game, and a newcomer has no
    // armies picked yet: open one ready to play, as File > Quick Battle does.
    frmMain.OpenQuickBattle(true);
    return app.exec();
}
