/*
 * Draws how disk space is divided: a line with the total, a capsule of coloured segments and a
 * wrapping legend, all from one presentation. The segments widget keeps a reference to the bar's
 * stored presentation, so setPresentation stores first and then asks for a repaint. Legend items
 * are real widgets and are rebuilt when the legend differs. Segments and dots resolve their
 * colours through ContainerDiskBreakdownBar::color while painting, so a repaint is enough to
 * follow a change of design colours.
 */
#include "containers/views/ContainerDiskBreakdownBar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignToolTip.h"
#include "design/views/FlowLayout.h"
#include "design/views/QtText.h"

namespace dravik {

namespace {

// The stacked segments, clipped to a capsule.
class BreakdownSegments : public QWidget, public AccessibleElement {
public:
    // Binds to the caller's object instead of copying it. New values must be assigned into that
    // same object, followed by update(), as setPresentation does.
    explicit BreakdownSegments(const ContainerDiskBreakdownBarPresentation& presentation, QWidget* parent)
        : QWidget(parent), m_presentation(presentation) {
        setFixedHeight(static_cast<int>(ContainerDiskBreakdownBarPresentation::kBarHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        DesignContext::repaintOnChange(this);
    }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Graphic; }
    bool isAccessibilityDecoration() const override { return true; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        QPainterPath capsule;
        // A radius of half the height turns the ends into half circles. The clip rounds the outer
        // ends of the row, while the segments themselves stay plain rectangles.
        capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        p.setClipPath(capsule);
        // Widths are matched to legend entries by index, so there must be no more widths than
        // entries, in the same order.
        const auto widths = m_presentation.segmentWidths(bounds.width());
        double x = 0;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const auto look = ContainerBreakdownLook::of(m_presentation.legend[i].kind);
            p.fillRect(QRectF(x, 0, widths[i], bounds.height()), ContainerDiskBreakdownBar::color(look.segment));
            // The gap is added after the segment's own width: with widths 50 and 30 and a gap of
            // 2, the segments would start at 0 and 52. The space between shows whatever lies
            // behind the bar.
            x += widths[i] + ContainerDiskBreakdownBarPresentation::kSegmentGap;
        }
    }

private:
    const ContainerDiskBreakdownBarPresentation& m_presentation;  // the bar's, which outlives this child
};

}  // namespace

ContainerBreakdownDot::ContainerBreakdownDot(ContainerDiskBreakdown::Kind kind, QWidget* parent)
    : QWidget(parent), m_kind(kind) {
    setFixedSize(8, 8);
    DesignContext::repaintOnChange(this);
}

void ContainerBreakdownDot::setKind(ContainerDiskBreakdown::Kind kind) {
    m_kind = kind;
    update();
}

// Static, so a dot can be painted into any painter without a widget. It is centred in `box` at its
// fixed side, whatever the size of the box; save and restore give the caller back its pen, brush
// and render hints.
void ContainerBreakdownDot::paint(QPainter& painter, const QRectF& box, ContainerDiskBreakdown::Kind kind) {
    const auto look = ContainerBreakdownLook::of(kind);
    const double side = ContainerBreakdownLook::kDotSide;
    const QRectF circle(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (look.ring) {
        // The pen is centred on its path, so the circle shrinks by half the ring's width on each
        // side; ring and filled dot then have the same outer size.
        const double w = ContainerBreakdownLook::kRingWidth;
        painter.setPen(QPen(ContainerDiskBreakdownBar::color(look.dot), w));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(w / 2, w / 2, -w / 2, -w / 2));  // inside the edge
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ContainerDiskBreakdownBar::color(look.dot));
        painter.drawEllipse(circle);
    }
    painter.restore();
}

void ContainerBreakdownDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), m_kind);
}

