/*
 * Paints a clickable glass panel with a title on the left and, on the right, a detail followed by
 * a chevron. setPresentation() stores the content and passes the title, description and tooltip to
 * the button for accessibility and hovering, while paintEvent() draws from the stored
 * presentation. The enter and leave events only flip m_hovered and ask for a repaint. Clicks are
 * left to QAbstractButton.
 */
#include "screens/views/clean/PastCleanupsLink.h"

#include <QPainter>

#include <cmath>

#include "design/TXType.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignText.h"
#include "design/views/DesignToolTip.h"
#include "design/views/GlassPanelBackground.h"
#include "design/views/SymbolIcon.h"

namespace dravik {

namespace {
constexpr FontSpec kTitle = TXType::rowTitle.withWeight(FontWeight::semibold);
constexpr FontSpec kDetail = TXType::secondary.withMonospacedDigits();
}  // namespace

PastCleanupsLink::PastCleanupsLink(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("pastCleanupsLink"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    DesignContext::repaintOnChange(this);
}

void PastCleanupsLink::setPresentation(const PastCleanupsLinkPresentation& p) {
    m_presentation = p;
    setText(QString::fromStdString(p.title));
    setAccessibleName(QString::fromStdString(p.title));
    setAccessibleDescription(QString::fromStdString(p.detail));
    setToolTip(plainToolTip(QString::fromStdString(p.tooltip)));
    update();
}

QSize PastCleanupsLink::sizeHint() const {
    const QFontMetricsF title(DesignFonts::font(kTitle));
    // Rounds up so that a fractional font height is not cut off: a height of 18.4 gives 19 + 24 =
    // 43.
    return {300, static_cast<int>(std::ceil(title.height())) + 24};
}

void PastCleanupsLink::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PastCleanupsLink::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PastCleanupsLink::paintEvent(QPaintEvent*) {
    const DesignContext& context = DesignContext::shared();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    GlassPanelBackground::paint(p, rect(), 14);
    // The wash goes over the glass but under the text, so hovering tints the panel without dimming
    // the words.
    if (m_hovered) {
        QColor wash = context.color(TXColor::text);
        wash.setAlphaF(0.04);
        DesignPainting::fillRoundedRect(p, rect(), 14, wash);
    }
    const QFontMetricsF title(DesignFonts::font(kTitle));
    const QFontMetricsF detail(DesignFonts::font(kDetail));
    const double mid = height() / 2.0;
    p.setPen(context.color(TXColor::text));
    DesignText::draw(p, QPointF(14, mid - title.height() / 2 + title.ascent()), QString::fromStdString(m_presentation.title),
                     kTitle);
    const double chevronSide = SymbolIcon::boxSide(12);
    // The right side is laid out from the edge inwards: first the chevron, then the detail. In a
    // width of 400 with a chevron box of 14, the chevron starts at 400 - 14 - 14 = 372.
    const double chevronLeft = width() - 14 - chevronSide;
    SymbolIcon::paint(p, QRectF(chevronLeft, mid - chevronSide / 2, chevronSide, chevronSide), m_presentation.chevron, 12,
                      context.color(TXColor::tertiary));
    // The title is drawn in full, and the detail gets what remains. With a title 110 wide,
    // titleRight is 14 + 110 + 8 = 132, which leaves 372 - 12 - 132 = 228 for the detail.
    const double titleRight = 14 + DesignText::width(QString::fromStdString(m_presentation.title), kTitle) + 8;
    const QString text =
        DesignText::elided(QString::fromStdString(m_presentation.detail), kDetail, chevronLeft - 12 - titleRight);
    p.setPen(context.color(TXColor::secondary));
    // Measures the text after eliding, so its right end stays 12 before the chevron whether or not
    // it was shortened.
    DesignText::draw(p, QPointF(chevronLeft - 12 - DesignText::width(text, kDetail), mid - detail.height() / 2 + detail.ascent()),
                     text, kDetail);
}

}  // namespace dravik
