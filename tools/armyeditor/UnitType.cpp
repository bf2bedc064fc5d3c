#include "tools/armyeditor/UnitType.h"

#include "tools/armyeditor/Fitting.h"

namespace vxm::army {

std::string toFileText(const QString& text)
{
    return text.toLatin1().toStdString();
}

QString fromFileText(const std::string& text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

void TUnitType::WriteTo(ArmyUnitType& record) const
{
    record.name = toFileText(name);
    record.hull = hull;
    record.turret = turret;
    record.shell1 = shell1;
    record.shell2 = shell2;
    record.ammo1 = ammo1;
    record.ammo2 = ammo2;
}

void TUnitType::ReadFrom(const ArmyUnitType& record)
{
    name = fromFileText(record.name);
    hull = record.hull;
    turret = record.turret;
    shell1 = record.shell1;
    shell2 = record.shell2;
    // The dialog offers 0..30 rounds; a file holding other figures would be
    // priced at rounds the dialog can never show.
    ammo1 = clampAmmo(record.ammo1);
    ammo2 = clampAmmo(record.ammo2);
}

} // namespace vxm::army
