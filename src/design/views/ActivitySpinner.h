#pragma once

// Threads: main thread only.

#include <QVariantAnimation>
#include <QWidget>

#include "design/views/DesignAccessibility.h"

namespace dravik {

// An indeterminate spinner at the regular control size.
class ActivitySpinner : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit ActivitySpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {28, 28}; }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Animation; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation m_turn;
    double m_angle = 0;
};

}  // namespace dravik
