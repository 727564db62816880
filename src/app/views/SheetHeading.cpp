/*
 * Makes a label reachable by Tab and gives it its text as accessible name.
 */
#include "app/views/SheetHeading.h"

namespace dravik {

SheetHeading::SheetHeading(const QString& text, const FontSpec& font, TXColor color, QWidget* parent)
    : DesignLabel(text, font, color, parent) {
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(text);
}

}  // namespace dravik
