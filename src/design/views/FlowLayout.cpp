/*
 * Adapts an arrangement that works on plain sizes and points to Qt's layout interface. The size
 * queries and setGeometry take their items from shown(), so measuring and placing agree on which
 * items count. Qt asks heightForWidth for the height at a given width, then setGeometry places the
 * items in the final rectangle.
 */
#include "design/views/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace dravik {

FlowLayout::FlowLayout(double spacing, QWidget* parent) : QLayout(parent), m_arrangement{spacing} {
    setContentsMargins(0, 0, 0, 0);
}

// The items are deleted here because the base class destructor cannot reach m_items. Deleting an
// item leaves its widget alone; that belongs to its parent widget.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

// Null outside the range is required: Qt walks a layout by raising the index until it gets null.
QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

// Skips empty items, such as those of hidden widgets, so they leave no gap. Both lists grow
// together, so an index means the same item in each.
FlowLayout::Shown FlowLayout::shown() const {
    Shown result;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        result.items.push_back(item);
        result.sizes.push_back({static_cast<double>(hint.width()), static_cast<double>(hint.height())});
    }
    return result;
}

QSize FlowLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    // No width limit is given here, so this is the size the items would like when nothing forces
    // them to wrap.
    const Size size = m_arrangement.sizeThatFits(shown().sizes, std::nullopt);
    return QSize(static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height))) +
           QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const {
    // The widest item; the height follows from the width through
    // heightForWidth.
    QSize widest;
    for (QLayoutItem* item : m_items) {
        // Width and height grow separately: 80 x 20 and 50 x 30 give 80 x 30.
        if (!item->isEmpty()) widest = widest.expandedTo(item->sizeHint());
    }
    const QMargins m = contentsMargins();
    return widest + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // Margins come off the width before measuring and go back onto the height; the clamp stops a
    // width smaller than the margins from turning negative.
    const double inner = std::max(0, width - m.left() - m.right());
    const Size size = m_arrangement.sizeThatFits(shown().sizes, inner);
    return static_cast<int>(std::ceil(size.height)) + m.top() + m.bottom();
}

void FlowLayout::setGeometry(const QRect& rect) {
    // The base class stores the rectangle that geometry() returns.
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const Shown items = shown();
    const std::vector<Point> origins =
        m_arrangement.place(items.sizes, Rect{static_cast<double>(inner.x()), static_cast<double>(inner.y()),
                                              static_cast<double>(inner.width()), static_cast<double>(inner.height())});
    for (std::size_t i = 0; i < items.items.size(); ++i) {
        // Origins are rounded to the nearest pixel, while the sizes began as whole numbers in
        // shown(), so casting them back loses nothing.
        items.items[i]->setGeometry(QRect(static_cast<int>(std::lround(origins[i].x)),
                                          static_cast<int>(std::lround(origins[i].y)),
                                          static_cast<int>(items.sizes[i].width), static_cast<int>(items.sizes[i].height)));
    }
}

}  // namespace dravik
