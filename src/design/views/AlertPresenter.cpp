#include "design/views/AlertPresenter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>

#include <memory>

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
}  // namespace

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
    if (alert.checkBox) box->setCheckBox(new QCheckBox(*alert.checkBox, box));
    auto actions = std::make_shared<std::vector<std::pair<QAbstractButton*, std::function<void(bool)>>>>();
    for (AlertButton& button : alert.buttons) {
        QPushButton* added = box->addButton(button.title, qtRole(button.role));
        if (button.role == AlertButton::Role::cancel && !box->escapeButton()) box->setEscapeButton(added);
        actions->emplace_back(added, std::move(button.action));
    }
    if (!alert.buttons.empty() && alert.buttons.front().role != AlertButton::Role::cancel)
        box->setDefaultButton(static_cast<QPushButton*>(actions->front().first));
    QObject::connect(box, &QMessageBox::buttonClicked, box, [box, actions](QAbstractButton* pressed) {
        const bool checked = box->checkBox() && box->checkBox()->isChecked();
        for (const auto& [button, action] : *actions)
            if (button == pressed && action) action(checked);
    });
    box->open();
}

}  // namespace dravik
