/*
 * Draws the five-step ladder of uses and animates each step when a new result arrives. The ladder
 * hands a presentation to its step widgets, and each keeps the step it showed last and the new
 * one, holds its old colours for its own delay, then moves a progress value from 0 to 1. Painting
 * reads the two steps and that value, so colours blend while texts, badge kind and link visibility
 * switch at once. The first presentation appears settled, without animation.
 */
#include "screens/views/speedtest/SpeedUseLadder.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "design/TextFit.h"
#include "design/views/AnimatedValue.h"
#include "design/views/DesignAccessibility.h"
#include "design/views/DesignAnimation.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignText.h"
#include "design/views/SymbolIcon.h"
#include "screens/views/speedtest/SpeedTestCard.h"
#include "screens/views/speedtest/SpeedTestColors.h"

namespace dravik::views {

namespace {

constexpr double kLadderBadge = 38;
constexpr double kLadderLinkGap = 6;
constexpr double kLadderLinkHeight = 2;
constexpr double kLadderTitleGap = 8;
constexpr double kLadderLineGap = 1;
constexpr double kLadderShrink = 0.85;
constexpr FontSpec kLadderTitleFont{13, FontWeight::medium};
constexpr FontSpec kLadderLabelFont{11.5, FontWeight::regular, true};
constexpr int kLadderChangeMs = 300;

// The colour `t` of the way from `from` to `to`.
QColor ladderBlend(const SpeedTestTint& from, const SpeedTestTint& to, double t) {
    // The tints are resolved to colours on each call, so a paint does not depend on colours stored
    // earlier. Each channel, alpha included, is mixed by itself: from 0.2 to 0.6 at t = 0.25 gives
    // 0.3.
    const QColor a = speedTestColor(from);
    const QColor b = speedTestColor(to);
    const auto mix = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

}  // namespace

// One step: the badge between its links, the title and the threshold. A
// change blends every colour from the step as it was to the step as it is.
class SpeedUseLadderStepView : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit SpeedUseLadderStepView(QWidget* parent)
        : QWidget(parent), m_progress(this, kLadderChangeMs, DesignAnimation::easeOut(), 1) {
        // Ignored width lets the row's equal stretch decide how wide a step is, whatever its title
        // needs; the fixed height comes from sizeHint().
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        DesignContext::repaintOnChange(this);
    }

    void setStep(const SpeedUseLadderStep& step, bool first) {
        // An unchanged step returns before the generation moves on, so a blend that is waiting or
        // running goes on undisturbed.
        if (!first && step == m_to) return;
        // A first step blends from itself, since there is no earlier one whose colours could be
        // shown.
        m_from = first ? step : m_to;
        m_to = step;
        setAccessibleName(QString::fromStdString(step.accessibilityLabel));
        // Counted up before the early return below as well, so a jump to the end also outdates a
        // timer still waiting from an earlier change.
        ++m_generation;
        if (first || !DesignAnimation::shouldAnimate(this)) {
            m_progress.jumpTo(1);
            return;
        }
        // Progress stays at 0 through the delay, which keeps the old colours on screen until this
        // step's turn. The delay is in seconds: 0.14 becomes a timer of 140 ms.
        m_progress.jumpTo(0);
        // The cascade: each step starts its change a little after its left neighbour.
        QTimer::singleShot(static_cast<int>(std::lround(step.animationDelay * 1000)), this,
                           [this, generation = m_generation] {
                               // Timers of earlier changes are not cancelled; they find a newer
                               // generation here and do nothing. Without the test, a second change
                               // within the delay would start on the first one's timer.
                               if (generation == m_generation) m_progress.setTarget(1);
                           });
    }
    double progress() const { return m_progress.value(); }

