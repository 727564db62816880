/*
 * Places a single content item in the centred page column. The size methods add the side padding
 * and, for a frame, the top and bottom margins to what the item asks for; setGeometry takes the
 * same amounts off again, so the two sides must change together.
 */
#include "design/views/PageColumnLayout.h"

#include <QWidget>

#include <cmath>

#include "design/PageColumn.h"

namespace dravik {

PageColumnLayout::PageColumnLayout(Margins margins, QWidget* parent) : QLayout(parent), m_margins(margins) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its item, but not after takeAt has handed it out.
PageColumnLayout::~PageColumnLayout() { delete m_item; }

void PageColumnLayout::addItem(QLayoutItem* item) {
    // One content item; a second replaces the first.
    delete m_item;
    m_item = item;
}

QLayoutItem* PageColumnLayout::takeAt(int index) {
    if (index != 0 || !m_item) return nullptr;
    QLayoutItem* item = m_item;
    // Cleared so that the destructor does not delete an item the caller now owns.
    m_item = nullptr;
    return item;
}

int PageColumnLayout::top() const { return m_margins == Margins::frame ? static_cast<int>(PageColumn::frameTop) : 0; }
int PageColumnLayout::bottom() const {
    return m_margins == Margins::frame ? static_cast<int>(PageColumn::frameBottom) : 0;
}

QSize PageColumnLayout::sizeHint() const {
    const QSize content = m_item ? m_item->sizeHint() : QSize();
    const int side = static_cast<int>(2 * PageColumn::sidePadding);
    // Only the preferred width is capped: with 36 points of padding a side, content of 900 asks
    // for 972. The minimum below is not capped.
    return {std::min(content.width(), static_cast<int>(PageColumn::maximumWidth)) + side, content.height() + top() + bottom()};
}

QSize PageColumnLayout::minimumSize() const {
    const QSize content = m_item ? m_item->minimumSize() : QSize();
    return {content.width() + static_cast<int>(2 * PageColumn::sidePadding), content.height() + top() + bottom()};
}

bool PageColumnLayout::hasHeightForWidth() const { return m_item && m_item->hasHeightForWidth(); }

int PageColumnLayout::heightForWidth(int width) const {
    const PageColumn::Span span = PageColumn::column(width);
    // Floors the width just as setGeometry does, so text wraps at the width its height was
    // measured for.
    return m_item->heightForWidth(static_cast<int>(std::floor(span.width))) + top() + bottom();
}

void PageColumnLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    if (!m_item) return;
    const PageColumn::Span span = PageColumn::column(rect.width());
    // The span is computed from the width alone, so the rectangle's own origin is added here.
    m_item->setGeometry(QRect(rect.x() + static_cast<int>(std::lround(span.x)), rect.y() + top(),
                              static_cast<int>(std::floor(span.width)), std::max(0, rect.height() - top() - bottom())));
}

}  // namespace dravik
