#pragma once

#include <QFont>
#include <QString>

#include "design/TXType.h"

namespace dravik {

// The fonts compiled into the application: Inter for text and Material
// Icons for symbols. Sizes are device-independent pixels (one point of the
// design is one pixel), so fonts are always sized with setPixelSize.
namespace DesignFonts {
// Registers the fonts once; safe to call again. Needs the application object.
void load();

QString textFamily();
QString symbolFamily();
// The face of styles with monospaced letters (the system's, from fonts-dejavu-core).
QString monospacedFamily();

// `scale` shrinks a text that must fit (page titles, tile labels); the
// pixel size is rounded and at least 1. Main thread only.
QFont font(const FontSpec& spec, double scale = 1);
}  // namespace DesignFonts

}  // namespace dravik
