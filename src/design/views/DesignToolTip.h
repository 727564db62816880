#pragma once

#include <QString>

class QHelpEvent;
class QWidget;

namespace dravik {

// Tooltips render rich text when they look like markup; every tooltip of
// ours is plain text, escaped so a name like "<img src=…>" shows literally.
QString plainToolTip(const QString& text);
// Answers a tooltip event over `widget` with `tip` as plain text, or hides
// the tooltip on show where `tip` is empty.
void showPlainToolTip(const QHelpEvent* event, const QString& tip, QWidget* widget);

}  // namespace dravik
