/*
 * Shows plain text in a design font and colour, wrapped or on one line cut with an ellipsis. A
 * change of font, colour or context goes through applyStyle, which hands font and palette to
 * QLabel and asks for a new layout and paint. Layouts then query sizeHint and heightForWidth,
 * which keeps recent heights. paintEvent draws single lines through DesignText and wrapped ones
 * from a kept QTextLayout, and falls back to QLabel for text that layout does not cover. Both
 * caches check what they were built from before use, so the setters need not clear them.
 */
#include "design/views/DesignLabel.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"
#include "design/views/TextCut.h"

namespace dravik {

DesignLabel::DesignLabel(const QString& text, const FontSpec& font, TXColor color, QWidget* parent)
    : QLabel(parent), m_font(font), m_color(color) {
    // Fixed before the text arrives, so a file name with angle brackets is not taken for rich
    // text.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setText(text);
    setWordWrap(true);
    applyStyle();
    // With this object as the context, Qt drops the connection when the label is destroyed.
    connect(&DesignContext::shared(), &DesignContext::changed, this, [this] { applyStyle(); });
}

// Defined here because destroying the kept layout needs the full QTextLayout, which the header
// only declares.
DesignLabel::~DesignLabel() = default;

void DesignLabel::applyStyle() {
    setFont(DesignFonts::font(m_font));
    QPalette p = palette();
    p.setColor(QPalette::WindowText, DesignContext::shared().color(m_color));
    setPalette(p);
    updateGeometry();
    update();
}

void DesignLabel::setFontSpec(const FontSpec& font) {
    m_font = font;
    applyStyle();
}

void DesignLabel::setColor(TXColor color) {
    m_color = color;
    applyStyle();
}

void DesignLabel::setLines(Lines lines) {
    m_lines = lines;
    setWordWrap(lines == Lines::wrap);
    // Ignored lets a layout make a one-line label narrower than its hint; paintEvent then cuts the
    // text to the width it got.
    setSizePolicy(lines != Lines::wrap ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Preferred);
    updateGeometry();
}

void DesignLabel::setMaximumTextWidth(int width) {
    m_maximumTextWidth = width;
    setMaximumWidth(width > 0 ? width : QWIDGETSIZE_MAX);
    updateGeometry();
}

QSize DesignLabel::sizeHint() const {
    if (m_lines == Lines::wrap && m_maximumTextWidth > 0 && !text().isEmpty()) {
        // As wide as the text's longest line up to the limit: QLabel's own
        // hint folds a short text into a narrow block of several lines.
        const QRectF lines = QFontMetricsF(DesignFonts::font(m_font))
                                 .boundingRect(QRectF(0, 0, m_maximumTextWidth, 1e6), Qt::TextWordWrap, text());
        const QMargins m = contentsMargins();
        // With a limit of 300 and a longest line of 120.2, this gives 121 plus the side margins.
        // Rounding down could push the last word onto another line.
        const int width = std::min(m_maximumTextWidth, static_cast<int>(std::ceil(lines.width())) + m.left() + m.right());
        return {width, heightForWidth(width)};
    }
    if (m_lines == Lines::wrap) return QLabel::sizeHint();
    const QFontMetricsF metrics(DesignFonts::font(m_font));
    // The width comes from DesignText, so digits that are drawn in equal cells are measured the
    // same way.
    return {static_cast<int>(std::ceil(DesignText::width(text(), m_font))), static_cast<int>(std::ceil(metrics.height()))};
}

QSize DesignLabel::minimumSizeHint() const {
    if (m_lines == Lines::wrap) return QLabel::minimumSizeHint();
    // No minimum width: the text can be cut down to whatever room there is.
    return {0, sizeHint().height()};
}

int DesignLabel::heightForWidth(int width) const {
    if (m_lines != Lines::wrap) return QLabel::heightForWidth(width);
    Heights& h = m_heights;
    if (h.text != text() || h.font != font() || h.margins != contentsMargins() || h.margin != margin() ||
        h.indent != indent() || h.alignment != alignment() || h.wordWrap != wordWrap()) {
        h = Heights{text(), font(), contentsMargins(), margin(), indent(), alignment(), wordWrap(), {}, 0};
        // Width -1 marks a free slot; the zeros left by value initialisation would pass for an
        // answer to a question about width 0.
        h.answers.fill({-1, 0});
    }
    for (const auto& [asked, height] : h.answers)
        if (asked == width) return height;
    const int height = QLabel::heightForWidth(width);
    h.answers[h.next] = {width, height};
    // The four slots are used in turn, so a fifth width replaces the oldest answer.
    h.next = (h.next + 1) % h.answers.size();
    return height;
}

// Lays the text out as QLabel does (through QPainter::drawText with its
// alignment and word wrap) once, and draws the kept lines at each paint.
// What QLabel lays out in other ways (a margin or indent of its own, a
// frame, a mnemonic, right-to-left text) it paints itself.
bool DesignLabel::paintWrapped(QPaintEvent*) {
    const QString& text = this->text();
    if (!wordWrap() || margin() != 0 || indent() > 0 || frameWidth() != 0 || buddy() != nullptr ||
        text.isRightToLeft() || text.contains(QChar(0x9c)))
        return false;
    if (text.isEmpty()) return true;
    const int flags = static_cast<int>(QStyle::visualAlignment(Qt::LeftToRight, alignment()));
    const QRect r = contentsRect();
    Wrapped& w = m_wrapped;
    // Of the rectangle just the size counts: its position is added when drawing, so contents that
    // merely move keep their layout.
    if (!w.layout || w.text != text || w.font != font() || w.rect.size() != r.size() || w.flags != flags) {
        // QLabel expands tabs in left-aligned text only.
        const bool expandTabs = (flags & Qt::AlignLeft) != 0;
        QString shown = text;
        for (QChar& c : shown) {
            if (c == u'\r' || (c == u'\t' && !expandTabs)) c = u' ';
            else if (c == u'\n') c = QChar::LineSeparator;
        }
        auto layout = std::make_unique<QTextLayout>(shown, font(), this);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setAlignment(Qt::AlignLeft);  // each line is placed below
        if (expandTabs && shown.contains(u'\t'))
            option.setTabStopDistance(std::round(QFontMetricsF(layout->font()).horizontalAdvance(u'x') * 8));
        layout->setTextOption(option);
        layout->setCacheEnabled(true);  // keeps the shaped glyphs after a draw
        const double leading = QFontMetricsF(layout->font()).leading();
        double height = -leading;
        double width = 0;
        layout->beginLayout();
        for (;;) {
            QTextLine line = layout->createLine();
            if (!line.isValid()) break;
            line.setLineWidth(std::max(0, r.width()));
            height = std::ceil(height + leading);  // lines on whole pixels
            line.setPosition(QPointF(0, height));
            height += line.ascent() + line.descent();
            width = std::max(width, line.naturalTextWidth());
            // Lines below the rectangle are not laid out; the one that reaches its bottom edge is
            // kept.
            if (height >= r.height()) break;
        }
        layout->endLayout();
        w = Wrapped{text, font(), r, flags, width, height, std::move(layout)};
    }

    QPainter p(this);
    QStyleOption option;
    option.initFrom(this);
    p.setPen(QPen(option.palette.brush(foregroundRole()), p.pen().widthF()));
    double y = 0;
    if (flags & Qt::AlignBottom) y = r.height() - w.height;
    else if (flags & Qt::AlignVCenter) y = (r.height() - w.height) / 2;
    // Place of the whole block, used for the clip test; the lines are aligned by their own widths
    // below.
    double x = 0;
    if (flags & Qt::AlignRight) x = r.width() - w.width;
    else if (flags & Qt::AlignHCenter) x = (r.width() - w.width) / 2;
    if (!QRectF(r).contains(QRectF(r.x() + x, r.y() + y, w.width, w.height))) p.setClipRect(r, Qt::IntersectClip);
    for (int i = 0; i < w.layout->lineCount(); ++i) {
        const QTextLine line = w.layout->lineAt(i);
        double lineX = 0;
        if (flags & Qt::AlignRight) lineX = r.width() - line.horizontalAdvance();
        else if (flags & Qt::AlignHCenter) lineX = (r.width() - line.horizontalAdvance()) / 2;
        line.draw(&p, QPointF(r.x() + lineX, r.y() + y));
    }
    return true;
}

void DesignLabel::paintEvent(QPaintEvent* event) {
    if (m_lines == Lines::wrap) {
        if (!paintWrapped(event)) QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(DesignContext::shared().color(m_color));
    const QFontMetricsF metrics(DesignFonts::font(m_font));
    const QString shown = m_lines == Lines::singleMiddle ? DesignText::elidedMiddle(text(), m_font, width())
                                                         : DesignText::elided(text(), m_font, width());
    // Told at every paint, also when nothing is cut, so that a text which fits again is reported
    // as such.
    TextCut::note(this, text(), shown != text());
    const double textWidth = DesignText::width(shown, m_font);
    double x = 0;
    if (alignment() & Qt::AlignHCenter) x = (width() - textWidth) / 2;
    if (alignment() & Qt::AlignRight) x = width() - textWidth;
    // Centres the line: in a height of 24 with metrics 18 high and an ascent of 14, the baseline
    // is 3 + 14 = 17.
    const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    DesignText::draw(p, QPointF(x, baseline), shown, m_font);
}

}  // namespace dravik
