#pragma once

#include <QString>

class QWidget;

namespace dravik {

// A text that a widget may have to cut to fit its room. While it is cut the
// widget's tooltip and accessible name carry the whole text, so nothing
// shown is lost; once it fits again they are taken back. A tooltip or name
// the widget was given for something else is left alone. Main thread only.
namespace TextCut {
void note(QWidget* widget, const QString& whole, bool cut);
// The whole text while the widget says it is cut, else nothing (empty).
QString cutText(const QWidget* widget);
}  // namespace TextCut

}  // namespace dravik
