/*
 * Shows the folder path as columns in a horizontal scroller and keeps them in step with the path,
 * the width and the scroll position. New inputs go through the browser state, which settles the
 * open ids; rebuild() then turns those into a presentation, reuses column widgets by node id and
 * lays them out, and only afterwards does any scrolling start. The scroll value feeds back: a new
 * leading column in the state causes another rebuild. A flag keeps rebuild() from nesting and from
 * measuring scroll changes of its own making.
 */
#include "diskmap/views/DiskMapColumnBrowser.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "design/views/AlertPresenter.h"
#include "design/views/DesignContext.h"
#include "diskmap/DiskMapColumnBack.h"
#include "diskmap/views/DiskMapBrowserColumn.h"
#include "diskmap/views/MapViewParts.h"

namespace dravik {
namespace {

constexpr double kRadius = 12;

// Copies the ids out, so that a later path can be compared with this one after its nodes are gone.
std::vector<std::string> idsOf(const std::vector<const DiskMapNode*>& path) {
    std::vector<std::string> ids;
    ids.reserve(path.size());
    for (const DiskMapNode* node : path) ids.push_back(node->id);
    return ids;
}

}  // namespace

// m_state is built last, from the already moved m_services, so its callback into rebuild() finds
// the other members constructed.
DiskMapColumnBrowser::DiskMapColumnBrowser(DiskMapHoverState& hoverState, Services services, QWidget* parent)
    : QWidget(parent),
      m_hoverState(hoverState),
      m_services(std::move(services)),
      m_state(m_services.executor, m_services.clock, [this] { rebuild(); }) {
    setObjectName(QStringLiteral("diskMapColumnBrowser"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("columnScroller"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // layoutColumns() sizes the content itself; a resizable one would be stretched to the
    // viewport.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("columnStack"));
    m_content->setAutoFillBackground(false);
    m_scroll->setWidget(m_content);
    // The viewport can change height while this widget does not, as when the horizontal scroll bar
    // appears, so its resizes are watched separately.
    m_scroll->viewport()->installEventFilter(this);
    // The animation drives the bar's own value, so each step emits valueChanged and reaches
    // measureLeadingColumn() just as a drag does.
    m_scrollAnimation.setTargetObject(m_scroll->horizontalScrollBar());
    m_scrollAnimation.setPropertyName("value");
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { measureLeadingColumn(); });
    DesignContext::repaintOnChange(this);
}

// Stops the animation while its scroll bar still exists; child widgets go later, in the QWidget
// destructor.
DiskMapColumnBrowser::~DiskMapColumnBrowser() { m_scrollAnimation.stop(); }

// A presenter from the services wins. Otherwise one is made on the first request, so window() is
// asked then and not during construction.
AlertPresenting& DiskMapColumnBrowser::alerts() {
    if (m_services.alerts) return *m_services.alerts;
    if (!m_ownAlerts) m_ownAlerts = std::make_shared<AlertPresenter>(window());
    return *m_ownAlerts;
}

void DiskMapColumnBrowser::setMapping(bool mapping) {
    if (m_mapping == mapping) return;
    m_mapping = mapping;
    rebuild();
}

// Before the first show only the ids are stored and no path change is reported, so nothing slides.
// Later, an unchanged path just rebuilds, because selection, layouts or callbacks may still
// differ.
void DiskMapColumnBrowser::setInputs(DiskMapColumnBrowserInputs inputs) {
    m_inputs = std::move(inputs);
    std::vector<std::string> ids = idsOf(m_inputs.path);
    if (!m_appeared) {
        m_pathIDs = std::move(ids);
        rebuild();
        return;
    }
    const std::vector<std::string> old = std::exchange(m_pathIDs, std::move(ids));
    if (old == m_pathIDs) {
        rebuild();
        return;
    }
    // The order matters: the state must know the new path before rebuild() reads its open ids, and
    // the scroll target needs the rebuilt columns and content width.
    const auto change =
        m_state.pathChanged(old, m_pathIDs, DesignContext::shared().accessibility().reduceMotion);
    rebuild();
    applyPathChange(change);
}

void DiskMapColumnBrowser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_appeared) return;
    m_appeared = true;
    // On screen: the open ids follow the path at once, the scroller shows its trailing end.
    m_state.pathChanged(m_pathIDs, m_pathIDs, true);
    rebuild();
    m_scroll->horizontalScrollBar()->setValue(maximumScroll());
    // Measured explicitly because setValue emits nothing when the value stays the same, for
    // example when all columns fit and the maximum is 0.
    measureLeadingColumn();
}

// Without a target, or when no column shows the target id, the scroll position stays as it is.
void DiskMapColumnBrowser::applyPathChange(const ColumnBrowserState::PathChange& change) {
    if (!change.scrollTo) return;
    const auto& columns = m_presentation.columns;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].node->id == *change.scrollTo)
            return scrollToTrailing(i, change.animation == ColumnBrowserState::Animation::slide);
}

