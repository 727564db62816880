#include "screens/views/partitioning/PartitioningViewSupport.h"

#include "design/views/DesignContext.h"

namespace dravik::views {

QString partitionMenuTitle(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

Appearance partitionAppearance() { return DesignContext::shared().appearance(); }

QColor partitionQColor(const PartitionColor& color) {
    return DesignContext::toQColor(color.resolve(partitionAppearance()));
}

QColor partitionQColor(TXColor token) { return DesignContext::shared().color(token); }

QColor partitionAlpha(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

}  // namespace dravik::views
