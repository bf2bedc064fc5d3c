/*
 * A modeless points summary that prices either one copied unit type or the whole army read from
 * the main window. Caption boxes and value boxes are paired row by row in two group boxes. The
 * caller first calls SetUnitType, then Calculate, which resets every box to 0 and fills it from
 * typePoints or armyPoints. The window deletes itself on close, so each button press makes a fresh
 * one.
 */
#include "tools/armyeditor/Points.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "battle/data/points.h"
#include "tools/armyeditor/Main.h"

namespace vxm::army {

namespace {

// The label boxes are disabled edit boxes, bold on black, as designed.
QLineEdit* labelBox(QWidget* parent, const char* name, const QString& text, bool italic = false)
{
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    // Disabled so the caption cannot be edited or focused; the style sheet keeps it readable
    // despite that.
    box->setEnabled(false);
    QFont font = box->font();
    font.setBold(true);
    font.setItalic(italic);
    box->setFont(font);
    box->setStyleSheet(QStringLiteral("QLineEdit { background: black; color: white; }"));
    return box;
}

QLineEdit* valueBox(QWidget* parent, const char* name)
{
    // Every value starts at "0", the same figure Calculate resets to.
    auto* box = new QLineEdit(QStringLiteral("0"), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace

TfrmPoints::TfrmPoints(TfrmMain* main) : QDialog(main), frmMain(main)
{
    setObjectName(QStringLiteral("frmPoints"));
    setWindowTitle(QStringLiteral("Points Summary"));
    // Main creates a new window on each press and keeps no pointer, so deletion on close frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    grpParts = new QGroupBox(QStringLiteral("Parts Cost"), this);
    grpParts->setObjectName(QStringLiteral("grpParts"));
    Edit5 = labelBox(grpParts, "Edit5", QStringLiteral("Hull"));
    txtHull = valueBox(grpParts, "txtHull");
    Edit8 = labelBox(grpParts, "Edit8", QStringLiteral("Turret"));
    txtTurret = valueBox(grpParts, "txtTurret");
    Edit7 = labelBox(grpParts, "Edit7", QStringLiteral("Ammo1"));
    txtAmmo1 = valueBox(grpParts, "txtAmmo1");
    Edit6 = labelBox(grpParts, "Edit6", QStringLiteral("Ammo2"));
    txtAmmo2 = valueBox(grpParts, "txtAmmo2");
    grpTotal = new QGroupBox(QStringLiteral("Total"), this);
    grpTotal->setObjectName(QStringLiteral("grpTotal"));
    Edit10 = labelBox(grpTotal, "Edit10", QStringLiteral("Tank"), true);
    txtTotal = valueBox(grpTotal, "txtTotal");
    Edit11 = labelBox(grpTotal, "Edit11", QStringLiteral("Units"), true);
    txtUnits = valueBox(grpTotal, "txtUnits");

    auto* parts = new QGridLayout(grpParts);
    int row = 0;
    // Each caption sits left of its value, rows 0 to 3 in hull, turret, ammo order.
    for (auto [label, value] : {std::pair{Edit5, txtHull}, {Edit8, txtTurret}, {Edit7, txtAmmo1}, {Edit6, txtAmmo2}}) {
        parts->addWidget(label, row, 0);
        parts->addWidget(value, row, 1);
        ++row;
    }
    auto* total = new QGridLayout(grpTotal);
    total->addWidget(Edit10, 0, 0);
    total->addWidget(txtTotal, 0, 1);
    total->addWidget(Edit11, 1, 0);
    total->addWidget(txtUnits, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grpParts);
    layout->addWidget(grpTotal);

    resize(QSize(191, 168).expandedTo(minimumSizeHint()));
    setFixedSize(size());
}

void TfrmPoints::SetUnitType(const TUnitType* type)
{
    // A copy is kept, so later edits to the type, or its removal, do not change what this window
    // prices.
    if (type)
        unitType = *type;
    else
        unitType.reset();
}

void TfrmPoints::Calculate()
{
    for (QLineEdit* box : {txtHull, txtTurret, txtAmmo1, txtAmmo2, txtTotal, txtUnits})
        box->setText(QStringLiteral("0"));
    // The unit total applies only to a whole army, so it is hidden while one type is priced.
    Edit11->setVisible(!unitType);
    txtUnits->setVisible(!unitType);
    PointsFigures figures;
    if (unitType) {
        setWindowTitle(unitType->name);
        ArmyUnitType record;
        // WriteTo fills all fields except the unit count, which typePoints receives as the record
        // supplies it.
        unitType->WriteTo(record);
        figures = typePoints(record);
    } else {
        setWindowTitle(frmMain->ArmyName());
        // The army is taken as it stands on screen now, unsaved edits included.
        const ArmyFile army = frmMain->CurrentArmy();
        figures = armyPoints(army);
        txtUnits->setText(QString::number(totalUnits(army)));
    }
    txtHull->setText(QString::number(figures.hull));
    txtTurret->setText(QString::number(figures.turret));
    txtAmmo1->setText(QString::number(figures.ammo1));
    txtAmmo2->setText(QString::number(figures.ammo2));
    txtTotal->setText(QString::number(figures.total));
}

} // namespace vxm::army
