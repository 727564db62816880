#pragma once

#include <QFocusEvent>

namespace dravik {

// Focus rings show only for focus the keyboard moved, never for the focus
// a window hands its first widget when it opens or a click gives.
inline bool isKeyboardFocus(const QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

}  // namespace dravik
