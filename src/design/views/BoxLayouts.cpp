/*
 * Builds box layouts with explicit margins and spacing, and empties them again, descending into
 * nested boxes.
 */
#include "design/views/BoxLayouts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace dravik {

QVBoxLayout* column(QWidget* owner, int spacing, const QMargins& margins) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* row(QWidget* owner, int spacing, const QMargins& margins) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

void clearLayout(QBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) delete widget;
        if (QLayout* inner = item->layout()) {
            if (auto* box = qobject_cast<QBoxLayout*>(inner)) clearLayout(box);
        }
        // takeAt gives up ownership, so the item is freed here. For a nested layout the item is
        // the layout itself, hence its contents go first.
        delete item;
    }
}

}  // namespace dravik
