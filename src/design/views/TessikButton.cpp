/*
 * A push button that paints itself from a ButtonLook computed for its kind, role, size and state.
 * Events set targets on two animated values, m_hover and m_press; look() blends the idle, hovered
 * and pressed looks by them, and paintEvent() draws the result. Sizes, by contrast, come from the
 * idle look, so layout and hit area stay still during an animation. The panel and the laid-out
 * title are cached, each with the inputs that decide whether it can be reused.
 */
#include "design/views/TessikButton.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/views/DesignAnimation.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignText.h"
#include "design/views/FocusRings.h"
#include "design/views/KeyboardFocus.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TextCut.h"

namespace dravik {
namespace {

// Symbols in a button's label: the small symbol scale, which Material
// glyphs (drawn smaller in their em square) reach at the text size.
constexpr double labelSymbolScale = 1.0;

Rgba mix(const Rgba& a, const Rgba& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// QAbstractButton reads a single & as a shortcut marker, so "R&D" is passed on as "R&&D"; the
// painting uses the plain m_title.
QString escapedMnemonic(QString title) { return title.replace(QLatin1Char('&'), QStringLiteral("&&")); }

}  // namespace

TessikButton::TessikButton(const QString& title, TessikButtonKind kind, QWidget* parent)
    : QAbstractButton(parent),
      m_kind(kind),
      m_hover(this, DesignAnimation::buttonDurationMs(), DesignAnimation::easeOut()),
      m_press(this, DesignAnimation::buttonDurationMs(), DesignAnimation::easeOut()) {
    setTitle(title);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setProperty(FocusRings::kOwnRing, true);  // drawn around its shape, which is inset
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::pressed, this, [this] { updatePressed(); });
    connect(this, &QAbstractButton::released, this, [this] { updatePressed(); });
    connect(&DesignContext::shared(), &DesignContext::changed, this, [this] {
        // The size hint is computed from the look and the fonts, so a context change asks for a
        // new layout as well as a repaint.
        updateGeometry();
        update();
    });
}

// Unchanged texts ask for no layout: a page that presents the model again
// after every change would otherwise lay itself out again each time.
void TessikButton::setTitle(const QString& title) {
    if (title == m_title) return;
    m_title = title;
    setText(escapedMnemonic(title));
    updateGeometry();
    update();
}

void TessikButton::setKind(TessikButtonKind kind) {
    m_kind = kind;
    updateGeometry();
    update();
}

void TessikButton::setRole(ButtonRole role) {
    m_role = role;
    update();
}

void TessikButton::setControlSize(ControlSize size) {
    m_size = size;
    updateGeometry();
    update();
}

void TessikButton::setSymbol(const QString& symbol) {
    if (symbol == m_symbol) return;
    m_symbol = symbol;
    updateGeometry();
    update();
}

// Left, top, right, bottom: the room between the widget's edge and the painted shape. A widget 34
// high has a shape of 28.
QMargins TessikButton::outerMargins() { return {3, 2, 3, 4}; }

ButtonLook TessikButton::lookFor(bool hovered, bool pressed) const {
    const DesignContext& context = DesignContext::shared();
    return buttonLook(m_kind, m_role, m_size, ButtonState{isEnabled(), hovered, pressed}, context.appearance(),
                      context.accessibility().increasedContrast);
}

ButtonLook TessikButton::look() const {
    ButtonLook idle = lookFor(false, false);
    const ButtonLook hovered = lookFor(true, false);
    const ButtonLook pressed = lookFor(false, true);
    const double h = m_hover.value();
    const double p = m_press.value();
    // The pressed fill is blended last, so at p = 1 it replaces the hover fill entirely. Only fill
    // and scale are animated; the other values are those of the idle look and change at once.
    idle.fill = mix(mix(idle.fill, hovered.fill, h), pressed.fill, p);
    idle.scale = idle.scale + (pressed.scale - idle.scale) * p;
    return idle;
}

QSize TessikButton::sizeHint() const {
    const ButtonLook l = lookFor(false, false);
    double content = DesignText::width(m_title, l.font);
    if (!m_symbol.isEmpty()) content += SymbolIcon::boxSide(l.font.size * labelSymbolScale) + l.iconSpacing;
    const double lineHeight = QFontMetricsF(DesignFonts::font(l.font)).height();
    const QMargins m = outerMargins();
    // A 60 wide title with a padding of 12 needs 84, plus 6 for the outer margins: 90.
    return {static_cast<int>(std::ceil(content + 2 * l.horizontalPadding)) + m.left() + m.right(),
            static_cast<int>(std::ceil(std::max(l.minimumHeight, lineHeight))) + m.top() + m.bottom()};
}

// Leaves no width for the label, which prepareLabel() then shortens. This matters only where a
// caller loosens the Fixed size policy; with that policy Qt's layouts go by sizeHint().
QSize TessikButton::minimumSizeHint() const {
    const ButtonLook l = lookFor(false, false);
    const QMargins m = outerMargins();
    return {static_cast<int>(std::ceil(2 * l.horizontalPadding)) + m.left() + m.right(), sizeHint().height()};
}

QRectF TessikButton::shapeRect() const { return QRectF(rect()).marginsRemoved(QMarginsF(outerMargins())); }

// Clicks in the outer margins or outside the rounded corners do not count.
bool TessikButton::hitButton(const QPoint& pos) const {
    return DesignPainting::roundedRect(shapeRect(), lookFor(false, false).cornerRadius).contains(QPointF(pos));
}

void TessikButton::setHovered(bool hovered) {
    // A disabled button counts as not hovered, whatever the pointer does.
    hovered = hovered && isEnabled();
    if (hovered == m_hovered) return;
    m_hovered = hovered;
    m_hover.setTarget(hovered ? 1 : 0);
}

void TessikButton::updatePressed() { m_press.setTarget(isDown() && isEnabled() ? 1 : 0); }

void TessikButton::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void TessikButton::leaveEvent(QEvent* event) {
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void TessikButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // No new enter event comes when a button is enabled under a resting pointer, so the hover
        // state is worked out again here.
        setHovered(isEnabled() && underMouse());
        updatePressed();
        update();
    }
    QAbstractButton::changeEvent(event);
}

