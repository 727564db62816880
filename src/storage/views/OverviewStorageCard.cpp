/*
 * Builds the card's frame once and refills it with each presentation. The constructor stacks the
 * summary bar, a divider and a row that holds the scrolling area list beside the detail panel.
 * setPresentation hands each part its share of the page, makes the list rows anew and then sets
 * the panels' sizes. That resize comes back through eventFilter, which cuts the panels to the
 * card's rounded bottom. A chosen row leaves through m_actions.select; the card doesn't change the
 * selection itself, so the mark moves only with the next presentation.
 */
#include "storage/views/OverviewStorageCard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignPainting.h"
#include "storage/views/OverviewStorageCategoryRow.h"
#include "storage/views/StorageSummaryBar.h"

namespace dravik {
namespace {

constexpr double kRadius = 18;

// Scales the token's own alpha rather than replacing it: a colour at 0.5 with opacity 0.4 ends at
// 0.2. The colour is read at each call, so painting follows the current palette.
QColor faded(TXColor token, double opacity) {
    QColor c = DesignContext::shared().color(token);
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

// A hairline in the palette's line colour, across or down, indented.
class Line : public QWidget {
public:
    Line(Qt::Orientation orientation, int indent, QWidget* parent)
        : QWidget(parent), m_orientation(orientation), m_indent(indent) {
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(m_orientation == Qt::Horizontal ? rect().adjusted(m_indent, 0, 0, 0) : rect(),
                                DesignContext::shared().color(TXColor::line));
    }

private:
    Qt::Orientation m_orientation;
    int m_indent;
};

// The list panel's faint surface.
class ListPanel : public QWidget {
public:
    explicit ListPanel(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("overviewAreas")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(
            rect(), faded(TXColor::surfaceRaised, OverviewLook::listOpacity(DesignContext::shared().appearance())));
    }
};

}  // namespace

OverviewStorageCard::OverviewStorageCard(Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("storageCard"));
    auto* stack = new QVBoxLayout(this);
    // Room below for the shadow; at the sides the card keeps the column's
    // full width, where its shadow is cut.
    const QMarginsF shadow =
        DesignPainting::shadowMargins(OverviewLook::card(DesignContext::shared().appearance()).shadow);
    setContentsMargins(0, 0, 0, static_cast<int>(std::ceil(shadow.bottom())));
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // Reads m_actions, not the parameter, which was moved from in the initialiser list.
    m_summary = new StorageSummaryBar({}, {}, m_actions.makeRoom, this);
    stack->addWidget(m_summary);
    stack->addWidget(new Line(Qt::Horizontal, 0, this));

    m_panels = new QWidget(this);
    auto* panels = new QHBoxLayout(m_panels);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(0);
    m_listPanel = new ListPanel(m_panels);
    auto* listStack = new QVBoxLayout(m_listPanel);
    listStack->setContentsMargins(0, 0, 0, 0);
    m_listScroll = new QScrollArea(m_listPanel);
    m_listScroll->setWidgetResizable(true);
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_listScroll->viewport()->setAutoFillBackground(false);
    listStack->addWidget(m_listScroll);
    // The list has the only stretch, so it takes the width left over by the divider and the
    // detail, whose width setPresentation fixes.
    panels->addWidget(m_listPanel, 1);
    panels->addWidget(new Line(Qt::Vertical, 0, m_panels));
    m_detail = new OverviewDetailPanel(m_actions.detail, m_panels);
    panels->addWidget(m_detail);
    stack->addWidget(m_panels);
    m_panels->installEventFilter(this);
    DesignContext::repaintOnChange(this);
}

void OverviewStorageCard::setPresentation(const OverviewPagePresentation& page, const DiskRunway& runway) {
    m_summary->setSummary(page.summary, runway);
    rebuildList(page.list);
    m_detail->setDetail(page.detail);
    m_detail->setFixedWidth(static_cast<int>(page.panels.detailWidth));
    m_panels->setFixedHeight(static_cast<int>(page.panels.height));
}

void OverviewStorageCard::rebuildList(const OverviewAreaList& list) {
    // setWidget below puts the scroll bar back to 0, so the position is kept here and restored at
    // the end. The bar bounds a restored value to its range.
    const int scrolled = m_listScroll->verticalScrollBar()->value();
    // Emptied before the swap, because rows() must not hand out pointers to the widgets that
    // setWidget deletes.
    m_rows.clear();
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        const OverviewStorageItem& item = list.rows[i];
        OverviewStorageCategoryRow::Content row{item, list.fullBarBytes, item.kind == list.selection,
                                                list.isMeasuring, list.showsChange};
        // The kind is captured by value, since the row outlives the list that item refers to.
        // openStory may be empty: the row tells its presentation whether it has one.
        auto* widget = new OverviewStorageCategoryRow(row, m_actions.detail.openStory, [this, kind = item.kind] {
            if (m_actions.select) m_actions.select(kind);
        }, content);
        m_rows.push_back(widget);
        column->addWidget(widget);
        if (i + 1 < list.rows.size()) column->addWidget(new Line(Qt::Horizontal, 20, content));
    }
    // Takes the spare height, so a few rows stay together at the top.
    column->addStretch(1);
    m_listScroll->setWidget(content);  // deletes the previous rows
    m_listScroll->verticalScrollBar()->setValue(scrolled);
}

bool OverviewStorageCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_panels && event->type() == QEvent::Resize) {
        // The panels' surfaces end at the card's rounded bottom corners.
        const QRectF panels(m_panels->rect());
        // Starting 36 points above the panels puts the rounding of the top corners outside the
        // widget, so the mask cuts only the two bottom corners.
        const QPainterPath clip = DesignPainting::roundedRect(panels.adjusted(0, -2 * kRadius, 0, 0), kRadius);
        m_panels->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    }
    // The filter only watches: the base result lets the panels handle their resize as usual.
    return QWidget::eventFilter(watched, event);
}

void OverviewStorageCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OverviewLook::Card look = OverviewLook::card(DesignContext::shared().appearance());
    // Inset by half the 0.8 pen, so the outline stays within the contents rect, above the room
    // kept for the shadow.
    const QRectF shape = QRectF(contentsRect()).adjusted(0.4, 0.4, -0.4, -0.4);
    // Inset by the blur at the sides, so it fades out before the cut.
    DesignPainting::paintShadow(painter, shape.adjusted(look.shadow.radius, 0, -look.shadow.radius, 0), kRadius,
                                look.shadow, false);
    const QPainterPath path = DesignPainting::roundedRect(shape, kRadius);
    painter.fillPath(path, faded(TXColor::surfaceRaised, look.fillOpacity));
    QLinearGradient gradient(shape.topLeft(), shape.bottomRight());
    gradient.setColorAt(0, faded(TXColor::accent, look.accentOpacity));
    gradient.setColorAt(0.5, Qt::transparent);
    gradient.setColorAt(1, faded(TXColor::surfaceMuted, look.mutedOpacity));
    painter.fillPath(path, gradient);
    painter.setPen(QPen(faded(TXColor::line, look.strokeOpacity), 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

}  // namespace dravik
