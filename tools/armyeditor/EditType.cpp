/*
 * Builds and drives the unit-type editor. The constructor lays out the controls, then FormCreate
 * loads the edited type. Choosing a hull runs cmbHullChange, which refills the turret list and
 * records in turretOfItem the turret-table index behind each item. cmbTurretChange then refills
 * both shell lists for that turret. FillFromControls maps list positions and shell names back to
 * table indices; OK writes the result into the edited type, and Calc Points writes it into a copy.
 */
#include "tools/armyeditor/EditType.h"
#include "tools/common/named.h"

#include <algorithm>

#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "battle/data/catalogue.h"
#include "tools/armyeditor/Fitting.h"
#include "tools/armyeditor/Main.h"
#include "tools/armyeditor/Points.h"

namespace vxm::army {

using vxm::tools::named;

namespace {

// The spin edits take no typing: the arrows and the ammo rule are the only
// way in.
QSpinBox* ammoSpin(QWidget* parent, const char* name)
{
    // The range is 0 to maxAmmo; with keyboard tracking off, typed text would reach the value only
    // when editing finishes.
    auto* spin = named(new QSpinBox(parent), name);
    spin->setRange(0, maxAmmo);
    spin->setKeyboardTracking(false);
    // The spin box's inner line edit is made read-only, which still leaves stepping enabled.
    spin->findChild<QLineEdit*>()->setReadOnly(true);
    return spin;
}

// Wide enough for the longest part name of the catalogue whatever the list
// holds when the dialog first shows: a dialog opened on an empty type would
// otherwise size its lists to nothing and cut the names chosen later.
void fitLongestPartName(QComboBox* combo)
{
    int widest = 0;
    auto measure = [&](const char* name) {
        // Measures in the combo's own font, so the width matches what is drawn.
        widest = std::max(widest, combo->fontMetrics().horizontalAdvance(QString::fromLatin1(name)));
    };
    for (const HullType& hull : hullTypes)
        measure(hull.name);
    for (const TurretType& turret : turretTypes)
        measure(turret.name);
    for (const ShellType& shell : shellTypes)
        measure(shell.name);
    QStyleOptionComboBox option;
    option.initFrom(combo);
    const QSize content(widest, combo->fontMetrics().height());
    // sizeFromContents adds the frame and arrow space of the style, so the widest name fits whole
    // inside the box.
    combo->setMinimumWidth(combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, combo).width());
}

void clampSpin(QSpinBox* spin)
{
    const QString text = spin->text();
    // Empty text is left alone rather than read as zero.
    if (text.isEmpty())
        return;
    // The text is read as a 64-bit integer; text that does not parse gives 0.
    int clamped = clampAmmo(text.toLongLong());
    // Setting only on a difference ends the loop: setValue raises textChanged again, and the
    // second pass finds the value already clamped.
    if (spin->value() != clamped)
        spin->setValue(clamped);
}

} // namespace

TfrmEditType::TfrmEditType(TUnitType* type, TfrmMain* main) : QDialog(main), edited(type), frmMain(main)
{
    setObjectName(QStringLiteral("frmEditType"));
    setWindowTitle(QStringLiteral("Edit Unit Type"));
    // Closing deletes the dialog, so a pointer to it is stale after close.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    BuildControls();
    FormCreate();
    // At least 277 by 199 and at least the layout's minimum, then fixed at that size.
    resize(QSize(277, 199).expandedTo(minimumSizeHint()));
    setFixedSize(size());
}

