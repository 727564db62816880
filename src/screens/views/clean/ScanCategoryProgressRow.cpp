/*
 * Paints one scan category as a single row: a symbol tile, a title over a state line, and a
 * spinner or a text at the right edge. setPresentation() stores the data, and paintEvent()
 * reserves the right side first so that title and state are elided to the space left over. A timer
 * advances the spinner and runs only while the row is visible and its presentation asks for a
 * spinner; new data, showing and hiding each bring it back in line.
 */
#include "screens/views/clean/ScanCategoryProgressRow.h"

#include <QPainter>

#include <cmath>

#include "design/TXType.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignText.h"
#include "design/views/SymbolIcon.h"

namespace dravik {

namespace {
constexpr double kPadding = 14;
constexpr double kTile = 36;
constexpr double kSpacing = 12;
constexpr FontSpec kTitle{16, FontWeight::semibold};
constexpr FontSpec kDetail = TXType::secondary;
constexpr FontSpec kFigure = TXType::secondary.withWeight(FontWeight::medium).withMonospacedDigits();
constexpr double kSpinner = 16;
}  // namespace

ScanCategoryProgressRow::ScanCategoryProgressRow(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Twelve steps of 80 ms make one turn in 960 ms.
    m_spin.setInterval(80);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_spinStep = (m_spinStep + 1) % 12;
        update();
    });
    DesignContext::repaintOnChange(this);
}

void ScanCategoryProgressRow::setPresentation(const ScanCategoryRowPresentation& presentation) {
    // An unchanged presentation costs no repaint. The accessible name is still empty before the
    // first call, so a first presentation equal to the default one is applied too.
    if (presentation == m_presentation && !accessibleName().isEmpty()) return;
    m_presentation = presentation;
    setAccessibleName(QString::fromStdString(presentation.title));
    // Reads m_presentation, so it has to follow the assignment above.
    updateSpinner();
    update();
}

QString ScanCategoryProgressRow::accessibleElementValue() const {
    return QString::fromStdString(m_presentation.accessibilitySummary);
}

QSize ScanCategoryProgressRow::sizeHint() const { return {520, static_cast<int>(kTile + 2 * kPadding)}; }
QSize ScanCategoryProgressRow::minimumSizeHint() const { return {240, static_cast<int>(kTile + 2 * kPadding)}; }

void ScanCategoryProgressRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The widget already counts as visible here, so a spinner that was asked for while the row was
    // hidden starts now.
    updateSpinner();
}

void ScanCategoryProgressRow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_spin.stop();
}

void ScanCategoryProgressRow::updateSpinner() {
    const bool spins = m_presentation.trailing == ScanCategoryRowPresentation::Trailing::spinner && isVisible();
    // Starting an active QTimer again would restart its interval, and frequent updates could then
    // hold the spinner still.
    if (spins && !m_spin.isActive()) m_spin.start();
    if (!spins) m_spin.stop();
}

void ScanCategoryProgressRow::paintEvent(QPaintEvent*) {
    const DesignContext& context = DesignContext::shared();
    const ScanCategoryRowPresentation& r = m_presentation;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QColor background = context.color(TXColor::surfaceMuted);
    background.setAlphaF(background.alphaF() * 0.6f);
    DesignPainting::fillRoundedRect(p, rect(), 9, background);

    const QRectF tile(kPadding, (height() - kTile) / 2, kTile, kTile);
    DesignPainting::fillRoundedRect(p, tile, 10, context.color(r.tileColor));
    SymbolIcon::paint(p, tile, r.symbol, 18, context.color(r.symbolColor));

    // The right limit for the title and state; whatever is drawn at the end moves it left. In a
    // width of 520 it starts at 506, and a spinner takes it to 506 - 16 - 12 = 478.
    double right = width() - kPadding;
    const QFontMetricsF detailMetrics(DesignFonts::font(kDetail));
    if (r.trailing == ScanCategoryRowPresentation::Trailing::spinner) {
        const QRectF box(right - kSpinner, (height() - kSpinner) / 2, kSpinner, kSpinner);
        const QPointF centre = box.center();
        for (int i = 0; i < 12; ++i) {
            const double angle = (i * 30.0) * M_PI / 180.0;
            QColor tick = context.color(TXColor::secondary);
            // Brightness rises with i from the current step, and adding 12 keeps the remainder
            // from going negative. At step 3, tick 3 gets 0 and an alpha of 0.2, while tick 2 gets
            // 11 and the full 1.0, so the bright end travels clockwise.
            tick.setAlphaF(0.2f + 0.8f * static_cast<float>((i - m_spinStep + 12) % 12) / 11.0f);
            p.setPen(QPen(tick, 1.6, Qt::SolidLine, Qt::RoundCap));
            // Tick 0 points straight up and the angle grows clockwise: tick 3, at 90 degrees,
            // points right.
            const QPointF dir(std::sin(angle), -std::cos(angle));
            p.drawLine(centre + dir * (kSpinner * 0.25), centre + dir * (kSpinner * 0.48));
        }
        right -= kSpinner + kSpacing;
    } else if (r.trailing == ScanCategoryRowPresentation::Trailing::text) {
        const FontSpec font = r.trailingIsFigure ? kFigure : kDetail;
        const QString text = QString::fromStdString(r.trailingText);
        const double w = DesignText::width(text, font);
        const QFontMetricsF m(DesignFonts::font(font));
        p.setPen(context.color(TXColor::secondary));
        DesignText::draw(p, QPointF(right - w, height() / 2.0 - m.height() / 2 + m.ascent()), text, font);
        right -= w + kSpacing;
    }

    const double left = tile.right() + kSpacing;
    // A wide trailing text in a narrow row could push right past left, so the width is held at
    // zero or more. With the spinner example, left is 14 + 36 + 12 = 62 and 416 remain.
    const double available = std::max(0.0, right - left);
    const QFontMetricsF titleMetrics(DesignFonts::font(kTitle));
    // Title and state are centred as one block: heights of 19 and 16 make 37 with the gap, so in a
    // 64 high row the block starts at 13.5.
    const double block = titleMetrics.height() + 2 + detailMetrics.height();
    const double top = (height() - block) / 2;
    p.setPen(context.color(TXColor::text));
    DesignText::draw(p, QPointF(left, top + titleMetrics.ascent()),
                     DesignText::elided(QString::fromStdString(r.title), kTitle, available), kTitle);
    p.setPen(context.color(TXColor::secondary));
    DesignText::draw(p, QPointF(left, top + titleMetrics.height() + 2 + detailMetrics.ascent()),
                     DesignText::elided(QString::fromStdString(r.stateDetail), kDetail, available), kDetail);
}

}  // namespace dravik
