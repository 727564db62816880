/*
 * Arranges a subtitle, a dot and a link on one line if they fit, or stacks subtitle and link
 * without the dot. arrangementFor makes that choice from the width, and the height, the child
 * geometry and the painting all consult it, so they agree. The link must not be null; the subtitle
 * may be missing.
 */
#include "design/views/PageSubtitleLine.h"

#include <QFontMetricsF>
#include <QPainter>

#include <array>
#include <cmath>

#include "design/TextFit.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignText.h"
#include "design/views/TessikLinkButton.h"

namespace dravik {
namespace {
constexpr double oneLineSpacing = 7;
constexpr int twoLineSpacing = 3;
const QString dot = QStringLiteral("·");
}  // namespace

PageSubtitleLine::PageSubtitleLine(const std::optional<QString>& subtitle, bool showsDot, TessikLinkButton* link,
                                   QWidget* parent)
    : QWidget(parent), m_showsDot(showsDot), m_link(link) {
    if (subtitle) {
        m_subtitle = new DesignLabel(*subtitle, TXType::pageSubtitle, TXColor::secondary, this);
        m_subtitle->setLines(DesignLabel::Lines::single);
    }
    // Makes this widget the link's owner.
    m_link->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height depends on the width, so layouts must ask heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    DesignContext::repaintOnChange(this);
}

int PageSubtitleLine::lineHeight() const {
    return static_cast<int>(std::ceil(QFontMetricsF(DesignFonts::font(TXType::pageSubtitle)).height()));
}

double PageSubtitleLine::dotWidth() const { return DesignText::width(dot, TXType::pageSubtitle); }

// Each part before the link brings its own gap: a subtitle of 120, a dot of 4 and a link of 80
// need 80 + 127 + 11 = 218.
double PageSubtitleLine::oneLineWidth() const {
    double w = m_link->sizeHint().width();
    if (m_subtitle) w += m_subtitle->sizeHint().width() + oneLineSpacing;
    if (m_showsDot) w += dotWidth() + oneLineSpacing;
    return w;
}

std::size_t PageSubtitleLine::arrangementFor(int width) const {
    // The two-line arrangement always fits: its texts are cut to the width.
    const std::array<double, 2> widths{oneLineWidth(), 0};
    return firstFit(widths, width);
}

QSize PageSubtitleLine::sizeHint() const {
    return {static_cast<int>(std::ceil(oneLineWidth())), std::max(lineHeight(), m_link->sizeHint().height())};
}

// Width 0 lets the page narrow freely, and the height reserved is the one for that narrowest
// width.
QSize PageSubtitleLine::minimumSizeHint() const { return {0, heightForWidth(0)}; }

int PageSubtitleLine::heightForWidth(int width) const {
    const int line = std::max(lineHeight(), m_link->sizeHint().height());
    // A link alone takes one line even when it is too wide. With a subtitle and lines of 20,
    // stacking gives 2 * 20 + 3 = 43.
    if (arrangementFor(width) == 0 || !m_subtitle) return line;
    return 2 * line + twoLineSpacing;
}

void PageSubtitleLine::resizeEvent(QResizeEvent*) { place(); }

void PageSubtitleLine::place() {
    const int line = std::max(lineHeight(), m_link->sizeHint().height());
    // Never wider than the widget, so an overlong link stays inside it.
    const int linkWidth = std::min(m_link->sizeHint().width(), width());
    if (arrangementFor(width()) == 0) {
        int x = 0;
        if (m_subtitle) {
            m_subtitle->setGeometry(0, 0, m_subtitle->sizeHint().width(), line);
            x += m_subtitle->sizeHint().width() + static_cast<int>(oneLineSpacing);
        }
        // Leaves room for the dot that paintEvent draws. With a subtitle of 120 and a dot of 4,
        // the dot starts at 127 and the link at 127 + 11 = 138.
        if (m_showsDot) x += static_cast<int>(std::ceil(dotWidth() + oneLineSpacing));
        m_link->setGeometry(x, 0, linkWidth, line);
    } else {
        int y = 0;
        if (m_subtitle) {
            m_subtitle->setGeometry(0, 0, width(), line);
            y = line + twoLineSpacing;
        }
        m_link->setGeometry(0, y, linkWidth, line);
    }
    // The dot belongs to this widget's own painting, so a new arrangement needs a repaint.
    update();
}

void PageSubtitleLine::paintEvent(QPaintEvent*) {
    // The dot is drawn, not a child, so assistive technologies never read it.
    if (!m_showsDot || arrangementFor(width()) != 0 || !m_subtitle) return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(DesignContext::shared().color(TXColor::tertiary));
    const QFontMetricsF metrics(DesignFonts::font(TXType::pageSubtitle));
    const int line = std::max(lineHeight(), m_link->sizeHint().height());
    // Must match the offset place() uses after the subtitle, or the dot would drift from its gap.
    const double x = m_subtitle->sizeHint().width() + oneLineSpacing;
    DesignText::draw(p, QPointF(x, (line - metrics.height()) / 2 + metrics.ascent()), dot, TXType::pageSubtitle);
}

}  // namespace dravik