void TfrmEditType::BuildControls()
{
    txtUnitName = named(new QLineEdit(this), "txtUnitName");
    txtUnitName->setMaxLength(int(maxNameLength));
    grpTank = named(new QGroupBox(QStringLiteral("Tank Parts"), this), "grpTank");
    cmbHull = named(new QComboBox(grpTank), "cmbHull");
    cmbTurret = named(new QComboBox(grpTank), "cmbTurret");
    grpAmmo = named(new QGroupBox(QStringLiteral("Ammo Stocks"), this), "grpAmmo");
    cmbShell1 = named(new QComboBox(grpAmmo), "cmbShell1");
    cmbShell2 = named(new QComboBox(grpAmmo), "cmbShell2");
    spnAmmo1 = ammoSpin(grpAmmo, "spnAmmo1");
    spnAmmo2 = ammoSpin(grpAmmo, "spnAmmo2");
    btnOk = named(new QPushButton(QStringLiteral("&Ok"), this), "btnOk");
    btnCancel = named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    btnPoints = named(new QPushButton(QStringLiteral("Calc &Points"), this), "btnPoints");
    for (QComboBox* combo : {cmbHull, cmbTurret, cmbShell1, cmbShell2})
        fitLongestPartName(combo);
    // With auto-default off on all three buttons, none becomes the Enter key's button, so Enter in
    // the name field neither stores nor closes.
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    btnPoints->setAutoDefault(false);

    auto* tank = new QVBoxLayout(grpTank);
    tank->addWidget(cmbHull);
    tank->addWidget(cmbTurret);
    auto* ammo = new QGridLayout(grpAmmo);
    ammo->addWidget(cmbShell1, 0, 0);
    ammo->addWidget(spnAmmo1, 0, 1);
    ammo->addWidget(cmbShell2, 1, 0);
    ammo->addWidget(spnAmmo2, 1, 1);
    ammo->setColumnStretch(0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnPoints);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtUnitName);
    layout->addWidget(grpTank);
    layout->addWidget(grpAmmo);
    layout->addLayout(buttons);

    // `activated` is the user's choice only; refilling a list from code must
    // not run the change logic a second time.
    connect(cmbHull, &QComboBox::activated, this, &TfrmEditType::cmbHullChange);
    connect(cmbTurret, &QComboBox::activated, this, &TfrmEditType::cmbTurretChange);
    // textChanged fires on every step and on setValue, so each change is clamped.
    connect(spnAmmo1, &QSpinBox::textChanged, this, &TfrmEditType::spnAmmo1Change);
    connect(spnAmmo2, &QSpinBox::textChanged, this, &TfrmEditType::spnAmmo2Change);
    connect(btnOk, &QPushButton::clicked, this, &TfrmEditType::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmEditType::btnCancelClick);
    connect(btnPoints, &QPushButton::clicked, this, &TfrmEditType::btnPointsClick);
}

void TfrmEditType::FormCreate()
{
    txtUnitName->setText(edited->name);
    cmbHull->clear();
    cmbTurret->clear();
    turretOfItem.clear();
    for (int h = 0; h < offeredHullCount; ++h)
        cmbHull->addItem(QString::fromLatin1(hullTypes[std::size_t(h)].name));
    // A hull outside the offered range selects nothing, and cmbHullChange then leaves the turret
    // and shell lists empty.
    cmbHull->setCurrentIndex(edited->hull >= 0 && edited->hull < offeredHullCount ? edited->hull : -1);
    cmbHullChange();

    // The search is for the item whose table index is the stored turret; it stays -1 when the
    // turret is -1 or not offered for this hull.
    int turretItem = -1;
    for (std::size_t i = 0; i < turretOfItem.size(); ++i)
        if (edited->turret != -1 && turretOfItem[i] == edited->turret)
            turretItem = int(i);
    cmbTurret->setCurrentIndex(turretItem);
    // The shell lists must be refilled for this turret before ShellItemOf searches them.
    cmbTurretChange();

    // Both slots look in cmbShell1, because the two lists are filled identically.
    cmbShell1->setCurrentIndex(ShellItemOf(edited->shell1));
    cmbShell2->setCurrentIndex(ShellItemOf(edited->shell2));
    spnAmmo1->setValue(clampAmmo(edited->ammo1));
    spnAmmo2->setValue(clampAmmo(edited->ammo2));
}

