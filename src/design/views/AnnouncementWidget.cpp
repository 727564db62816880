/*
 * Sets up a hidden one-pixel child widget that takes neither mouse events nor keyboard focus.
 */
#include "design/views/AnnouncementWidget.h"

namespace dravik {

AnnouncementWidget::AnnouncementWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dravik.announcement"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    hide();
}

}  // namespace dravik