void TessikButton::focusInEvent(QFocusEvent* event) {
    // Remembers how focus arrived, because the ring is drawn only for keyboard focus; hasFocus()
    // alone cannot tell.
    m_keyboardFocus = isKeyboardFocus(event);
    QAbstractButton::focusInEvent(event);
}

void TessikButton::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

const QPixmap& TessikButton::background(const QRectF& shape, const DesignPainting::Panel& panel) {
    const qreal dpr = devicePixelRatioF();
    Background& cache = m_background;
    // `shape` needs no comparison: it follows from size() and the constant margins. During an
    // animation the fill changes, so the pixmap is redrawn; at rest it is reused.
    if (cache.size == size() && cache.devicePixelRatio == dpr && cache.panel == panel && !cache.pixmap.isNull())
        return cache.pixmap;
    // The pixmap is sized in device pixels: 100 by 34 at a ratio of 1.5 becomes 150 by 51.
    cache = {size(), dpr, panel, QPixmap(size() * dpr)};
    cache.pixmap.setDevicePixelRatio(dpr);
    cache.pixmap.fill(Qt::transparent);
    QPainter p(&cache.pixmap);
    DesignPainting::paintPanel(p, shape, panel);
    return cache.pixmap;
}

void TessikButton::prepareLabel(const ButtonLook& look, double available) {
    Label& label = m_label;
    // The text is cut and laid out again only when the room, title or font differs; a new input
    // that affects the label must join this test.
    if (label.available == available && label.title == m_title && label.font == look.font) return;
    label.available = available;
    label.title = m_title;
    label.font = look.font;
    label.shown = DesignText::elided(m_title, look.font, available);
    TextCut::note(this, m_title, label.shown != m_title);
    // Measured on the shortened text, since paintEvent() centres what is shown and not the full
    // title.
    label.width = DesignText::width(label.shown, look.font);
    label.text = QStaticText(label.shown);
    // Without this QStaticText guesses the format, and a title that looks like markup would be
    // rendered as rich text.
    label.text.setTextFormat(Qt::PlainText);
    label.text.setPerformanceHint(QStaticText::AggressiveCaching);
    label.text.prepare(QTransform(), DesignFonts::font(look.font));
}

