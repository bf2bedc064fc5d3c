// One unit type of the army being edited: its name, hull, turret and two
// shell slots with their rounds. The count of units of the type lives in the
// main window's count list, beside the type's row.
#pragma once

#include <cstdint>
#include <string>

#include <QString>

#include "battle/data/armyFile.h"

namespace vxm::army {

// Names pass through army files as 8-bit text; one character is one byte,
// so the 63-character limit of the readers is a limit the edit boxes can set.
std::string toFileText(const QString& text);
QString fromFileText(const std::string& text);

class TUnitType {
public:
    TUnitType() = default;
    explicit TUnitType(const QString& typeName) : name(typeName) {}
    TUnitType(const TUnitType&) = default;
    TUnitType& operator=(const TUnitType&) = default;

    // One type record of the army file; the unit count is the caller's.
    void WriteTo(ArmyUnitType& record) const;
    void ReadFrom(const ArmyUnitType& record);

    QString name = QStringLiteral("New Type");
    int32_t hull = -1;
    int32_t turret = -1;
    int32_t shell1 = -1;
    int32_t shell2 = -1;
    int32_t ammo1 = 0;
    int32_t ammo2 = 0;
};

} // namespace vxm::army
