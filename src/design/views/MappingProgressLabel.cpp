/*
 * Shows scan progress as an indicator with one line of text beside it. Each new progress value is
 * turned into a presentation, and the size hints, the painting and the accessibility value all
 * read from that, so they agree with each other. A timer steps the spinner, and runs only while
 * the label is visible and the presentation asks for a spinner.
 */
#include "design/views/MappingProgressLabel.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"
#include "design/views/TextCut.h"

namespace dravik {
namespace {

// The small control size of a spinner or progress ring.
constexpr double indicatorSide = 16;
constexpr double spacing = 8;
constexpr int spokes = 12;

}  // namespace

// Digits of equal width keep the text from jittering as the numbers change.
MappingProgressLabel::MappingProgressLabel(const std::optional<DiskMapScanProgress>& progress, const QString& title,
                                           const FontSpec& font, QWidget* parent)
    : QWidget(parent), m_progress(progress), m_title(title), m_font(font.withMonospacedDigits()) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // 83 ms a step, so twelve steps make a turn in about a second.
    m_spin.setInterval(1000 / spokes);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_spinStep = (m_spinStep + 1) % spokes;
        update();
    });
    present();
    DesignContext::repaintOnChange(this);
}

void MappingProgressLabel::setProgress(const std::optional<DiskMapScanProgress>& progress) {
    m_progress = progress;
    present();
    // The text's width may have changed, and the size hint with it.
    updateGeometry();
    update();
}

void MappingProgressLabel::present() {
    // Kept before the presentation is replaced, to tell below whether the value really changed.
    const std::string previousValue = m_presentation.accessibilityValue;
    m_presentation = presentMappingProgress(m_progress, m_title.toStdString());
    setAccessibleName(QString::fromStdString(m_presentation.accessibilityLabel));
    const bool spinning = m_presentation.indicator == MappingProgressLabelPresentation::Indicator::spinner;
    if (spinning && isVisible())
        m_spin.start();
    else if (!spinning)
        m_spin.stop();
    // Repeated reports with the same value raise no event, and neither does a hidden label, which
    // includes the call from the constructor.
    if (previousValue != m_presentation.accessibilityValue && isVisible()) {
        QAccessibleValueChangeEvent event(this, QString::fromStdString(m_presentation.accessibilityValue));
        QAccessible::updateAccessibility(&event);
    }
}

QString MappingProgressLabel::accessibleElementValue() const {
    return QString::fromStdString(m_presentation.accessibilityValue);
}

// Needed because present() does not start the timer while the label is hidden, as it is during
// construction.
void MappingProgressLabel::showEvent(QShowEvent*) {
    if (m_presentation.indicator == MappingProgressLabelPresentation::Indicator::spinner) m_spin.start();
}

void MappingProgressLabel::hideEvent(QHideEvent*) { m_spin.stop(); }

QSize MappingProgressLabel::sizeHint() const {
    const QString text = QString::fromStdString(m_presentation.text);
    const double h = std::max(indicatorSide, QFontMetricsF(DesignFonts::font(m_font)).height());
    return {static_cast<int>(std::ceil(indicatorSide + spacing + DesignText::width(text, m_font))),
            static_cast<int>(std::ceil(h))};
}

// Room for the indicator and the gap only; the text is elided to whatever width is left.
QSize MappingProgressLabel::minimumSizeHint() const {
    return {static_cast<int>(indicatorSide + spacing), sizeHint().height()};
}

void MappingProgressLabel::paintSpinner(QPainter& p, const QRectF& box) const {
    QColor color = DesignContext::shared().color(TXColor::secondary);
    const QPointF c = box.center();
    const double outer = box.width() / 2;
    const double inner = outer * 0.48;
    const float base = color.alphaF();
    for (int i = 0; i < spokes; ++i) {
        // Steps since this spoke was the leading one; adding the count keeps the remainder from
        // going negative. At step 3, spoke 3 has age 0 and full alpha, spoke 2 age 1, and spoke 4
        // age 11, which leaves a quarter of the alpha.
        const int age = (m_spinStep - i + spokes) % spokes;
        color.setAlphaF(base * static_cast<float>(1.0 - 0.75 * age / (spokes - 1)));
        p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
        // Spoke 0 points straight up, and with y growing downwards the spokes follow clockwise.
        const double a = 2 * M_PI * i / spokes - M_PI / 2;
        p.drawLine(QPointF(c.x() + inner * std::cos(a), c.y() + inner * std::sin(a)),
                   QPointF(c.x() + (outer - 1) * std::cos(a), c.y() + (outer - 1) * std::sin(a)));
    }
}

void MappingProgressLabel::paintRing(QPainter& p, const QRectF& box) const {
    const DesignContext& context = DesignContext::shared();
    const double width = 2.4;
    // Inset by half the pen plus half a pixel, 1.7 a side, so the stroke stays inside the box.
    const QRectF ring = box.adjusted(width / 2 + 0.5, width / 2 + 0.5, -width / 2 - 0.5, -width / 2 - 0.5);
    QColor track = context.color(TXColor::secondary);
    track.setAlphaF(track.alphaF() * 0.3f);
    p.setPen(QPen(track, width));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    p.setPen(QPen(context.color(TXColor::accent), width, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise when positive. A fraction of 0.25
    // gives -1440, a quarter turn clockwise from twelve o'clock.
    const int span = -static_cast<int>(std::lround(m_presentation.fraction * 360 * 16));
    if (span != 0) p.drawArc(ring, 90 * 16, span);
}

void MappingProgressLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(0, (height() - indicatorSide) / 2, indicatorSide, indicatorSide);
    if (m_presentation.indicator == MappingProgressLabelPresentation::Indicator::determinate)
        paintRing(p, box);
    else
        paintSpinner(p, box);

    const QFontMetricsF metrics(DesignFonts::font(m_font));
    const double x = indicatorSide + spacing;
    p.setPen(DesignContext::shared().color(TXColor::secondary));
    const QString whole = QString::fromStdString(m_presentation.text);
    const QString text = DesignText::elided(whole, m_font, width() - x);
    TextCut::note(this, whole, text != whole);
    // The text is placed by its baseline, so the ascent is added to the top of the centred line.
    DesignText::draw(p, QPointF(x, (height() - metrics.height()) / 2 + metrics.ascent()), text, m_font);
}

}  // namespace dravik
