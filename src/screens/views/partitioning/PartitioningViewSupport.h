#pragma once

// Small helpers the Partitioning page's widgets share.
//
// Threads: main thread only.

#include <QColor>
#include <QString>

#include <string>

#include "design/Appearance.h"
#include "screens/partitioning/PartitionPalette.h"

class QLayout;
class QWidget;

namespace dravik {
class DesignLabel;
}

namespace dravik::views {

// A menu entry's title shown as it is: "&" is a character, not a mnemonic.
QString partitionMenuTitle(const std::string& text);
// The colour in the appearance drawn now.
QColor partitionQColor(const PartitionColor& color);
QColor partitionAlpha(QColor color, double opacity);
// A one-line label beside a stretch keeps its whole text: at least as wide as it.
void partitionKeepWidth(QWidget* label);
// Hides the widget and deletes it on a later turn: a click inside it may
// still be on the stack.
void partitionRetire(QWidget* widget);
// Empties a layout and the layouts in it, retiring their widgets.
void partitionClearLayout(QLayout* layout);
// A small spinner with a secondary line beside it, for work under way;
// `text` receives the line.
QWidget* partitionSpinnerRow(QWidget* parent, DesignLabel*& text);

}  // namespace dravik::views
