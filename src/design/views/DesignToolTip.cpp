#include "design/views/DesignToolTip.h"

#include <QTextDocument>

namespace dravik {

QString plainToolTip(const QString& text) {
    if (text.isEmpty()) return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace dravik
