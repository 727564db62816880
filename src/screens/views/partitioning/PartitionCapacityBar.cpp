/*
 * Paints a disk as one capsule of side-by-side pieces and reports how wide each piece is. New data
 * only marks the cached widths as stale; segmentWidths works them out again when asked, and the
 * painter uses the same function as outside callers, so both see the same numbers. Painting goes
 * in layers: shadow and capsule, then the pieces and the split marker clipped to the capsule, then
 * the outline.
 */
#include "screens/views/partitioning/PartitionCapacityBar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "design/views/DesignContext.h"
#include "design/views/DesignPainting.h"
#include "design/views/QtText.h"
#include "screens/views/partitioning/PartitioningViewSupport.h"

namespace dravik::views {

namespace Layout = PartitionCapacityBarLayout;

PartitionCapacityBar::PartitionCapacityBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("partitionCapacityBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(60);
    setMaximumWidth(580);
    setFixedHeight(static_cast<int>(Layout::kHeight));
    setAccessibleName(QStringLiteral("Partitions"));
    DesignContext::repaintOnChange(this);
}

void PartitionCapacityBar::setPresentation(PartitionCapacityBarPresentation presentation) {
    if (presentation == m_presentation) return;
    m_presentation = std::move(presentation);
    // No widget is -1 wide, so the next segmentWidths call computes afresh even though the bar's
    // width is unchanged.
    m_widthsFor = -1;
    setAccessibleName(toQt(m_presentation.accessibilityLabel));
    update();
}

QString PartitionCapacityBar::accessibleElementValue() const { return toQt(m_presentation.accessibilityValue); }

// The cache is keyed by the width it was made for, so a resize needs no handling of its own. The
// returned reference is to the cache itself: its contents change with the first call after a
// resize or a new presentation.
const std::vector<double>& PartitionCapacityBar::segmentWidths() const {
    if (m_widthsFor != width()) {
        m_widths = Layout::widths(m_presentation.sizes(), width(), Layout::kSpacing, Layout::kMinimum);
        m_widthsFor = width();
    }
    return m_widths;
}

void PartitionCapacityBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(0, 0, width(), Layout::kHeight);
    const double radius = bar.height() / 2;
    const QPainterPath capsule = DesignPainting::roundedRect(bar, radius);
    const QColor muted = DesignContext::shared().color(TXColor::surfaceMuted);

    // Shadow and the capsule behind the row.
    DesignPainting::paintShadow(p, bar, radius, Shadow{Rgba::black(0.1), 3, 0, 1}, false);
    p.fillPath(capsule, partitionAlpha(muted, 0.68));

    p.save();
    p.setClipPath(capsule);
    const std::vector<double>& widths = segmentWidths();
    double x = 0;
    for (std::size_t i = 0; i < m_presentation.pieces.size() && i < widths.size(); ++i) {
        const auto& piece = m_presentation.pieces[i];
        const QRectF item(x, 0, widths[i], bar.height());
        if (piece.isFree) {
            p.fillRect(item, partitionAlpha(muted, 0.86));
        } else {
            const QColor c = partitionQColor(piece.color);
            // The piece is cut in two at its fraction. One that is 200 wide at x 10 with fraction
            // 0.25 is strong from 10 to 60 and pale from 60 to 210.
            const QRectF used(item.left(), 0, piece.fraction * item.width(), bar.height());
            QLinearGradient gradient(used.topLeft(), used.bottomLeft());
            gradient.setColorAt(0, partitionAlpha(c, 0.82));
            gradient.setColorAt(1, c);
            p.fillRect(used, gradient);
            p.fillRect(QRectF(used.right(), 0, item.right() - used.right(), bar.height()), partitionAlpha(c, 0.24));
        }
        // The spacing is left unpainted, so the muted capsule shows through as the gap.
        x += widths[i] + Layout::kSpacing;
    }
    // Drawn over the pieces but still inside the clip, so a marker near an end follows the
    // rounding.
    if (const auto marker = Layout::splitMarker(m_presentation.split, m_presentation.extents, widths)) {
        p.fillRect(QRectF(marker->highlightX, 0, marker->highlightWidth, bar.height()),
                   partitionAlpha(DesignContext::shared().color(TXColor::accent), 0.38));
        p.fillRect(QRectF(marker->lineX, 0, Layout::SplitMarker::kLineWidth, bar.height()),
                   DesignContext::shared().color(TXColor::text));
    }
    // The clip has to go before the outline, or the outer half of its line would be cut off.
    p.restore();

    p.setPen(QPen(partitionAlpha(DesignContext::shared().color(TXColor::line), 0.4), 0.7));
    p.setBrush(Qt::NoBrush);
    p.drawPath(capsule);
}

}  // namespace dravik::views
