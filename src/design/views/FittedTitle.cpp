/*
 * Draws a title at the largest whole-pixel size at which it wraps into the allowed lines. Both
 * heightForWidth and paintEvent call fit, which keeps the height asked of the layout in step with
 * what is painted. Nothing is cached: each call wraps the text again from the current text and
 * font.
 */
#include "design/views/FittedTitle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"
#include "design/views/TextCut.h"

namespace dravik {
namespace {

// The text broken at word boundaries (or anywhere, for a word wider than the
// line) into lines of at most `width`.
QStringList wrapped(const QString& text, const QFont& font, double width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // A line needs its width before the next is created, because the next one starts where this
    // one ended. An invalid line means the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Trimming drops the space at a break, which would otherwise count towards the line's
        // measured width.
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

}  // namespace

// At least one line is enforced because fit takes the first m_maximumLines - 1 lines, and a
// negative length would make mid return the whole list.
FittedTitle::FittedTitle(const QString& text, const FontSpec& font, TXColor color, int maximumLines,
                         double minimumScale, QWidget* parent)
    : QLabel(parent), m_font(font), m_color(color), m_maximumLines(std::max(1, maximumLines)),
      m_minimumScale(minimumScale) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setText(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    applyStyle();
    connect(&DesignContext::shared(), &DesignContext::changed, this, [this] { applyStyle(); });
}

void FittedTitle::applyStyle() {
    setFont(DesignFonts::font(m_font));
    // The size hints come from the font's metrics, so the layout has to ask for them again.
    updateGeometry();
    update();
}

double FittedTitle::lineHeight(double scale) const {
    return QFontMetricsF(DesignFonts::font(m_font, scale)).lineSpacing();
}

FittedTitle::Fit FittedTitle::fit(int width) const {
    const double available = std::max(1, width);
    const int fullPixels = static_cast<int>(std::lround(m_font.size));
    // Rounding up keeps the size from falling below the minimum scale: 22 pixels at 0.75 is 16.5,
    // so 22 down to 17 are tried. The 1e-9 absorbs floating-point noise, without which a product a
    // hair above 14 would become 15.
    const int leastPixels = static_cast<int>(std::ceil(m_font.size * m_minimumScale - 1e-9));
    for (int pixels = fullPixels; pixels >= leastPixels && pixels > 0; --pixels) {
        const double scale = pixels / m_font.size;
        QStringList lines = wrapped(text(), DesignFonts::font(m_font, scale), available);
        // Wrapping measures the font's own digits, while DesignText may widen them to equal cells.
        // A line that wrapped within the width can thus still be too wide when drawn, so it is
        // measured again as drawn.
        const bool fits = std::all_of(lines.begin(), lines.end(), [&](const QString& line) {
            return DesignText::width(line, m_font, scale) <= available;
        });
        if (lines.size() <= m_maximumLines && fits) return {scale, lines, false};
    }
    // Still too long at the least size: keep the first lines as wrapped and
    // cut the rest into the last one.
    const double scale = std::max(1, leastPixels) / m_font.size;
    QStringList lines = wrapped(text(), DesignFonts::font(m_font, scale), available);
    // With two lines allowed and four wrapped, line one stays whole and lines two to four are
    // joined and cut to fit as the second.
    QStringList shown = lines.mid(0, m_maximumLines - 1);
    const QString rest = lines.mid(m_maximumLines - 1).join(QLatin1Char(' '));
    shown.push_back(DesignText::elided(rest, m_font, available, scale));
    return {scale, shown, true};
}

// The preferred size is the whole title on one line at full size; heightForWidth answers for
// narrower widths.
QSize FittedTitle::sizeHint() const {
    return {static_cast<int>(std::ceil(DesignText::width(text(), m_font))), static_cast<int>(std::ceil(lineHeight(1)))};
}

// A zero minimum width lets a layout narrow the title, which then wraps and shrinks instead of
// forcing the window wider.
QSize FittedTitle::minimumSizeHint() const { return {0, sizeHint().height()}; }

int FittedTitle::heightForWidth(int width) const {
    const Fit f = fit(width);
    return static_cast<int>(std::ceil(lineHeight(f.scale) * std::max<qsizetype>(1, f.lines.size())));
}

void FittedTitle::paintEvent(QPaintEvent*) {
    const Fit f = fit(width());
    TextCut::note(this, text(), f.truncated);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(DesignContext::shared().color(m_color));
    const QFontMetricsF metrics(DesignFonts::font(m_font, f.scale));
    const double block = metrics.lineSpacing() * f.lines.size();
    // Centres the block, but never starts above the top edge when it is taller than the widget.
    // For height 60, two lines of 24 and ascent 18, the baselines are 6 + 18 = 24 and 48.
    double baseline = std::max(0.0, (height() - block) / 2) + metrics.ascent();
    for (const QString& line : f.lines) {
        DesignText::draw(p, QPointF(0, baseline), line, m_font, f.scale);
        baseline += metrics.lineSpacing();
    }
}

}  // namespace dravik
