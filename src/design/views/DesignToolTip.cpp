/*
 * Escapes tooltip text into rich text before Qt shows it, so Qt's own guess at markup never
 * applies to a name.
 */
#include "design/views/DesignToolTip.h"

#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>

namespace dravik {

QString plainToolTip(const QString& text) {
    // An empty tip stays empty rather than becoming an empty paragraph.
    if (text.isEmpty()) return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void showPlainToolTip(const QHelpEvent* event, const QString& tip, QWidget* widget) {
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), plainToolTip(tip), widget);
}

}  // namespace dravik