// Brings the column's right edge to the viewport's right edge. With columns 200 wide, index 2 ends
// at 2 * 201 + 200 = 602, so a viewport of 500 scrolls to 102.
void DiskMapColumnBrowser::scrollToTrailing(std::size_t index, bool animated) {
    const double w = m_presentation.metrics.columnWidth;
    const double right = static_cast<double>(index) * (w + 1) + w;
    const int value = std::clamp(static_cast<int>(std::lround(right - m_scroll->viewport()->width())), 0, maximumScroll());
    if (animated)
        scrollTo(value, kSlideMs, QEasingCurve::InOutQuad);
    else {
        m_scrollAnimation.stop();
        m_scroll->horizontalScrollBar()->setValue(value);
    }
}

// Starts from the bar's present value, so a scroll that interrupts another goes on from where that
// one had got to.
void DiskMapColumnBrowser::scrollTo(int value, int durationMs, const QEasingCurve& curve) {
    m_scrollAnimation.stop();
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    if (bar->value() == value) return;
    m_scrollAnimation.setDuration(durationMs);
    m_scrollAnimation.setEasingCurve(curve);
    m_scrollAnimation.setStartValue(bar->value());
    m_scrollAnimation.setEndValue(value);
    m_scrollAnimation.start();
}

int DiskMapColumnBrowser::maximumScroll() const {
    return std::max(0, m_content->width() - m_scroll->viewport()->width());
}

// Skipped during a rebuild, when resizing the content can move the bar while the columns are half
// replaced. The value is negated to give the content's left edge as seen from the viewport.
void DiskMapColumnBrowser::measureLeadingColumn() {
    if (m_rebuilding || !m_appeared) return;
    const int leading =
        DiskMapColumnBack::leadingColumn(-m_scroll->horizontalScrollBar()->value(), m_presentation.metrics.columnWidth,
                                         static_cast<int>(m_presentation.columns.size()));
    if (m_state.setLeadingColumn(leading)) rebuild();
}

// Follows the presentation and not m_columns, whose order is by id and not left to right.
std::vector<DiskMapBrowserColumn*> DiskMapColumnBrowser::columns() const {
    std::vector<DiskMapBrowserColumn*> shown;
    for (const auto& spec : m_presentation.columns) shown.push_back(column(spec.node->id));
    return shown;
}

DiskMapBrowserColumn* DiskMapColumnBrowser::column(const std::string& nodeID) const {
    auto found = m_columns.find(nodeID);
    return found == m_columns.end() ? nullptr : found->second;
}

