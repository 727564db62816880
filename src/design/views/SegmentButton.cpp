/*
 * Draws one segment by hand on top of Qt's button behaviour. setPresentation stores the model, and
 * the size hint, the painting and the accessible state all read from that copy. sizeHint and
 * paintEvent count the same padding, symbol scale and icon spacing, so they must change together,
 * or a title gets cut in a segment of its ideal width. The focus events record how focus arrived,
 * which decides whether painting adds a ring.
 */
#include "design/views/SegmentButton.h"

#include <QFontMetricsF>
#include <QPainter>


#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignText.h"
#include "design/views/DesignToolTip.h"
#include "design/views/FocusRings.h"
#include "design/views/KeyboardFocus.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TextCut.h"

namespace dravik {
namespace {
// Symbols in a segment are drawn at the small symbol scale.
constexpr double symbolScale = 0.85;
}

SegmentButton::SegmentButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setProperty(FocusRings::kOwnRing, true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SegmentButton::setPresentation(const SegmentPresentation& presentation) {
    m_presentation = presentation;
    const QString title = QString::fromStdString(presentation.title);
    // QAbstractButton takes a single & in its text as a shortcut mark, so each is doubled: "A & B"
    // is stored as "A && B". Painting uses the plain title.
    setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    setAccessibleName(presentation.accessibilityLabel ? QString::fromStdString(*presentation.accessibilityLabel) : title);
    setToolTip(presentation.accessibilityLabel ? plainToolTip(QString::fromStdString(*presentation.accessibilityLabel))
                                               : QString());
    // A new title, symbol or font can change the ideal width, so the layout has to ask for it
    // again.
    updateGeometry();
    update();
}

void SegmentButton::adjustAccessibleState(QAccessible::State& state) const {
    state.checkable = true;
    state.checked = m_presentation.selected;
    state.selected = m_presentation.selected;
}

QSize SegmentButton::sizeHint() const {
    const SegmentedControlLook look = segmentedControlLook(DesignContext::shared().appearance());
    const FontSpec& font = m_presentation.font;
    double w = DesignText::width(QString::fromStdString(m_presentation.title), font) + 2 * look.segmentPadding;
    if (m_presentation.symbol) w += SymbolIcon::boxSide(font.size * symbolScale) + look.iconSpacing;
    const double h = std::max(look.segmentMinimumHeight, QFontMetricsF(DesignFonts::font(font)).height());
    // Rounded up, so that a width of 41.2 gets 42 pixels; rounding down would leave too little
    // room and cut the title.
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

// Takes clicks only inside the rounded shape of the highlight, not in the corners around it.
bool SegmentButton::hitButton(const QPoint& pos) const {
    const SegmentedControlLook look = segmentedControlLook(DesignContext::shared().appearance());
    return DesignPainting::roundedRect(rect(), look.highlightRadius).contains(QPointF(pos));
}

void SegmentButton::paintEvent(QPaintEvent*) {
    const DesignContext& context = DesignContext::shared();
    const SegmentedControlLook look = segmentedControlLook(context.appearance());
    const FontSpec& font = m_presentation.font;
    const QColor color = context.color(m_presentation.foreground);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (isDown()) p.setOpacity(0.7);

    const double symbolSide = m_presentation.symbol ? SymbolIcon::boxSide(font.size * symbolScale) : 0;
    const double symbolRoom = m_presentation.symbol ? symbolSide + look.iconSpacing : 0;
    const QString whole = QString::fromStdString(m_presentation.title);
    // A segment narrower than its padding and symbol leaves a room of zero for the title, not a
    // negative one.
    const QString title =
        DesignText::elided(whole, font, std::max(0.0, width() - 2 * look.segmentPadding - symbolRoom));
    TextCut::note(this, whole, title != whole);
    // Centres symbol and title as one group: in a width of 100, with a symbol room of 20 and a
    // title of 40, the symbol starts at 20 and the title at 40.
    double x = (width() - symbolRoom - DesignText::width(title, font)) / 2;
    if (m_presentation.symbol) {
        SymbolIcon::paint(p, QRectF(x, (height() - symbolSide) / 2, symbolSide, symbolSide), *m_presentation.symbol,
                          font.size * symbolScale, color);
        x += symbolRoom;
    }
    const QFontMetricsF metrics(DesignFonts::font(font));
    p.setPen(color);
    DesignText::draw(p, QPointF(x, (height() - metrics.height()) / 2 + metrics.ascent()), title, font);
    if (m_keyboardFocus && hasFocus()) {
        QColor ring = context.color(TXColor::accent);
        ring.setAlphaF(0.55f);
        // Ends the dimming of a pressed segment, so the ring keeps its strength.
        p.setOpacity(1);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(DesignPainting::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), look.highlightRadius - 1));
    }
}

void SegmentButton::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = isKeyboardFocus(event);
    QAbstractButton::focusInEvent(event);
}

void SegmentButton::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

}  // namespace dravik
