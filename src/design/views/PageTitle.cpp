/*
 * Draws a title on one line, first shrinking it and then cutting it if it is still too wide.
 * fittedScale derives the scale from the current width each time, and both the painting and
 * isTruncated use it, so they agree on what is cut.
 */
#include "design/views/PageTitle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "design/TextFit.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"
#include "design/views/TextCut.h"

namespace dravik {
namespace {
constexpr double minimumScale = 0.7;
}

PageTitle::PageTitle(const QString& title, QWidget* parent) : QWidget(parent), m_title(title) {
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
}

double PageTitle::fittedScale() const {
    // The full-size width is what gets fitted, with the scale held at the minimum.
    const double scale = fitText(DesignText::width(m_title, TXType::pageTitle), width(), minimumScale).scale;
    // Fonts come in whole pixels: take the largest size at or below the fit.
    const double pixels = std::floor(TXType::pageTitle.size * scale);
    // Turned back into a scale: for a size of 34, a fit of 0.85 gives 28.9, so 28 pixels and a
    // scale of about 0.824.
    return pixels / TXType::pageTitle.size;
}

bool PageTitle::isTruncated() const { return DesignText::width(m_title, TXType::pageTitle, fittedScale()) > width(); }

QSize PageTitle::sizeHint() const {
    const QFontMetricsF metrics(DesignFonts::font(TXType::pageTitle));
    // Asks for the unshrunk width, so the title shrinks only when the layout has less to give.
    return {static_cast<int>(std::ceil(DesignText::width(m_title, TXType::pageTitle))),
            static_cast<int>(std::ceil(metrics.height()))};
}

// The height stays that of the full-size font, so shrinking does not move what lies below.
QSize PageTitle::minimumSizeHint() const { return {0, sizeHint().height()}; }

void PageTitle::paintEvent(QPaintEvent*) {
    const double scale = fittedScale();
    const QString shown = DesignText::elided(m_title, TXType::pageTitle, width(), scale);
    // Compares with the full title, so shrinking alone does not count as a cut.
    TextCut::note(this, m_title, shown != m_title);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(DesignContext::shared().color(TXColor::text));
    // Shrunk text keeps the baseline of the full-size title.
    const QFontMetricsF full(DesignFonts::font(TXType::pageTitle));
    const double baseline = (height() - full.height()) / 2 + full.ascent();
    DesignText::draw(p, QPointF(0, baseline), shown, TXType::pageTitle, scale);
}

}  // namespace dravik
