/*
 * Builds a window-modal message box from an alert's title, message, buttons and optional checkbox,
 * and runs the pressed button's action. Roles decide each button's look, its Qt role and whether
 * Escape or Return reaches it. The box opens without blocking, so the caller continues at once and
 * the answer arrives later through the click handler. The box deletes itself on close, taking the
 * buttons, key filter and stored actions with it.
 */
#include "design/views/AlertPresenter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTextDocument>

#include <algorithm>
#include <memory>

#include "design/views/DesignFonts.h"
#include "design/views/TessikButton.h"

namespace dravik {

namespace {
QMessageBox::ButtonRole qtRole(AlertButton::Role role) {
    switch (role) {
        case AlertButton::Role::cancel: return QMessageBox::RejectRole;
        case AlertButton::Role::destructive: return QMessageBox::DestructiveRole;
        case AlertButton::Role::normal: break;
    }
    return QMessageBox::AcceptRole;
}

TessikButtonKind alertButtonKind(AlertButton::Role role) {
    switch (role) {
        case AlertButton::Role::cancel: return TessikButtonKind::secondary;
        case AlertButton::Role::destructive: return TessikButtonKind::destructive;
        case AlertButton::Role::normal: break;
    }
    return TessikButtonKind::primary;
}

// Return and Enter press the alert's default button: the design's buttons
// are no push buttons, so the box has none of its own.
class AlertDefaultKey final : public QObject {
public:
    AlertDefaultKey(QAbstractButton* button, QObject* parent) : QObject(parent), m_button(button) {}

protected:
    // Installed on the box, so it sees the key presses that a focused child passes up unhandled.
    // Returning true ends the event there, which keeps the box from acting on the same key as
    // well.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && m_button) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_button->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QAbstractButton> m_button;
};
}  // namespace

// Works on roles and list order alone. Cancel then OK gives 1, the first button that is not
// Cancel; Cancel then Delete gives 0; a lone Cancel gives 0; a lone Delete or an empty list gives
// no default.
std::optional<std::size_t> alertDefaultButton(const std::vector<AlertButton>& buttons) {
    const auto role = [&](AlertButton::Role wanted) {
        return std::find_if(buttons.begin(), buttons.end(), [&](const AlertButton& b) { return b.role == wanted; });
    };
    // Where a button deletes, Return must never confirm it: Cancel is the default.
    if (role(AlertButton::Role::destructive) != buttons.end()) {
        const auto cancel = role(AlertButton::Role::cancel);
        if (cancel == buttons.end()) return std::nullopt;
        return static_cast<std::size_t>(cancel - buttons.begin());
    }
    if (buttons.empty()) return std::nullopt;
    const auto chosen = std::find_if(buttons.begin(), buttons.end(),
                                     [](const AlertButton& b) { return b.role != AlertButton::Role::cancel; });
    return chosen == buttons.end() ? 0 : static_cast<std::size_t>(chosen - buttons.begin());
}

void AlertPresenter::present(Alert alert) {
    auto* box = new QMessageBox(m_window);
    box->setObjectName("alert");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::NoIcon);
    box->setText(alert.title);
    // The box guesses the informative text's format; as escaped rich text
    // the message shows exactly as written, markup included.
    box->setInformativeText(Qt::convertFromPlainText(alert.message, Qt::WhiteSpaceNormal));
    // The design's type rather than the toolkit's defaults.
    if (auto* title = box->findChild<QLabel*>("qt_msgbox_label")) title->setFont(DesignFonts::font(TXType::sectionTitle));
    // The labels are found by QMessageBox's internal names, and a miss just leaves the default
    // font. This one exists only once the informative text is set, so the lookup has to follow
    // that call.
    if (auto* message = box->findChild<QLabel*>("qt_msgbox_informativelabel"))
        message->setFont(DesignFonts::font(TXType::body));
    if (alert.checkBox) box->setCheckBox(new QCheckBox(*alert.checkBox, box));
    // Shared with the click handler, which runs after this function and its alert are gone.
    auto actions = std::make_shared<std::vector<std::pair<QAbstractButton*, std::function<void(bool)>>>>();
    const std::optional<std::size_t> defaultIndex = alertDefaultButton(alert.buttons);
    for (AlertButton& button : alert.buttons) {
        auto* added = new TessikButton(button.title, alertButtonKind(button.role), box);
        added->setControlSize(ControlSize::large);
        if (button.role == AlertButton::Role::destructive) added->setRole(ButtonRole::destructive);
        if (button.role == AlertButton::Role::cancel) added->setRole(ButtonRole::cancel);
        box->addButton(added, qtRole(button.role));
        // The box accepts only a button it already holds, so this follows addButton; with several
        // cancel buttons the first wins.
        if (button.role == AlertButton::Role::cancel && !box->escapeButton()) box->setEscapeButton(added);
        actions->emplace_back(added, std::move(button.action));
    }
    if (defaultIndex) {
        // Actions are appended in the alert's order, so the index found on its buttons fits here
        // too.
        QAbstractButton* chosen = (*actions)[*defaultIndex].first;
        box->installEventFilter(new AlertDefaultKey(chosen, box));
        box->setFocusProxy(chosen);
        chosen->setFocus();
    }
    QObject::connect(box, &QMessageBox::buttonClicked, box, [box, actions](QAbstractButton* pressed) {
        // Without a checkbox the action is told false.
        const bool checked = box->checkBox() && box->checkBox()->isChecked();
        for (const auto& [button, action] : *actions)
            if (button == pressed && action) action(checked);
    });
    box->open();
}

}  // namespace dravik