void TfrmEditType::cmbHullChange()
{
    // Clearing the turret list and refilling the shells first empties the shell lists even when no
    // hull is chosen.
    cmbTurret->clear();
    turretOfItem.clear();
    cmbTurretChange();
    if (cmbHull->currentText().isEmpty())
        return;
    for (int t : turretsOffered(cmbHull->currentIndex())) {
        turretOfItem.push_back(t);
        cmbTurret->addItem(QString::fromLatin1(turretTypes[std::size_t(t)].name));
    }
    // The first turret is preselected, and its shells are offered at once.
    cmbTurret->setCurrentIndex(cmbTurret->count() > 0 ? 0 : -1);
    cmbTurretChange();
}

void TfrmEditType::cmbTurretChange()
{
    cmbShell1->clear();
    cmbShell2->clear();
    int item = cmbTurret->currentIndex();
    // This covers no selection and an item with no recorded turret.
    if (item < 0 || std::size_t(item) >= turretOfItem.size())
        return;
    for (int s : shellsOffered(turretOfItem[std::size_t(item)])) {
        const QString name = QString::fromLatin1(shellTypes[std::size_t(s)].name);
        cmbShell1->addItem(name);
        cmbShell2->addItem(name);
    }
    // The shells start unselected after every turret change.
    cmbShell1->setCurrentIndex(-1);
    cmbShell2->setCurrentIndex(-1);
}

void TfrmEditType::spnAmmo1Change()
{
    clampSpin(spnAmmo1);
}

void TfrmEditType::spnAmmo2Change()
{
    clampSpin(spnAmmo2);
}

int TfrmEditType::ShellIndexOfName(const QString& text) const
{
    // This is a linear search of the table, and the first name that matches wins.
    for (int s = 0; s < shellTypeCount; ++s)
        if (text == QString::fromLatin1(shellTypes[std::size_t(s)].name))
            return s;
    return -1;
}

int TfrmEditType::ShellItemOf(int shell) const
{
    if (!validShell(shell))
        return -1;
    // Returns -1 when the current turret does not offer that shell.
    return cmbShell1->findText(QString::fromLatin1(shellTypes[std::size_t(shell)].name), Qt::MatchExactly);
}

void TfrmEditType::FillFromControls(TUnitType& type) const
{
    type.name = txtUnitName->text();
    // The hull list is filled in table order from 0, so its position is the hull index.
    type.hull = cmbHull->currentIndex();
    int item = cmbTurret->currentIndex();
    // An item maps through turretOfItem to the table: with {4, 7} and item 1, the turret is 7.
    type.turret = cmbTurret->currentText().isEmpty() || item < 0 ? -1 : turretOfItem[std::size_t(item)];
    // The shell lists keep no index map, so each shell is found again by its name.
    type.shell1 = ShellIndexOfName(cmbShell1->currentText());
    type.shell2 = ShellIndexOfName(cmbShell2->currentText());
    type.ammo1 = spnAmmo1->value();
    type.ammo2 = spnAmmo2->value();
}

void TfrmEditType::btnOkClick()
{
    // A second click after closing finds edited null and stores nothing.
    if (!edited)
        return;
    FillFromControls(*edited);
    frmMain->RefreshTypeNames();
    CloseWithoutStoring();
}

void TfrmEditType::btnCancelClick()
{
    CloseWithoutStoring();
}

void TfrmEditType::CloseWithoutStoring()
{
    // From here on unitType() returns null.
    edited = nullptr;
    close();
}

void TfrmEditType::btnPointsClick()
{
    // The calculation uses a copy, so the edited type is not changed; without a type, the defaults
    // are used.
    TUnitType copy = edited ? *edited : TUnitType();
    FillFromControls(copy);
    // Parented to the main window, so the points window does not depend on this dialog, which
    // deletes itself on close.
    auto* points = new TfrmPoints(frmMain);
    points->SetUnitType(&copy);
    points->Calculate();
    points->show();
}

} // namespace vxm::army
