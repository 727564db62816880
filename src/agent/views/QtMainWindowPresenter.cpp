#include "agent/views/QtMainWindowPresenter.h"

#include <QApplication>
#include <QMainWindow>

namespace dravik {

QWidget* QtMainWindowPresenter::firstMainWindow(bool shownOnly) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!qobject_cast<QMainWindow*>(window) || window->windowType() != Qt::Window) continue;
        const bool closing = !window->isVisible() && window->testAttribute(Qt::WA_DeleteOnClose);
        if (closing || (shownOnly && !window->isVisible())) continue;
        return window;
    }
    return nullptr;
}

bool QtMainWindowPresenter::bringMainWindowForward() {
    QWidget* window = firstMainWindow(false);
    if (!window) return false;
    // Restores a minimised window without undoing a maximised one.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
    return true;
}

void QtMainWindowPresenter::activate() {
    // The window manager may refuse the focus; the window shows either way.
    if (QWidget* window = firstMainWindow(true)) window->activateWindow();
}

}  // namespace dravik