ContainerDiskBreakdownBar::ContainerDiskBreakdownBar(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_totalLine = new ContainerBreakdownElement(this);
    m_totalLine->setObjectName(QStringLiteral("breakdownTotal"));
    auto* line = new QHBoxLayout(m_totalLine);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    m_total = new DesignLabel({}, FontSpec{26, FontWeight::semibold, true}, TXColor::text, m_totalLine);
    m_total->setLines(DesignLabel::Lines::single);
    m_total->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_caption = new DesignLabel({}, TXType::secondary, TXColor::secondary, m_totalLine);
    m_caption->setLines(DesignLabel::Lines::single);
    m_caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Both labels sit on one baseline, although the total's font is much larger; centring them
    // would leave the caption floating above it.
    line->addWidget(m_total, 0, Qt::AlignBaseline);
    line->addWidget(m_caption, 0, Qt::AlignBaseline);
    // Takes up the spare width, so that the two fixed-size labels stay together at the left.
    line->addStretch(1);
    column->addWidget(m_totalLine);

    // Passes the member itself, not a copy; the segments read it at each paint.
    m_bar = new BreakdownSegments(m_presentation, this);
    m_bar->setObjectName(QStringLiteral("breakdownBar"));
    column->addWidget(m_bar);

    m_legend = new QWidget(this);
    m_legendLayout = new FlowLayout(ContainerDiskBreakdownBarPresentation::kLegendSpacing, m_legend);
    m_legendLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_legend);
}

// The new dot belongs to `parent`; without one, the caller has to own it.
ContainerBreakdownDot* ContainerDiskBreakdownBar::dot(ContainerDiskBreakdown::Kind kind, QWidget* parent) {
    return new ContainerBreakdownDot(kind, parent);
}

// A token is looked up in the design context at each call, otherwise the fixed colour is
// converted. The opacity multiplies the alpha already there: 0.8 at an opacity of 0.5 gives 0.4.
QColor ContainerDiskBreakdownBar::color(const ContainerBreakdownColor& color) {
    QColor c = color.token ? DesignContext::shared().color(*color.token) : DesignContext::toQColor(color.fixed);
    c.setAlphaF(static_cast<float>(c.alphaF() * color.opacity));
    return c;
}

void ContainerDiskBreakdownBar::setPresentation(const ContainerDiskBreakdownBarPresentation& presentation) {
    // m_presented lets the first call through even when its value equals the default one stored at
    // construction.
    if (m_presented && presentation == m_presentation) return;
    // Must be worked out before the assignment below, after which the two legends would always be
    // equal.
    const bool sameLegend = m_presented && presentation.legend == m_presentation.legend;
    m_presented = true;
    m_presentation = presentation;
    m_total->setText(toQt(presentation.total));
    m_caption->setText(toQt(presentation.totalCaption));
    m_totalLine->setAccessibleName(toQt(presentation.totalAccessibilityLabel));
    // The segments have no setter: they read the member just assigned, so a repaint is all they
    // need.
    m_bar->update();
    // A change in the total or the segments alone ends here, which spares the legend widgets and a
    // tooltip that may be open on them.
    if (sameLegend) return;
    // Deleting an item removes it from the flow layout and takes its dot and labels with it, since
    // they are its children.
    for (QWidget* item : m_legendItems) delete item;
    m_legendItems.clear();
    for (const auto& entry : presentation.legend) {
        auto* item = new ContainerBreakdownElement(m_legend);
        item->setObjectName(QStringLiteral("breakdownLegendItem"));
        auto* row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(dot(entry.kind, item));
        auto* title = new DesignLabel(toQt(entry.title), TXType::secondary, TXColor::secondary, item);
        title->setLines(DesignLabel::Lines::single);
        title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* size = new DesignLabel(toQt(entry.size), TXType::secondary.withMonospacedDigits(), TXColor::text, item);
        size->setLines(DesignLabel::Lines::single);
        size->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(title);
        row->addWidget(size);
        item->setToolTip(plainToolTip(toQt(entry.help)));
        item->setAccessibleName(toQt(entry.accessibilityLabel));
        // The help shown as a tooltip on hover is repeated as the description, so it can be
        // reached without a mouse.
        item->setAccessibleDescription(toQt(entry.help));
        m_legendLayout->addWidget(item);
        m_legendItems.push_back(item);
    }
}

}  // namespace dravik
