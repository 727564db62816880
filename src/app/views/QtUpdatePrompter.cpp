/*
 * Shows an update prompt in a message box without blocking, and reports the chosen button to the
 * caller by its index in the prompt's list.
 */
#include "app/views/QtUpdatePrompter.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace dravik {

void QtUpdatePrompter::present(const Prompt& prompt, std::function<void(std::size_t)> answered) {
    // The window is asked for at each prompt, since it may have opened or closed since the last
    // one.
    QWidget* parent = m_window ? m_window() : nullptr;
    auto* box = new QMessageBox(parent);
    // Nothing else here deletes the box, so it must delete itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->setWindowTitle(QString::fromStdString(prompt.title));
    box->setText(QString::fromStdString(prompt.title));
    box->setInformativeText(QString::fromStdString(prompt.message));
    std::vector<QAbstractButton*> buttons;
    for (std::size_t i = 0; i < prompt.buttons.size(); ++i) {
        QPushButton* button = box->addButton(QString::fromStdString(prompt.buttons[i]), QMessageBox::AcceptRole);
        if (i == 0) box->setDefaultButton(button);
        buttons.push_back(button);
    }
    // Buttons are matched by pointer, so equal titles stay distinct: a click on the second one
    // answers 1.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [buttons, answered = std::move(answered)](QAbstractButton* clicked) {
                         for (std::size_t i = 0; i < buttons.size(); ++i)
                             if (buttons[i] == clicked) answered(i);
                     });
    box->open();
}

}  // namespace dravik
