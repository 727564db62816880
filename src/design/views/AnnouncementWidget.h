#pragma once

#include <QWidget>

#include "design/views/DesignAccessibility.h"

namespace dravik {

// The invisible 1×1 notification element an announcement is spoken from.
class AnnouncementWidget : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit AnnouncementWidget(QWidget* parent);
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Notification; }
};

}  // namespace dravik
