/*
 * Converts text and colours for Qt, builds the page's working line, and takes widgets off show by
 * hiding them at once and leaving their deletion to the event loop.
 */
#include "screens/views/partitioning/PartitioningViewSupport.h"

#include <QHBoxLayout>
#include <QWidget>

#include "design/TXType.h"
#include "design/views/ActivitySpinner.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"

namespace dravik::views {

QString partitionMenuTitle(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QColor partitionQColor(const PartitionColor& color) {
    return DesignContext::toQColor(color.resolve(DesignContext::shared().appearance()));
}

// Scales the alpha the colour already has instead of replacing it: an opacity of 0.5 on a colour
// with alpha 0.8 gives 0.4.
QColor partitionAlpha(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

void partitionKeepWidth(QWidget* label) { label->setMinimumWidth(label->sizeHint().width()); }

void partitionRetire(QWidget* widget) {
    widget->hide();
    widget->deleteLater();
}

void partitionClearLayout(QLayout* layout) {
    // takeAt hands over the item, so it is deleted here. Deleting a widget's item leaves the
    // widget alone, while an inner layout is its own item and must be emptied before it goes.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) partitionRetire(widget);
        if (QLayout* inner = item->layout()) partitionClearLayout(inner);
        delete item;
    }
}

QWidget* partitionSpinnerRow(QWidget* parent, DesignLabel*& text) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* spinner = new ActivitySpinner(row);
    spinner->setFixedSize(18, 18);
    line->addWidget(spinner);
    text = new DesignLabel({}, TXType::secondary, TXColor::secondary, row);
    line->addWidget(text, 1);
    return row;
}

}  // namespace dravik::views
