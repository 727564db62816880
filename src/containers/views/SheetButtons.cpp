/*
 * Builds a cancel and confirm pair and restyles the confirming one. add() leaves the confirming
 * button without a title, so setConfirm() has to follow before the row makes sense to a person.
 */
#include "containers/views/SheetButtons.h"

#include <QHBoxLayout>

#include "design/views/TessikButton.h"

namespace dravik {

SheetButtons SheetButtons::add(QBoxLayout* into, QWidget* parent, const QString& cancelTitle) {
    SheetButtons buttons;
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    buttons.cancel = new TessikButton(cancelTitle, TessikButtonKind::secondary, parent);
    buttons.cancel->setRole(ButtonRole::cancel);
    buttons.cancel->setControlSize(ControlSize::large);
    buttons.confirm = new TessikButton({}, TessikButtonKind::primary, parent);
    buttons.confirm->setControlSize(ControlSize::large);
    row->addWidget(buttons.cancel);
    row->addWidget(buttons.confirm);
    into->addLayout(row);
    return buttons;
}

// Sets kind and role in both directions, so one button can turn destructive and back. It is const
// because it changes the button, not the pointers held here.
void SheetButtons::setConfirm(const QString& title, bool destructive, bool enabled) const {
    confirm->setTitle(title);
    confirm->setKind(destructive ? TessikButtonKind::destructive : TessikButtonKind::primary);
    confirm->setRole(destructive ? ButtonRole::destructive : ButtonRole::none);
    confirm->setEnabled(enabled);
}

}  // namespace dravik
