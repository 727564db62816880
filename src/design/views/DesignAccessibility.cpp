/*
 * Connects widgets that implement AccessibleElement to Qt's accessibility tree. Qt hands an object
 * to the factory, which wraps it in an interface that asks the element for its role, value, state
 * and child policy at each query. What the element does not decide comes from QAccessibleWidget.
 */
#include "design/views/DesignAccessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace dravik {
namespace {

class ElementInterface : public QAccessibleWidget {
public:
    ElementInterface(QWidget* widget, const AccessibleElement* element)
        : QAccessibleWidget(widget, element->accessibleElementRole()), m_element(element) {}

    // Asked anew each time, so a role that changes after construction is still reported correctly.
    QAccessible::Role role() const override { return m_element->accessibleElementRole(); }

    QString text(QAccessible::Text t) const override {
        if (m_element->isAccessibilityDecoration()) return {};
        if (t == QAccessible::Value) return m_element->accessibleElementValue();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        // Qt's state comes first and the element's adjustment last, so the element has the final
        // say, even over the invisible flag.
        QAccessible::State s = QAccessibleWidget::state();
        if (m_element->isAccessibilityDecoration()) s.invisible = true;
        m_element->adjustAccessibleState(s);
        return s;
    }

    // This, child() and indexOfChild() follow the same condition, so a combined element
    // consistently reports no children.
    int childCount() const override {
        return m_element->combinesAccessibleChildren() ? 0 : QAccessibleWidget::childCount();
    }
    QAccessibleInterface* child(int index) const override {
        return m_element->combinesAccessibleChildren() ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return m_element->combinesAccessibleChildren() ? -1 : QAccessibleWidget::indexOfChild(child);
    }

private:
    // Owned by the widget the interface describes, which outlives it (Qt
    // drops the interface when the widget is destroyed).
    const AccessibleElement* m_element;
};

QAccessibleInterface* designFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // AccessibleElement is not a QObject, so only dynamic_cast can reach it across the widget's
    // other base.
    auto* element = dynamic_cast<AccessibleElement*>(object);
    // A null result tells Qt that this factory does not handle the object, and it goes on looking.
    if (!widget || !element) return nullptr;
    return new ElementInterface(widget, element);
}

}  // namespace

void installDesignAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(designFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace dravik
