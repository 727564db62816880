/*
 * Paints storage items as coloured stretches of one capsule. The items and the snapshot are kept
 * as given, and presentation() lays out the segments anew from them and the current width at each
 * call, so a resize needs no step of its own. Painting runs from back to front: shadow, track,
 * outline, then the segments under a clip.
 */
#include "storage/views/OverviewCapacityBar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "design/views/DesignContext.h"
#include "design/views/DesignPainting.h"
#include "storage/views/StoragePainting.h"

namespace dravik {
namespace {
// Room below the strip for its shadow.
constexpr int kShadowRoom = 4;
const Shadow kShadow{Rgba::black(0.10), 3, 0, 1};
}  // namespace

OverviewCapacityBar::OverviewCapacityBar(std::vector<OverviewStorageItem> items, StorageSnapshot storage,
                                         QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setContent(std::move(items), storage);
    DesignContext::repaintOnChange(this);
}

void OverviewCapacityBar::setContent(std::vector<OverviewStorageItem> items, StorageSnapshot storage) {
    m_items = std::move(items);
    m_storage = storage;
    const CapacityBarPresentation p = presentation();
    setAccessibleName(StoragePainting::text(p.accessibilityLabel));
    // A repaint is enough, as the size hints do not depend on the content.
    update();
}

// Using the live width puts the segments in widget coordinates, so painting can use them
// unchanged.
CapacityBarPresentation OverviewCapacityBar::presentation() const { return capacityBar(m_items, m_storage, width()); }

QString OverviewCapacityBar::accessibleElementValue() const {
    return StoragePainting::text(presentation().accessibilityValue);
}

QSize OverviewCapacityBar::sizeHint() const { return {580, static_cast<int>(CapacityBarLayout::height) + kShadowRoom}; }

QSize OverviewCapacityBar::minimumSizeHint() const { return {0, sizeHint().height()}; }

void OverviewCapacityBar::paintEvent(QPaintEvent*) {
    if (width() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DesignContext& context = DesignContext::shared();
    // The bar sits at the top, and the rest of the widget's height is left for the shadow.
    const QRectF bar(0, 0, width(), CapacityBarLayout::height);
    const double radius = bar.height() / 2;

    DesignPainting::paintShadow(painter, bar, radius, kShadow, false);
    QColor background = context.color(TXColor::surfaceMuted);
    background.setAlphaF(background.alphaF() * 0.68f);
    StoragePainting::fillCapsule(painter, bar, background);
    QColor outline = context.color(TXColor::line);
    outline.setAlphaF(outline.alphaF() * 0.40f);
    painter.setPen(QPen(outline, 0.7));
    painter.setBrush(Qt::NoBrush);
    // The inset is half of the 0.7 pen, which keeps the outline's outer edge on the bar's edge.
    painter.drawRoundedRect(bar.adjusted(0.35, 0.35, -0.35, -0.35), radius, radius);

    QPainterPath capsule;
    capsule.addRoundedRect(bar, radius, radius);
    // Segments are plain rectangles, and the clip gives the outer two their round ends. It is set
    // only now because it would cut off the shadow, which reaches outside the capsule.
    painter.setClipPath(capsule);
    QColor free = context.color(TXColor::surfaceMuted);
    free.setAlphaF(free.alphaF() * 0.86f);
    for (const CapacityBarSegment& segment : presentation().segments) {
        const QRectF r(segment.x, 0, segment.width, bar.height());
        // A segment without a kind is the free space, painted flat and without a gradient.
        if (!segment.kind) {
            painter.fillRect(r, free);
            continue;
        }
        // The new variable hides the function of the same name even within its own initializer, so
        // the call needs the dravik qualifier.
        const QColor color = StoragePainting::color(OverviewStorageColor(dravik::color(*segment.kind)));
        QColor faded = color;
        faded.setAlphaF(faded.alphaF() * 0.82f);
        QLinearGradient gradient(0, 0, 0, bar.height());
        gradient.setColorAt(0, faded);
        gradient.setColorAt(1, color);
        painter.fillRect(r, gradient);
    }
}

}  // namespace dravik
