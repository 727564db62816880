#pragma once

#include <QColor>

#include <optional>

#include "design/views/DesignAccessibility.h"
#include "design/views/DesignLabel.h"
#include "design/views/SymbolGlyph.h"

namespace dravik {

// The title of a sheet or card: a text with the heading role that takes
// keyboard focus, so focus can move to it when the sheet shows.
class SheetHeading : public DesignLabel, public AccessibleElement {
    Q_OBJECT
public:
    SheetHeading(const QString& text, const FontSpec& font, TXColor color, QWidget* parent = nullptr);
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Heading; }
};


}  // namespace dravik
