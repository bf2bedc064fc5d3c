// The army editor's own save, run over and over with two army names that
// differ in length, for the kill test. Usage: armyEditorVictim PATH [COUNT [HELD]]
// (HELD, 0 or 1, is the name the file holds now: the first save writes the other).
// Its standard output says "b" and "e" as each save begins and ends.
#include <QApplication>
#include <QLineEdit>

#include <unistd.h>

#include <cstdlib>

#include "tools/armyeditor/Main.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const long count = argc > 2 ? std::atol(argv[2]) : -1;
    const long held = argc > 3 ? std::atol(argv[3]) % 2 : 0;
    // Nothing is ever shown: no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vxm::army::TfrmMain form;
    for (long i = 0; count < 0 || i < count; ++i) {
        form.txtArmyName->setText((held + 1 + i) % 2 == 1 ? QStringLiteral("Bravo Company of the Northern Marches")
                                             : QStringLiteral("Alpha"));
        (void)!::write(1, "b", 1);
        if (!form.SaveToFile(path))
            return 1;
        (void)!::write(1, "e", 1);
    }
    return 0;
}
