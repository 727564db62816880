#pragma once

#include "design/views/DesignAccessibility.h"
#include "design/views/DesignLabel.h"

namespace dravik {

// A title read as a heading by assistive technologies (the update notice's,
// the exclusions sheet's); it can take focus so a sheet can start on it.
class SettingsHeading : public DesignLabel, public AccessibleElement {
    Q_OBJECT
public:
    SettingsHeading(const QString& text, const FontSpec& font, TXColor color, QWidget* parent = nullptr)
        : DesignLabel(text, font, color, parent) {
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(text);
    }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Heading; }
};

}  // namespace dravik
