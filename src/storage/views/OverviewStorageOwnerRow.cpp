/*
 * Builds one owner card from a layout holding a fixed header and a replaceable list of location
 * rows. The constructor creates the header and its click connection once; the list is thrown away
 * and made again by rebuild() whenever the expansion changes. Both are filled from one
 * presentation computed from the owner, the kind and the expansion flag. Clicks never alter the
 * card itself: they go out through the two callbacks, and the owner of the card answers by calling
 * setExpanded().
 */
#include "storage/views/OverviewStorageOwnerRow.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "design/views/DesignContext.h"
#include "platform/Paths.h"
#include "storage/views/OwnerCardParts.h"
#include "storage/views/StoragePainting.h"

namespace dravik {

OverviewStorageOwnerRow::OverviewStorageOwnerRow(OverviewStorageOwner owner, OverviewStorageKind kind, bool isExpanded,
                                                 std::function<void()> toggleExpansion, OpenDetail openDetail,
                                                 QWidget* parent)
    : QWidget(parent),
      m_owner(std::move(owner)),
      m_kind(kind),
      m_isExpanded(isExpanded),
      m_toggleExpansion(std::move(toggleExpansion)),
      m_openDetail(std::move(openDetail)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_presentation = overviewOwnerCard(m_owner, m_kind, m_isExpanded, Paths::home());
    auto* header = new OwnerCardHeader(m_presentation, m_kind, this);
    m_header = header;
    // The mode is read at click time, so this one connection stays right across rebuilds. Direct
    // mode relies on the presentation carrying a soleLocation.
    connect(header, &QAbstractButton::clicked, this, [this] {
        if (m_presentation.mode == OwnerCardMode::direct && m_openDetail) m_openDetail(*m_presentation.soleLocation);
        if (m_presentation.mode == OwnerCardMode::expandable && m_toggleExpansion) m_toggleExpansion();
    });
    column->addWidget(header);
    rebuild();
    DesignContext::repaintOnChange(this);
}

void OverviewStorageOwnerRow::setExpanded(bool isExpanded) {
    if (isExpanded == m_isExpanded) return;
    m_isExpanded = isExpanded;
    rebuild();
}

void OverviewStorageOwnerRow::rebuild() {
    m_presentation = overviewOwnerCard(m_owner, m_kind, m_isExpanded, Paths::home());
    static_cast<OwnerCardHeader*>(m_header)->setPresentation(m_presentation);
    // The list may be replaced from a click of one of its own rows.
    if (m_list) {
        // The old list stays in the layout until its deferred deletion; hiding it first makes the
        // layout give it no space beside the new one.
        m_list->hide();
        m_list->deleteLater();
    }
    m_list = nullptr;
    m_locationRows.clear();
    if (!m_presentation.locations.empty()) {
        m_list = new QWidget(this);
        auto* rows = new QVBoxLayout(m_list);
        // Room for the divider above the first row.
        rows->setContentsMargins(0, 1, 0, 0);
        rows->setSpacing(0);
        for (const auto& location : m_presentation.locations) {
            auto* row = new OwnerLocationRow(location, m_kind, m_list);
            if (location.isInteractive) {
                // Captured by value because the presentation that holds the location is replaced
                // on the next rebuild.
                const OverviewStorageOwnerDetail detail = location.detail;
                connect(row, &QAbstractButton::clicked, this, [this, detail] {
                    if (m_openDetail) m_openDetail(detail);
                });
            }
            rows->addWidget(row);
            m_locationRows.push_back(row);
        }
        static_cast<QVBoxLayout*>(layout())->addWidget(m_list);
        m_list->show();
    }
    // The vertical size policy is fixed, so the card takes its new height only once the parent
    // layout asks for the size hint again.
    updateGeometry();
    update();
}

void OverviewStorageOwnerRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DesignContext& context = DesignContext::shared();
    const QRectF card = QRectF(rect()).adjusted(0.3, 0.3, -0.3, -0.3);
    QPainterPath shape;
    shape.addRoundedRect(card, OwnerCardLayout::cornerRadius, OwnerCardLayout::cornerRadius);
    QColor fill = context.color(TXColor::surfaceRaised);
    // Multiplied rather than set, so a fill colour that is already translucent keeps its own
    // share: 0.5 at an opacity of 0.8 gives 0.4.
    fill.setAlphaF(
        static_cast<float>(fill.alphaF() * OverviewOwnerCardPresentation::fillOpacity(context.appearance())));
    painter.fillPath(shape, fill);
    QColor outline = m_isExpanded ? StoragePainting::color(color(m_kind)) : context.color(TXColor::line);
    outline.setAlphaF(outline.alphaF() * (m_isExpanded ? 0.24f : 0.32f));
    painter.setPen(QPen(outline, OwnerCardLayout::outlineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    if (m_list) {
        painter.setPen(QPen(context.color(TXColor::line), 1));
        // The half point centres the 1-wide pen on the strip that the list's top margin leaves
        // free: a list at y 40 gets its line from 40 to 41.
        const double y = m_list->y() + 0.5;
        painter.drawLine(QPointF(OwnerCardLayout::dividerIndent, y), QPointF(width(), y));
    }
}

}  // namespace dravik
