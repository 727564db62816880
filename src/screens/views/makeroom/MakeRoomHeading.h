#pragma once

#include <QString>

#include <string>

#include "design/views/DesignAccessibility.h"
#include "design/views/DesignLabel.h"

namespace dravik {

// A plain-text label that assistive technologies read as a heading.
class MakeRoomHeading : public DesignLabel, public AccessibleElement {
    Q_OBJECT
public:
    using DesignLabel::DesignLabel;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Heading; }
};

// A label assistive technologies skip (a unit beside the field that names it).
class MakeRoomDecorationLabel : public DesignLabel, public AccessibleElement {
    Q_OBJECT
public:
    using DesignLabel::DesignLabel;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }
    bool isAccessibilityDecoration() const override { return true; }
};

inline QString makeRoomText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace dravik
