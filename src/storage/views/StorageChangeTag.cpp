/*
 * Paints a storage change as one line: a tinted capsule with a symbol and figure, then a caption,
 * then a chevron if the presentation asks for one. The constructor builds the presentation once,
 * from the delta and whether an action was given, and sizing, painting and accessible texts read
 * from it. sizeHint() and paintEvent() share the same width helpers, so the measured and drawn
 * layouts agree. Hover changes colours but not size.
 */
#include "storage/views/StorageChangeTag.h"

#include <QPainter>

#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignText.h"
#include "design/views/DesignToolTip.h"
#include "design/views/SymbolIcon.h"
#include "storage/views/StoragePainting.h"

namespace dravik {
namespace {

using namespace StorageChangeTagLayout;
constexpr double kIconSpacing = 4;
constexpr FontSpec kCaptionFont = TXType::metadata;

}  // namespace

// `action` is tested for the presentation before it is moved into m_action. Members initialise in
// the order the class declares them, so m_presentation has to stay declared ahead of m_action.
StorageChangeTag::StorageChangeTag(std::int64_t delta, OverviewStorageColor color, Action action, QWidget* parent)
    : QAbstractButton(parent),
      m_presentation(storageChangeTag(delta, static_cast<bool>(action))),
      m_color(color),
      m_action(std::move(action)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(StoragePainting::text(m_presentation.text + " " + m_presentation.caption));
    setAccessibleName(text());
    if (m_action) {
        setCursor(Qt::PointingHandCursor);
        // Relies on the presentation filling both the tooltip and the hint whenever it was built
        // with an action.
        setToolTip(plainToolTip(StoragePainting::text(*m_presentation.toolTip)));
        setAccessibleDescription(StoragePainting::text(*m_presentation.accessibilityHint));
        connect(this, &QAbstractButton::clicked, this, [this] { m_action(); });
    } else {
        // Only shown: not a control.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    DesignContext::repaintOnChange(this);
}

double StorageChangeTag::figureWidth() const {
    return SymbolIcon::boxSide(figureFont.size) + kIconSpacing +
           DesignText::width(StoragePainting::text(m_presentation.text), figureFont) + 2 * horizontalPadding;
}

double StorageChangeTag::captionWidth() const {
    return DesignText::width(StoragePainting::text(m_presentation.caption), kCaptionFont);
}

QSize StorageChangeTag::sizeHint() const {
    double w = figureWidth() + spacing + captionWidth();
    if (m_presentation.showsChevron) w += spacing + SymbolIcon::boxSide(chevronSize);
    // The caption's height does not count. Rounding up keeps a fraction from being cut off: 17.2
    // becomes 18.
    const double h =
        std::max(StoragePainting::lineHeight(figureFont), SymbolIcon::boxSide(figureFont.size)) + 2 * verticalPadding;
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

void StorageChangeTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const DesignContext& context = DesignContext::shared();
    const QColor tint = StoragePainting::color(m_color);
    const double h = height();

    const QRectF figure(0, 0, figureWidth(), h);
    QColor capsule = tint;
    // Multiplies the tint's own alpha instead of replacing it: a tint at 0.5 with an opacity of
    // 0.2 gives 0.1.
    capsule.setAlphaF(static_cast<float>(
        capsule.alphaF() * StorageChangeTagPresentation::capsuleOpacity(context.appearance(), m_hovering)));
    StoragePainting::fillCapsule(painter, figure, capsule);
    const double side = SymbolIcon::boxSide(figureFont.size);
    SymbolIcon::paint(painter, QRectF(horizontalPadding, (h - side) / 2, side, side), m_presentation.symbol,
                      figureFont.size, tint);
    const double textLeft = horizontalPadding + side + kIconSpacing;
    // The width works out as the measured text plus one pixel; without that slack, rounding could
    // make drawLine() cut a text that fits.
    StoragePainting::drawLine(painter, QRectF(textLeft, 0, figure.right() - horizontalPadding - textLeft + 1, h),
                              StoragePainting::text(m_presentation.text), figureFont, tint);

    const double captionLeft = figure.right() + spacing;
    StoragePainting::drawLine(painter, QRectF(captionLeft, 0, captionWidth() + 1, h),
                              StoragePainting::text(m_presentation.caption), kCaptionFont,
                              context.color(StorageChangeTagPresentation::captionColor(m_hovering)));
    if (m_presentation.showsChevron) {
        const double chevron = SymbolIcon::boxSide(chevronSize);
        SymbolIcon::paint(painter, QRectF(captionLeft + captionWidth() + spacing, (h - chevron) / 2, chevron, chevron),
                          "chevron.right", chevronSize, context.color(TXColor::tertiary));
    }
}

void StorageChangeTag::enterEvent(QEnterEvent* event) {
    if (m_action) {
        m_hovering = true;
        update();
    }
    QAbstractButton::enterEvent(event);
}

void StorageChangeTag::leaveEvent(QEvent* event) {
    // Needs no check for an action: without one the flag was never set.
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace dravik
