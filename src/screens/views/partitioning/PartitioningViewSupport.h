#pragma once

// Small helpers the Partitioning page's widgets share.
//
// Threads: main thread only.

#include <QColor>
#include <QString>

#include <string>

#include "design/Appearance.h"
#include "screens/partitioning/PartitionPalette.h"

namespace dravik::views {

inline QString partitionText(const std::string& text) { return QString::fromStdString(text); }
// A menu entry's title shown as it is: "&" is a character, not a mnemonic.
QString partitionMenuTitle(const std::string& text);
Appearance partitionAppearance();
// The colour in the appearance drawn now.
QColor partitionQColor(const PartitionColor& color);
QColor partitionQColor(TXColor token);
QColor partitionAlpha(QColor color, double opacity);

}  // namespace dravik::views
