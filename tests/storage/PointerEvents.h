#pragma once

#include <QApplication>
#include <QEnterEvent>
#include <QWidget>

namespace dravik::test {

// The pointer entering `widget` at `at` (in its coordinates), and leaving.
inline void hover(QWidget* widget, QPoint at) {
    QEnterEvent enter(at, widget->mapTo(widget->window(), at), widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &enter);
}

inline void leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

}  // namespace dravik::test
