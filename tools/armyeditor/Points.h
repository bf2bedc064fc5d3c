// The points summary: what one unit type, or the whole army, is worth, split
// into hull, turret and the two shell slots. The figures are those of the
// moment the window opened; nothing recalculates them afterwards.
#pragma once

#include <optional>

#include <QDialog>

#include "tools/armyeditor/UnitType.h"

class QGroupBox;
class QLineEdit;

namespace vxm::army {

class TfrmMain;

class TfrmPoints : public QDialog {
    Q_OBJECT
public:
    // The army is read from the main window when no single type is priced.
    explicit TfrmPoints(TfrmMain* frmMain);

    // A copy of the type to price, or none for the whole army.
    void SetUnitType(const TUnitType* type);
    void Calculate();

    QGroupBox* grpParts;
    QLineEdit* Edit5;
    QLineEdit* txtHull;
    QLineEdit* Edit8;
    QLineEdit* txtTurret;
    QLineEdit* Edit7;
    QLineEdit* txtAmmo1;
    QLineEdit* Edit6;
    QLineEdit* txtAmmo2;
    QGroupBox* grpTotal;
    QLineEdit* Edit10;
    QLineEdit* txtTotal;
    // The army's unit total beside its points, so that a player sees the
    // army nearing the slots the battle has; hidden when one type is priced.
    QLineEdit* Edit11;
    QLineEdit* txtUnits;

private:
    TfrmMain* frmMain;
    std::optional<TUnitType> unitType;
};

} // namespace vxm::army
