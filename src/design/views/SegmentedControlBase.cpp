/*
 * Keeps a row of segment buttons in step with one presentation and paints the highlight behind
 * them. setSegments rebuilds the buttons, while showSelection keeps them and moves the highlight.
 * A click only reports its position through segmentChosen; the highlight stays put until the
 * subclass calls one of those two. During a slide, highlightRect blends from the stored start to
 * the chosen button's geometry.
 */
#include "design/views/SegmentedControlBase.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

#include "design/views/DesignAnimation.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignPainting.h"
#include "design/views/SegmentButton.h"

namespace dravik {

SegmentedControlBase::SegmentedControlBase(const QString& accessibilityLabel, QWidget* parent)
    : QWidget(parent), m_slide(this, DesignAnimation::springDurationMs(), DesignAnimation::spring(), 1) {
    setAccessibleName(accessibilityLabel);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const SegmentedControlLook look = segmentedControlLook(Appearance::light);
    m_row = new QHBoxLayout(this);
    const int padding = static_cast<int>(look.padding);
    m_row->setContentsMargins(padding, padding, padding, padding);
    m_row->setSpacing(static_cast<int>(look.spacing));
    // Holds the widget at the layout's size hint, so the control grows and shrinks with its
    // segments.
    m_row->setSizeConstraint(QLayout::SetFixedSize);
    DesignContext::repaintOnChange(this);
}

void SegmentedControlBase::setSegments(std::vector<SegmentInput> segments, std::optional<std::size_t> selected) {
    m_segments = std::move(segments);
    for (SegmentButton* button : m_buttons) delete button;
    m_buttons.clear();
    m_presentation = presentSegmentedControl(m_segments, selected);
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        auto* button = new SegmentButton(this);
        button->setPresentation(m_presentation.segments[i]);
        // The captured position stays right because a new list of segments always comes with new
        // buttons.
        connect(button, &QAbstractButton::clicked, this, [this, i] { segmentChosen(i); });
        m_row->addWidget(button);
        m_buttons.push_back(button);
    }
    updateGeometry();
    update();
}

void SegmentedControlBase::showSelection(std::optional<std::size_t> selected, bool animated) {
    // Must be read before the presentation changes. In mid-slide this is the rectangle now on
    // screen, so a new choice continues from there instead of jumping back.
    const std::optional<QRectF> from = highlightRect();
    m_presentation = presentSegmentedControl(m_segments, selected);
    for (std::size_t i = 0; i < m_buttons.size(); ++i) m_buttons[i]->setPresentation(m_presentation.segments[i]);
    // Segment widths follow their weight: settle the layout before
    // measuring where the highlight goes.
    m_row->activate();
    // Without both an old and a new highlight there is nothing to slide between, so the change
    // shows at once.
    if (animated && from && m_presentation.highlighted) {
        m_slideFrom = from;
        m_slide.jumpTo(0);
        m_slide.setTarget(1);
    } else {
        m_slideFrom.reset();
        update();
    }
}

std::optional<QRectF> SegmentedControlBase::highlightRect() const {
    // A position beyond the buttons counts as no highlight.
    if (!m_presentation.highlighted || *m_presentation.highlighted >= m_buttons.size()) return std::nullopt;
    const QRectF target = m_buttons[*m_presentation.highlighted]->geometry();
    // The target is read from the button on each call, so a slide still ends in the right place if
    // the layout moves meanwhile.
    if (!m_slideFrom || !m_slide.isRunning()) return target;
    const double t = m_slide.value();
    // From a left edge of 4 to one of 84, t = 0.25 gives 24. t is not clamped here, so 1.05 would
    // give 88, past the target.
    const auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    return QRectF(QPointF(lerp(m_slideFrom->left(), target.left()), lerp(m_slideFrom->top(), target.top())),
                  QSizeF(lerp(m_slideFrom->width(), target.width()), lerp(m_slideFrom->height(), target.height())));
}

QSize SegmentedControlBase::sizeHint() const { return m_row->sizeHint(); }

void SegmentedControlBase::paintEvent(QPaintEvent*) {
    const SegmentedControlLook look = segmentedControlLook(DesignContext::shared().appearance());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    DesignPainting::fillRoundedRect(p, rect(), look.cornerRadius, DesignContext::toQColor(look.background));
    if (const auto highlight = highlightRect()) {
        DesignPainting::paintShadow(p, *highlight, look.highlightRadius, look.highlightShadow, look.highlight.a >= 1);
        DesignPainting::fillRoundedRect(p, *highlight, look.highlightRadius, DesignContext::toQColor(look.highlight));
    }
}

}  // namespace dravik