    // The height adds up the same parts paintEvent() stacks. With a title 16 high and a label 14
    // high it is 38 + 8 + 16 + 1 + 14 = 77.
    QSize sizeHint() const override {
        const double title = QFontMetricsF(DesignFonts::font(kLadderTitleFont)).height();
        const double label = QFontMetricsF(DesignFonts::font(kLadderLabelFont)).height();
        return {120, static_cast<int>(std::ceil(kLadderBadge + kLadderTitleGap + title + kLadderLineGap + label))};
    }
    QSize minimumSizeHint() const override { return {static_cast<int>(kLadderBadge) + 2, sizeHint().height()}; }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }
    // Taken from the new step, so assistive technology reads the new value at once, even while the
    // colours still blend.
    QString accessibleElementValue() const override { return QString::fromStdString(m_to.accessibilityValue); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const double t = m_progress.value();
        const double w = width();
        const double middle = w / 2;
        // Centres the 2-pixel link on the 38-pixel badge: its top is at 19 - 1 = 18. In a step 120
        // wide, the left link runs from 0 to 35 and the right one from 85 to 120.
        const double linkY = kLadderBadge / 2 - kLadderLinkHeight / 2;
        p.setPen(Qt::NoPen);
        // The links keep their room on the outer ends, where they are not drawn.
        if (m_to.showsLeftLink) {
            p.setBrush(ladderBlend(m_from.leftLink, m_to.leftLink, t));
            p.drawRect(QRectF(0, linkY, std::max(0.0, middle - kLadderBadge / 2 - kLadderLinkGap), kLadderLinkHeight));
        }
        if (m_to.showsRightLink) {
            // The link reaches the step's edge, where the next step's left link begins. In a step
            // too narrow for it the width is held at 0 rather than going negative.
            const double x = middle + kLadderBadge / 2 + kLadderLinkGap;
            p.setBrush(ladderBlend(m_from.rightLink, m_to.rightLink, t));
            p.drawRect(QRectF(x, linkY, std::max(0.0, w - x), kLadderLinkHeight));
        }
        const QRectF badge(middle - kLadderBadge / 2, 0, kLadderBadge, kLadderBadge);
        p.setBrush(ladderBlend(m_from.badgeFill, m_to.badgeFill, t));
        p.drawEllipse(badge);
        const QColor content = ladderBlend(m_from.badgeContent, m_to.badgeContent, t);
        // The kind comes from the new step alone; a symbol and a text are not cross-faded, only
        // their colour blends.
        if (m_to.badge.kind == SpeedTestUseBadge::Kind::symbol) {
            SymbolIcon::paint(p, badge, m_to.badge.content, m_to.badge.font.size, content);
        } else {
            const QString text = QString::fromUtf8(m_to.badge.content.data(), static_cast<qsizetype>(m_to.badge.content.size()));
            drawLine(p, text, m_to.badge.font, badge.center().y(), badge.width(), content);
        }
        const QFontMetricsF titleMetrics(DesignFonts::font(kLadderTitleFont));
        const QFontMetricsF labelMetrics(DesignFonts::font(kLadderLabelFont));
        // Both lines are placed by unscaled font heights, so a title that shrinks to fit does not
        // move the threshold below it.
        const double titleTop = kLadderBadge + kLadderTitleGap;
        drawLine(p, QString::fromStdString(m_to.title), kLadderTitleFont, titleTop + titleMetrics.height() / 2, w,
                 ladderBlend(m_from.titleColor, m_to.titleColor, t));
        drawLine(p, QString::fromStdString(m_to.thresholdLabel), kLadderLabelFont,
                 titleTop + titleMetrics.height() + kLadderLineGap + labelMetrics.height() / 2, w,
                 speedTestColor(TXColor::tertiary));
    }

private:
    // One line centred on `centreY` across the step, shrinking to 0.85 before it is cut.
    void drawLine(QPainter& p, const QString& text, const FontSpec& font, double centreY, double available,
                  const QColor& color) const {
        // The scale found here has to go into the eliding, the measuring and the drawing alike, or
        // the line would be off centre or wider than the room.
        const TextFit fit = fitText(DesignText::width(text, font), available, kLadderShrink);
        const QString shown = fit.truncated ? DesignText::elided(text, font, available, fit.scale) : text;
        const QFontMetricsF metrics(DesignFonts::font(font, fit.scale));
        const double lineWidth = DesignText::width(shown, font, fit.scale);
        p.setPen(color);
        // Turns the centre into a baseline: with ascent 12 and descent 4 it lies 4 below the
        // centre, leaving 8 above and 8 below.
        DesignText::draw(p, QPointF((width() - lineWidth) / 2, centreY + (metrics.ascent() - metrics.descent()) / 2),
                         shown, font, fit.scale);
    }

    // Counts only while progress is below 1; at 1 the blend shows the colours of m_to alone.
    SpeedUseLadderStep m_from;
    SpeedUseLadderStep m_to;
    AnimatedValue m_progress;
    int m_generation = 0;
};

}  // namespace dravik::views

namespace dravik {

SpeedUseLadder::SpeedUseLadder(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("speedUseLadder"));
    const SpeedTestCard card = SpeedTestCard::install(this);
    QWidget* content = card.content;
    QVBoxLayout* column = card.column;
    m_heading = new DesignLabel(QString(), TXType::secondary.withWeight(FontWeight::medium), TXColor::text, content);
    column->addWidget(m_heading);
    auto* row = new QHBoxLayout();
    // No gap between steps, so the links of neighbours meet at their shared edge.
    row->setSpacing(0);
    for (auto& step : m_steps) {
        step = new views::SpeedUseLadderStepView(content);
        row->addWidget(step, 1, Qt::AlignTop);
    }
    column->addLayout(row);
}

void SpeedUseLadder::setPresentation(const SpeedUseLadderPresentation& presentation) {
    // The flag is needed beside the comparison: a first presentation equal to the default one must
    // still reach the heading and the steps.
    if (m_shown && presentation == m_presentation) return;
    const bool first = !std::exchange(m_shown, true);
    m_presentation = presentation;
    m_heading->setText(QString::fromStdString(presentation.heading));
    for (std::size_t i = 0; i < m_steps.size(); ++i) m_steps[i]->setStep(presentation.steps[i], first);
}

// An index past the last step throws std::out_of_range, here and in stepProgress().
QWidget* SpeedUseLadder::step(std::size_t index) const { return m_steps.at(index); }

double SpeedUseLadder::stepProgress(std::size_t index) const { return m_steps.at(index)->progress(); }

}  // namespace dravik

#include "SpeedUseLadder.moc"
