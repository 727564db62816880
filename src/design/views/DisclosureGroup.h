#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "design/TXColor.h"
#include "design/TXType.h"
#include "design/views/DesignAccessibility.h"

namespace dravik {

// The toggle of a disclosure group: a chevron that points right while
// closed and down while open, then the label. Assistive technologies read
// a button that is expandable and expanded or collapsed.
class DisclosureToggle : public QAbstractButton, public AccessibleElement {
    Q_OBJECT
public:
    DisclosureToggle(const QString& label, const FontSpec& font, QWidget* parent = nullptr);

    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }

    QSize sizeHint() const override;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Button; }
    void adjustAccessibleState(QAccessible::State& state) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString m_label;
    FontSpec m_font;
    bool m_expanded = false;
    bool m_keyboardFocus = false;
};

// A labelled group whose content shows only while it is open: the toggle
// above, the content below it. Closed when built; opening and closing
// happen at once, without animation.
class DisclosureGroup : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `content`.
    DisclosureGroup(const QString& label, QWidget* content, const FontSpec& font = TXType::secondary,
                    QWidget* parent = nullptr);

    bool isExpanded() const { return m_toggle->isExpanded(); }
    void setExpanded(bool expanded);
    DisclosureToggle* toggle() const { return m_toggle; }
    QWidget* content() const { return m_content; }

signals:
    void expandedChanged(bool expanded);

private:
    DisclosureToggle* m_toggle;
    QWidget* m_content;
};

}  // namespace dravik
