/*
 * Builds the glyphs, buttons and dividers and paints the latter two by hand. Colours are looked up
 * in DesignContext during painting instead of being stored, and the constructors register for a
 * repaint when the design changes, so a new appearance needs no further call.
 */
#include "diskmap/views/MapViewParts.h"

#include <QPainter>
#include <QPainterPath>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/SymbolIcon.h"

namespace dravik {

SymbolGlyph* mapGlyph(const QString& symbol, double size, TXColor color, QSize box, QWidget* parent) {
    auto* glyph = new SymbolGlyph(symbol, size, color, parent);
    glyph->setFixedSize(box);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    return glyph;
}

MapIconButton::MapIconButton(const QString& symbol, const QString& label, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol) {
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
    // The button can be reached with the Tab key, but a click does not take the focus from another
    // widget, such as a text field.
    setFocusPolicy(Qt::TabFocus);
    setToolTip(label);
    // The button shows no text, so the label is its only name for assistive tools.
    setAccessibleName(label);
    DesignContext::repaintOnChange(this);
}

void MapIconButton::setLook(TXColor symbolColor, bool filled) {
    m_color = symbolColor;
    m_filled = filled;
    update();
}

void MapIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& design = DesignContext::shared();
    if (m_filled) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 7, 7);
        p.fillPath(shape, design.color(TXColor::surfaceMuted));
    }
    // The disabled colour takes precedence over the one given to setLook(). Pressing scales the
    // existing alpha rather than replacing it, so 0.5 becomes 0.3.
    QColor color = design.color(isEnabled() ? m_color : TXColor::tertiary);
    if (isDown()) color.setAlphaF(color.alphaF() * 0.6);
    const double side = SymbolIcon::boxSide(16);
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    SymbolIcon::paint(p, box, m_symbol.toStdString(), 16, color);
}

PlainTextButton::PlainTextButton(const QString& title, const FontSpec& font, TXColor color, QWidget* parent)
    : QAbstractButton(parent), m_font(font), m_color(color) {
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    DesignContext::repaintOnChange(this);
}

// Must measure with the same font that paintEvent() uses, or the title could be cut off. A title
// 60 wide in a font 16 high gives 62 by 20.
QSize PlainTextButton::sizeHint() const {
    const QFontMetrics metrics(DesignFonts::font(m_font));
    return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 4};
}

void PlainTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(DesignFonts::font(m_font));
    QColor color = DesignContext::shared().color(m_color);
    if (isDown()) color.setAlphaF(color.alphaF() * 0.6);
    p.setPen(color);
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, text());
}

namespace {

class Divider : public QWidget {
public:
    Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), m_orientation(orientation) {
        // Only the thickness is fixed; the length is left to the layout.
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
        DesignContext::repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), DesignContext::shared().color(TXColor::line));
    }

private:
    Qt::Orientation m_orientation;
};

}  // namespace

QWidget* mapDivider(Qt::Orientation orientation, QWidget* parent) { return new Divider(orientation, parent); }

}  // namespace dravik
