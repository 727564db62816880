/*
 * Draws a text button by hand and sizes it from the same text and symbol measurements that
 * painting uses. Setters store a value, ask for a new layout where the size may change, and
 * repaint. The row runs leading symbol, title, trailing symbol; when room is short only the title
 * gives way, and TextCut is told of the cut. The focus handlers record whether focus came from the
 * keyboard, which painting reads for the underline.
 */
#include "design/views/TessikLinkButton.h"

#include <QFontMetricsF>
#include <QPainter>


#include <cmath>

#include "design/ButtonLook.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"
#include "design/views/DesignToolTip.h"
#include "design/views/FocusRings.h"
#include "design/views/KeyboardFocus.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TextCut.h"

namespace dravik {

TessikLinkButton::TessikLinkButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setTitle(title);
    setCursor(Qt::PointingHandCursor);
    // Keyboard focus only, so the focus underline never lingers after a click.
    setFocusPolicy(Qt::TabFocus);
    setProperty(FocusRings::kOwnRing, true);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(&DesignContext::shared(), &DesignContext::changed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

void TessikLinkButton::setTitle(const QString& title) {
    if (title == m_title) return;  // no layout for an unchanged text
    m_title = title;
    // The base class gets doubled ampersands, so "A & B" becomes "A && B" there and Qt makes no
    // shortcut from it. Measuring and painting use m_title, which keeps the single one.
    setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    updateGeometry();
    update();
}

// The style only picks the look while painting and no measurement reads it, so a repaint is
// enough.
void TessikLinkButton::setStyle(Style style) {
    m_style = style;
    update();
}

void TessikLinkButton::setFontSpec(const FontSpec& spec) {
    m_font = spec;
    updateGeometry();
    update();
}

void TessikLinkButton::setTrailingSymbol(const QString& symbol, double size, TXColor color, double spacing) {
    m_symbol = symbol;
    m_symbolSize = size;
    m_symbolColor = color;
    m_symbolSpacing = spacing;
    updateGeometry();
    update();
}

void TessikLinkButton::setLeadingSymbol(const QString& symbol) {
    m_leadingSymbol = symbol;
    updateGeometry();
    update();
}

namespace {
constexpr double kLeadingSpacing = 5;
}

void TessikLinkButton::setHelp(const QString& help) { setToolTip(plainToolTip(help)); }

QSize TessikLinkButton::sizeHint() const {
    double w = DesignText::width(m_title, m_font);
    if (!m_leadingSymbol.isEmpty()) w += SymbolIcon::boxSide(m_font.size) + kLeadingSpacing;
    if (!m_symbol.isEmpty()) w += m_symbolSpacing + SymbolIcon::boxSide(m_symbolSize);
    const double h = QFontMetricsF(DesignFonts::font(m_font)).height();
    // Rounded up so that a fractional width does not cut the title: 40.2 becomes 41. The height
    // comes from the font alone; a taller symbol does not raise it.
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

QSize TessikLinkButton::minimumSizeHint() const {
    const QSize hint = sizeHint();
    // Lets a layout squeeze a long title: a hint of 120 may shrink to 40, while one of 25 stays at
    // 25.
    return {std::min(hint.width(), 40), hint.height()};
}

void TessikLinkButton::paintEvent(QPaintEvent*) {
    const bool pressed = isDown();
    const LinkLook look = m_style == Style::link ? linkLook(isEnabled(), pressed) : plainLook(isEnabled(), pressed);
    const DesignContext& context = DesignContext::shared();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(look.opacity);
    const double leadingSide = m_leadingSymbol.isEmpty() ? 0 : SymbolIcon::boxSide(m_font.size);
    const double leadingRoom = m_leadingSymbol.isEmpty() ? 0 : leadingSide + kLeadingSpacing;
    const double symbolRoom = m_symbol.isEmpty() ? 0 : m_symbolSpacing + SymbolIcon::boxSide(m_symbolSize);
    // The symbols keep their full room and the title gets the rest, held at zero when the symbols
    // alone are wider than the widget.
    const QString title =
        DesignText::elided(m_title, m_font, std::max(0.0, width() - symbolRoom - leadingRoom));
    // Called on uncut paints too, because that call takes back the tooltip and name set for an
    // earlier cut.
    TextCut::note(this, m_title, title != m_title);
    const QFontMetricsF metrics(DesignFonts::font(m_font));
    // Centres the text's ascent and descent in the height: at height 20 with ascent 12 and descent
    // 4 the baseline is 14, and the text spans 2 to 18.
    const double baseline = height() / 2.0 + (metrics.ascent() - metrics.descent()) / 2;
    if (!m_leadingSymbol.isEmpty())
        SymbolIcon::paint(p, QRectF(0, (height() - leadingSide) / 2, leadingSide, leadingSide),
                          m_leadingSymbol.toStdString(), m_font.size, context.color(look.color));
    p.setPen(context.color(look.color));
    DesignText::draw(p, QPointF(leadingRoom, baseline), title, m_font);
    if (!m_symbol.isEmpty()) {
        const double side = SymbolIcon::boxSide(m_symbolSize);
        // Measured from the shown title, so the symbol follows a shortened text closely and does
        // not stick to the right edge.
        const double x = leadingRoom + DesignText::width(title, m_font) + m_symbolSpacing;
        SymbolIcon::paint(p, QRectF(x, (height() - side) / 2, side, side), m_symbol.toStdString(), m_symbolSize,
                          context.color(m_symbolColor));
    }
    if (m_keyboardFocus && hasFocus()) {
        QColor ring = context.color(TXColor::accent);
        ring.setAlphaF(0.5f);
        // Undoes the look's opacity, so the underline is equally strong on a dimmed button. The
        // half-pixel offset below puts the one-wide line inside the bottom edge.
        p.setOpacity(1);
        p.setPen(QPen(ring, 1));
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }
}

void TessikLinkButton::focusInEvent(QFocusEvent* event) {
    // Set before the base handler, which requests the repaint that shows the underline.
    m_keyboardFocus = isKeyboardFocus(event);
    QAbstractButton::focusInEvent(event);
}

void TessikLinkButton::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

}  // namespace dravik
