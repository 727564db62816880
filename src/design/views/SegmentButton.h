#pragma once

#include <QAbstractButton>

#include "design/SegmentedControlPresentation.h"
#include "design/views/DesignAccessibility.h"

namespace dravik {

// One segment of a segmented control: its symbol and title, no background
// of its own (the control paints the highlight behind it). A button for
// assistive technologies, selected when its option is.
class SegmentButton : public QAbstractButton, public AccessibleElement {
    Q_OBJECT
public:
    explicit SegmentButton(QWidget* parent = nullptr);
    void setPresentation(const SegmentPresentation& presentation);
    const SegmentPresentation& presentation() const { return m_presentation; }

    QSize sizeHint() const override;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Button; }
    void adjustAccessibleState(QAccessible::State& state) const override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool m_keyboardFocus = false;
    SegmentPresentation m_presentation;
};

}  // namespace dravik