// A call made while a rebuild runs is dropped, not queued.
void DiskMapColumnBrowser::rebuild() {
    if (m_rebuilding) return;
    m_rebuilding = true;
    const double width = static_cast<double>(this->width());
    auto present = [&] {
        static const std::unordered_map<std::string, SunburstLayoutSnapshot> noLayouts;
        m_presentation = presentColumnBrowser(m_inputs.path, m_state.openIDs(), width, m_state.leadingColumn(),
                                              m_inputs.presentation ? m_inputs.presentation->columnLayouts : noLayouts);
    };
    present();
    const bool widthChanged = m_presentation.metrics.columnWidth != m_columnWidth;
    // The width starts at -1, so the first build skips this step yet still counts as changed and
    // scrolls to the end below. Presenting again is needed because the first pass used the leading
    // column just forgotten.
    if (widthChanged && m_columnWidth >= 0) {
        // A new column width: the scroller starts over at its trailing end.
        m_state.forgetLeadingColumn();
        present();
    }
    m_columnWidth = m_presentation.metrics.columnWidth;

    // Columns are kept by node id: a path change adds or drops columns only.
    std::map<std::string, DiskMapBrowserColumn*> kept;
    for (const auto& spec : m_presentation.columns) {
        auto found = m_columns.find(spec.node->id);
        DiskMapBrowserColumn* c = nullptr;
        if (found != m_columns.end()) {
            c = found->second;
            // Whatever is still in m_columns after the loop has no place in the new presentation
            // and is removed.
            m_columns.erase(found);
        } else {
            c = new DiskMapBrowserColumn(m_hoverState, m_content);
        }
        kept.emplace(spec.node->id, c);
        DiskMapBrowserColumnInputs in;
        in.node = spec.node;
        in.backParentName = spec.backParentName;
        in.layout = spec.layout;
        if (m_inputs.presentation) {
            in.tree = m_inputs.presentation->root;
            // These point into the presentation held by m_inputs, so replacing the inputs must be
            // followed by a rebuild that hands out new addresses.
            in.candidatesByNodeID = &m_inputs.presentation->candidatesByNodeID;
            in.bulkCandidatesByNodeID = &m_inputs.presentation->bulkCandidatesByNodeID;
        }
        in.isWithheldFromBulkSelection = m_inputs.isWithheldFromBulkSelection;
        in.selectedNodeID = spec.selectedNodeID;
        in.selectedCandidateID = m_inputs.selectedCandidateID;
        in.isSelected = m_inputs.isSelected;
        in.trashAction = m_inputs.trashAction;
        in.pickAction = m_inputs.pickAction;
        in.measureAction = m_inputs.measureAction;
        in.heldAction = m_inputs.heldAction;
        in.isMapping = m_mapping;
        DiskMapBrowserColumn::Callbacks callbacks;
        callbacks.open = m_inputs.open;
        callbacks.setSelection = m_inputs.setSelection;
        const std::size_t index = spec.index;
        // Scrolls the previous column's left edge to the viewport's left: from index 2 with
        // columns 200 wide, to 1 * 201 = 201. The width is read at the click, the index is fixed
        // here.
        callbacks.back = [this, index] {
            if (index == 0) return;
            // The spring of the back control runs even under reduce motion.
            QEasingCurve spring(QEasingCurve::OutBack);
            spring.setOvershoot(0.6);
            const int value = static_cast<int>(std::lround(static_cast<double>(index - 1) * (m_columnWidth + 1)));
            scrollTo(std::clamp(value, 0, maximumScroll()), kBackMs, spring);
        };
        callbacks.alerts = [this]() -> AlertPresenting& { return alerts(); };
        c->setInputs(std::move(in), std::move(callbacks));
        // A child added to a parent that is already visible stays hidden until shown.
        c->show();
    }
    for (auto& [id, gone] : m_columns) {
        gone->hide();
        // Deletion waits for the event loop, since this rebuild may have been started by a
        // callback of the very column that goes.
        gone->deleteLater();
    }
    m_columns = std::move(kept);
    layoutColumns();
    // Cleared before scrolling to the end, so that the resulting valueChanged is measured and can
    // move the back control to the right column.
    m_rebuilding = false;
    if (widthChanged) m_scroll->horizontalScrollBar()->setValue(maximumScroll());
    update();
}

void DiskMapColumnBrowser::layoutColumns() {
    // Column i spans [i (w + 1), i (w + 1) + w) in points, rounded to whole
    // pixels edge by edge so that fractional widths add up exactly.
    const double w = m_presentation.metrics.columnWidth;
    const int h = m_scroll->viewport()->height();
    const std::size_t count = m_presentation.columns.size();
    while (m_dividers.size() + 1 < std::max<std::size_t>(count, 1)) m_dividers.push_back(mapDivider(Qt::Vertical, m_content));
    // The dividers are a pool that grows but does not shrink: after six columns there are five,
    // and with three columns only the first two show.
    for (std::size_t i = 0; i < m_dividers.size(); ++i) m_dividers[i]->setVisible(i + 1 < count);
    int right = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // With w = 200.5 the columns cover 0 to 201, 202 to 402 and 403 to 604, which leaves
        // exactly one pixel for each divider.
        const double start = static_cast<double>(i) * (w + 1);
        const int left = static_cast<int>(std::lround(start));
        right = static_cast<int>(std::lround(start + w));
        column(m_presentation.columns[i].node->id)->setGeometry(left, 0, right - left, h);
        if (m_presentation.columns[i].hasDivider) {
            m_dividers[i]->setGeometry(right, 0, 1, h);
            // Columns created after a divider would otherwise be stacked above it.
            m_dividers[i]->raise();
        }
    }
    m_content->resize(std::max(right, 1), h);
}

// The scroller is resized first because rebuild() and layoutColumns() read its viewport. Only a
// new width can change the column metrics; a new height needs just the layout.
void DiskMapColumnBrowser::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
    if (event->size().width() != event->oldSize().width())
        rebuild();
    else
        layoutColumns();
}

// Ignored during a rebuild, when the presentation may name nodes whose widgets are not in
// m_columns yet. The event is passed on in either case.
bool DiskMapColumnBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && !m_rebuilding) layoutColumns();
    return QWidget::eventFilter(watched, event);
}

void DiskMapColumnBrowser::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& design = DesignContext::shared();
    QPainterPath shape;
    // The inset is half the 0.7 pen, which keeps the whole outline inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35), kRadius, kRadius);
    QColor fill = design.color(TXColor::surfaceMuted);
    fill.setAlphaF(fill.alphaF() * 0.32);
    p.fillPath(shape, fill);
    QColor line = design.color(TXColor::line);
    line.setAlphaF(line.alphaF() * 0.38);
    p.setPen(QPen(line, 0.7));
    p.drawPath(shape);
}

}  // namespace dravik
