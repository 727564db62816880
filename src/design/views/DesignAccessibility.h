#pragma once

#include <QAccessible>
#include <QString>

namespace dravik {

// Design widgets that describe themselves to assistive technologies derive
// from this beside QWidget (and must have Q_OBJECT, so the factory sees
// their own class before Qt's built-in ones). Their accessible name is the
// widget's accessibleName().
class AccessibleElement {
public:
    virtual ~AccessibleElement() = default;
    virtual QAccessible::Role accessibleElementRole() const = 0;
    virtual QString accessibleElementValue() const { return {}; }
    // Decorations are reported invisible and without a name.
    virtual bool isAccessibilityDecoration() const { return false; }
    // Composite rows and tiles read as one element with no children.
    virtual bool combinesAccessibleChildren() const { return true; }
    virtual void adjustAccessibleState(QAccessible::State& state) const { (void)state; }
};

// Installs the factory that answers for AccessibleElement widgets; once.
void installDesignAccessibility();

}  // namespace dravik