void TessikButton::paintEvent(QPaintEvent*) {
    // setDown() changes the state without emitting pressed or released, but it does repaint, so
    // the press target is brought up to date here too.
    updatePressed();
    const ButtonLook l = look();
    const QRectF shape = shapeRect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(l.opacity);
    if (l.scale != 1) {
        // Scaling works around the origin, so the shape's centre is moved there and back;
        // otherwise the button would drift towards the top left.
        const QPointF c = shape.center();
        p.translate(c);
        p.scale(l.scale, l.scale);
        p.translate(-c);
    }
    DesignPainting::Panel panel{l.cornerRadius, DesignContext::toQColor(l.fill), DesignContext::toQColor(l.border),
                                l.borderWidth, l.shadow, std::nullopt};
    if (m_keyboardFocus && hasFocus()) {
        QColor ring = DesignContext::shared().color(TXColor::accent);
        ring.setAlphaF(0.55f);
        // The ring is part of the panel, so gaining or losing it also renews the cached
        // background.
        panel.focusRing = ring;
    }
    p.drawPixmap(0, 0, background(shape, panel));

    // The label: symbol and title in a row, centred, cut to one line.
    const QColor textColor = DesignContext::toQColor(l.textColor);
    const double symbolSize = l.font.size * labelSymbolScale;
    const double symbolSide = m_symbol.isEmpty() ? 0 : SymbolIcon::boxSide(symbolSize);
    const double symbolRoom = m_symbol.isEmpty() ? 0 : symbolSide + l.iconSpacing;
    // A shape 94 wide with a padding of 12 and a symbol room of 20 leaves 50 for the title; a very
    // narrow button leaves 0, never less.
    prepareLabel(l, std::max(0.0, shape.width() - 2 * l.horizontalPadding - symbolRoom));
    // With the centre at 50, a symbol room of 20 and a title of 30, the row starts at 25 and the
    // title at 45.
    double x = shape.center().x() - (symbolRoom + m_label.width) / 2;
    if (!m_symbol.isEmpty()) {
        SymbolIcon::paint(p, QRectF(x, shape.center().y() - symbolSide / 2, symbolSide, symbolSide),
                          m_symbol.toStdString(), symbolSize, textColor);
        x += symbolRoom;
    }
    const QFont font = DesignFonts::font(l.font);
    const QFontMetricsF metrics(font);
    // The same font that prepareLabel() prepared the text with; a different one would make
    // QStaticText lay it out again.
    p.setFont(font);
    p.setPen(textColor);
    // QStaticText draws from the top of its first line.
    p.drawStaticText(QPointF(x, shape.center().y() - (metrics.ascent() + metrics.descent()) / 2), m_label.text);
}

// As with the two functions below, the parent owns the new button; without a parent, the caller
// does.
TessikButton* tessikPrimaryAction(const QString& title, QWidget* parent) {
    return new TessikButton(title, TessikButtonKind::primary, parent);
}
TessikButton* tessikSecondaryAction(const QString& title, QWidget* parent) {
    return new TessikButton(title, TessikButtonKind::secondary, parent);
}
TessikButton* tessikDestructiveAction(const QString& title, QWidget* parent) {
    return new TessikButton(title, TessikButtonKind::destructive, parent);
}

}  // namespace dravik
