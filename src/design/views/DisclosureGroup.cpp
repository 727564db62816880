/*
 * Builds a collapsible section from a self-painted toggle button and a content widget. A click on
 * the toggle goes to DisclosureGroup::setExpanded, which updates the toggle, shows or hides the
 * content and then emits expandedChanged. The open state is stored once, in the toggle, and the
 * group reads it from there.
 */
#include "design/views/DisclosureGroup.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"
#include "design/views/FocusRings.h"
#include "design/views/KeyboardFocus.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TextCut.h"

namespace dravik {

namespace {
constexpr double kChevronSize = 11;
constexpr double kChevronBox = 14;
constexpr double kSpacing = 6;
}  // namespace

DisclosureToggle::DisclosureToggle(const QString& label, const FontSpec& font, QWidget* parent)
    : QAbstractButton(parent), m_label(label), m_font(font) {
    // Tab can reach the toggle, but a mouse click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    // paintEvent draws the focus ring itself.
    setProperty(FocusRings::kOwnRing, true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    DesignContext::repaintOnChange(this);
}

void DisclosureToggle::setExpanded(bool expanded) {
    if (m_expanded == expanded) return;
    m_expanded = expanded;
    update();
    // The event names the states that flipped, not their new values. Both flip together, and the
    // new values come from adjustAccessibleState, so m_expanded has to be set first.
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QSize DisclosureToggle::sizeHint() const {
    const double height = std::max(kChevronBox, QFontMetricsF(DesignFonts::font(m_font)).height());
    // A label 40.3 wide gives 14 + 6 + 40.3 = 60.3, rounded up to 61, plus 2 to spare: 63.
    return {static_cast<int>(std::ceil(kChevronBox + kSpacing + DesignText::width(m_label, m_font))) + 2,
            static_cast<int>(std::ceil(height)) + 4};
}

void DisclosureToggle::adjustAccessibleState(QAccessible::State& state) const {
    state.expandable = true;
    state.expanded = m_expanded;
    state.collapsed = !m_expanded;
}

void DisclosureToggle::paintEvent(QPaintEvent*) {
    const DesignContext& context = DesignContext::shared();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) p.setOpacity(0.6);
    const QRectF box(0, (height() - kChevronBox) / 2, kChevronBox, kChevronBox);
    p.save();
    // Moving the origin to the middle of the box and back makes the chevron turn in place instead
    // of around the widget's corner.
    p.translate(box.center());
    if (m_expanded) p.rotate(90);  // a quarter turn: the chevron points down
    p.translate(-box.center());
    SymbolIcon::paint(p, box, "chevron.right", kChevronSize, context.color(TXColor::secondary));
    p.restore();
    const QFontMetricsF metrics(DesignFonts::font(m_font));
    p.setPen(context.color(TXColor::text));
    const QString shown = DesignText::elided(m_label, m_font, width() - kChevronBox - kSpacing);
    TextCut::note(this, m_label, shown != m_label);
    // Centres the line vertically, then goes down by the ascent, since text is drawn from its
    // baseline: height 22, font height 16 and ascent 12 give y = 3 + 12 = 15.
    DesignText::draw(p, QPointF(kChevronBox + kSpacing, (height() - metrics.height()) / 2 + metrics.ascent()), shown,
                     m_font);
    if (m_keyboardFocus && hasFocus()) {
        QColor ring = context.color(TXColor::accent);
        ring.setAlphaF(0.55f);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        // The inset is half the 1.5 pen width, so the outer half of the stroke is not clipped at
        // the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
}

void DisclosureToggle::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = isKeyboardFocus(event);
    QAbstractButton::focusInEvent(event);
}

void DisclosureToggle::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

DisclosureGroup::DisclosureGroup(const QString& label, QWidget* content, const FontSpec& font, QWidget* parent)
    : QWidget(parent), m_toggle(new DisclosureToggle(label, font, this)), m_content(content) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_toggle, 0, Qt::AlignLeft);
    m_content->setParent(this);
    column->addWidget(m_content);
    // Matches the toggle's initial closed state; an explicit hide also keeps the content hidden
    // when the group itself is shown.
    m_content->hide();
    connect(m_toggle, &QAbstractButton::clicked, this, [this] { setExpanded(!isExpanded()); });
}

// Open or close through this method: calling setExpanded on the toggle alone would leave the
// content as it was. The signal goes out last, so receivers see both parts already in the new
// state, and a call that changes nothing emits nothing.
void DisclosureGroup::setExpanded(bool expanded) {
    if (expanded == isExpanded()) return;
    m_toggle->setExpanded(expanded);
    m_content->setVisible(expanded);
    emit expandedChanged(expanded);
}

}  // namespace dravik
