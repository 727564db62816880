#include "screens/views/clean/TextRunsLabel.h"

#include <QPainter>

#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"

namespace dravik {

TextRunsLabel::TextRunsLabel(FontSpec font, int minimumWidth, QWidget* parent)
    : QWidget(parent), m_font(font), m_minimumWidth(minimumWidth) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
}

void TextRunsLabel::setRuns(std::vector<TextRun> runs) {
    if (runs == m_runs) return;
    m_runs = std::move(runs);
    updateGeometry();
    update();
}

QString TextRunsLabel::text() const {
    QString out;
    for (const TextRun& r : m_runs) out += QString::fromStdString(r.text);
    return out;
}

QSize TextRunsLabel::sizeHint() const {
    const QFontMetricsF metrics(DesignFonts::font(m_font));
    const double w = m_runs.empty() ? 0 : DesignText::width(text(), m_font);
    return {std::max(m_minimumWidth, static_cast<int>(std::ceil(w))), static_cast<int>(std::ceil(metrics.height()))};
}

void TextRunsLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF metrics(DesignFonts::font(m_font));
    double x = width() - DesignText::width(text(), m_font);
    const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    for (const TextRun& r : m_runs) {
        const QString run = QString::fromStdString(r.text);
        p.setPen(DesignContext::shared().color(r.color));
        DesignText::draw(p, QPointF(x, baseline), run, m_font);
        x += DesignText::width(run, m_font);
    }
}

}  // namespace dravik
