/*
 * Lays out, paints and hit-tests the rows of a group by arithmetic instead of child widgets.
 * setContent() replaces the data, and rowRect() and zoneRect() turn a row number into rectangles
 * that painting, mouse handling and tool tips share, so what is drawn and what reacts stay in
 * step. Presentations are computed afresh for each painted row and each tool tip. Mouse clicks end
 * in activate(), while keys call the handlers directly; neither changes the content here, so a new
 * selection shows only after the next setContent().
 */
#include "screens/views/clean/CleanupRowsView.h"

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

#include "design/TXType.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"
#include "design/views/DesignToolTip.h"
#include "design/views/FileIconCache.h"
#include "design/views/FocusRings.h"
#include "design/views/KeyboardFocus.h"
#include "design/views/QtText.h"
#include "design/views/SafetyBadge.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TessikButton.h"

namespace dravik {

namespace {
constexpr int kPad = 14;
constexpr int kSpacing = 12;
constexpr int kCheckboxSide = 28;
constexpr int kIconSide = 28;
// A fixed column, so that badges of equal width line up from row to row however long the figures
// are.
constexpr int kSizeColumn = 88;
constexpr int kInspectSide = 24;
constexpr int kMinimumGap = 10;
// Equals kIndent + kPad (40 + 14), which starts the later dividers at the checkbox's left edge.
constexpr int kLaterDividerInset = 54;
constexpr FontSpec kNameFont{15, FontWeight::semibold};
constexpr FontSpec kSizeFont{14, FontWeight::semibold, true};
constexpr FontSpec kItemsFont{12, FontWeight::regular};

// Cuts `text` in the middle with an ellipsis so both ends stay readable.
QString elidedMiddle(const QString& text, const FontSpec& font, double width) {
    // Measured with the same DesignText::width() that paintRow() uses to place the runs.
    if (DesignText::width(text, font) <= width) return text;
    const QFontMetricsF metrics(DesignFonts::font(font));
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}
}  // namespace

CleanupRowsView::CleanupRowsView(Handlers handlers, QWidget* parent)
    : QWidget(parent),
      m_handlers(std::move(handlers)),
      m_reviewBadge(std::make_unique<SafetyBadge>(SafetyLevel::review)),
      m_protectedBadge(std::make_unique<SafetyBadge>(SafetyLevel::protected_)),
      m_manageButton(std::make_unique<TessikButton>(QStringLiteral("Manage in Containers & VMs"),
                                                    TessikButtonKind::secondary)) {
    // Set before the loop below, which takes each widget's size hint as its final size.
    m_manageButton->setControlSize(ControlSize::small);
    for (QWidget* w : std::initializer_list<QWidget*>{m_reviewBadge.get(), m_protectedBadge.get(), m_manageButton.get()}) {
        // These widgets have no parent or layout, so they are sized by hand; zoneRect() reads
        // their widths and paintRow() renders them.
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->resize(w->sizeHint());
    }
    setObjectName(QStringLiteral("cleanupRows"));
    setFocusPolicy(Qt::StrongFocus);
    // paintRow() draws the focus ring itself, around one row and not the whole widget.
    setProperty(FocusRings::kOwnRing, true);
    // Without tracking, Qt sends move events only while a button is down, and hovering would not
    // show.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
}

CleanupRowsView::~CleanupRowsView() = default;

void CleanupRowsView::setContent(Content content) {
    // Compared before the old content is replaced. Only the number of rows affects the height, so
    // a mere selection change needs a repaint but no new layout.
    const bool sameRows = content.rows.size() == m_content.rows.size();
    m_content = std::move(content);
    // Focus keeps its position, not its candidate: row 7 becomes row 4 when five rows remain. The
    // inner max keeps the upper bound from falling below 0 when the list is empty.
    m_focusedRow = std::clamp(m_focusedRow, 0, std::max(0, rowCount() - 1));
    if (!sameRows) updateGeometry();
    update();
}

// The row must be in range; nothing here checks it. Selection is looked up by id, so rows that
// repeat an id are ticked together.
RecommendationRowPresentation CleanupRowsView::presentation(int row) const {
    const ScanCandidate& c = candidate(row);
    return presentRecommendationRow(
        c, {m_content.selectedIDs.contains(c.id), m_content.showsLocation, m_content.now, m_content.home});
}

QSize CleanupRowsView::sizeHint() const { return {400, rowCount() * (kRowHeight + kDivider)}; }

// Each row is 67 high with its divider on top, so row 2 starts at y = 134.
QRect CleanupRowsView::rowRect(int row) const { return {0, row * (kRowHeight + kDivider), width(), kRowHeight + kDivider}; }

int CleanupRowsView::rowAt(int y) const {
    // Tested first because integer division rounds toward zero: -5 / 67 would give row 0.
    if (y < 0) return -1;
    const int row = y / (kRowHeight + kDivider);
    return row < rowCount() ? row : -1;
}

// Places checkbox, icon and text from the left, and inspect, size and status from the right; text
// gets what is left. At width 400 with no status, inspect starts at 362, the size column at 262
// and the text at 134, which leaves the text 262 - 10 - 134 = 118.
QRect CleanupRowsView::zoneRect(int row, Zone zone) const {
    const QRect r = rowRect(row).adjusted(0, kDivider, 0, 0);
    const int left = kIndent + kPad;
    // QRect::right() is one less than the true edge, hence the + 1.
    const int inspectLeft = r.right() + 1 - kPad - kInspectSide;
    const int sizeLeft = inspectLeft - kSpacing - kSizeColumn;
    int statusWidth = 0;
    const ScanCandidate& c = candidate(row);
    // paintRow() picks the widget from the presentation's status, so this choice has to agree with
    // it, and with the test in activate(), or the reserved width will not fit what is drawn.
    if (!c.isSelectable() && c.isContainerStorage())
        statusWidth = m_manageButton->width();
    else if (c.safety != SafetyLevel::safe)
        statusWidth = (c.safety == SafetyLevel::review ? m_reviewBadge : m_protectedBadge)->width();
    const int statusLeft = statusWidth ? sizeLeft - kSpacing - statusWidth : sizeLeft;
    const int textLeft = left + kCheckboxSide + kSpacing + kIconSide + kSpacing;
    switch (zone) {
    case Zone::checkbox: return {left, r.top(), kCheckboxSide, r.height()};
    case Zone::icon: return {left + kCheckboxSide + kSpacing, r.top() + (r.height() - kIconSide) / 2, kIconSide, kIconSide};
    case Zone::text: return {textLeft, r.top(), std::max(0, statusLeft - kMinimumGap - textLeft), r.height()};
    // With no status the width is 0, and such a rectangle contains no point, so zoneAt() cannot
    // report it.
    case Zone::status: return {statusLeft, r.top(), statusWidth, r.height()};
    case Zone::inspect: return {inspectLeft, r.top(), kInspectSide, r.height()};
    case Zone::none: break;
    }
    return {};
}

// Icon, size column, gaps and divider all count as text, so a click there inspects the row. The
// checkbox zone spans the row's full height below the divider, not just the symbol.
CleanupRowsView::Zone CleanupRowsView::zoneAt(const QPoint& point) const {
    const int row = rowAt(point.y());
    if (row < 0) return Zone::none;
    for (Zone z : {Zone::checkbox, Zone::inspect, Zone::status})
        if (zoneRect(row, z).contains(point)) return z;
    return Zone::text;
}

void CleanupRowsView::setFocusedRow(int row) {
    // An empty list has no valid upper bound for the clamp below.
    if (rowCount() == 0) return;
    m_focusedRow = std::clamp(row, 0, rowCount() - 1);
    update();
}

void CleanupRowsView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const DesignContext& context = DesignContext::shared();
    QColor wash = context.color(TXColor::surfaceMuted);
    wash.setAlphaF(wash.alphaF() * 0.32);
    p.fillRect(event->rect(), wash);
    // Turns the exposed area into rows: y from 100 to 299 gives rows 1 to 4. For an empty list
    // `last` is -1 and the loop does not run.
    const int first = std::max(0, event->rect().top() / (kRowHeight + kDivider));
    const int last = std::min(rowCount() - 1, event->rect().bottom() / (kRowHeight + kDivider));
    m_lastPainted = 0;
    for (int row = first; row <= last; ++row) {
        paintRow(p, row, presentation(row));
        ++m_lastPainted;
    }
}

void CleanupRowsView::paintRow(QPainter& p, int row, const RecommendationRowPresentation& rp) {
    const DesignContext& context = DesignContext::shared();
    const QRect r = rowRect(row);
    const ScanCandidate& c = candidate(row);
    // The first divider spans the full width; the later ones start at the inset and are clipped at
    // the widget's right edge.
    p.fillRect(QRect(row == 0 ? 0 : kLaterDividerInset, r.top(), width(), kDivider), context.color(TXColor::line));
    const QRect content = r.adjusted(0, kDivider, 0, 0);
    if (row == m_hoveredRow) {
        QColor hover = context.color(TXColor::text);
        hover.setAlphaF(0.03);
        p.fillRect(content, hover);
    }
    // m_showsFocus keeps the ring away after a mouse click. The inset of 3 leaves the 2-wide pen
    // inside the row.
    if (m_showsFocus && hasFocus() && row == m_focusedRow) {
        QColor ring = context.color(TXColor::accent);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(content).adjusted(3, 3, -3, -3), 8, 8);
    }

    // Checkbox, dimmed while it cannot change.
    const QRect box = zoneRect(row, Zone::checkbox);
    QColor boxColor = context.color(rp.checkboxColor);
    if (!rp.checkboxEnabled) boxColor.setAlphaF(boxColor.alphaF() * 0.6);
    SymbolIcon::paint(p, box, rp.checkboxSymbol, 24, boxColor);

    const QRect icon = zoneRect(row, Zone::icon);
    FileIconCache::icon(c.path).paint(&p, icon);

    const QRect text = zoneRect(row, Zone::text);
    const QFontMetricsF nameMetrics(DesignFonts::font(kNameFont));
    const QFontMetricsF detailMetrics(DesignFonts::font(TXType::metadata));
    // Name and detail are centred as one block with 4 between them. Text is drawn from its
    // baseline, so the ascent is added to each line's top.
    const double blockHeight = nameMetrics.height() + 4 + detailMetrics.height();
    const double top = content.top() + (content.height() - blockHeight) / 2;
    p.setPen(context.color(TXColor::text));
    DesignText::draw(p, QPointF(text.left(), top + nameMetrics.ascent()),
                     elidedMiddle(toQt(rp.name), kNameFont, text.width()), kNameFont);
    // The detail runs on one line, cut in the middle of the last run (the
    // reason or location) when the row is narrow.
    double x = text.left();
    const double baseline = top + nameMetrics.height() + 4 + detailMetrics.ascent();
    for (std::size_t i = 0; i < rp.detail.size(); ++i) {
        // Each run gets only what earlier runs left: in a text zone of 118, a first run of 50
        // leaves 68. Runs with no room are dropped.
        const double room = text.right() + 1 - x;
        if (room <= 0) break;
        const QString run = elidedMiddle(toQt(rp.detail[i].text), TXType::metadata, room);
        p.setPen(context.color(rp.detail[i].color));
        DesignText::draw(p, QPointF(x, baseline), run, TXType::metadata);
        x += DesignText::width(run, TXType::metadata);
    }

    const QRect status = zoneRect(row, Zone::status);
    QWidget* statusWidget = nullptr;
    if (rp.status == RecommendationRowPresentation::Status::manageInContainers)
        statusWidget = m_manageButton.get();
    else if (rp.status == RecommendationRowPresentation::Status::badge)
        statusWidget = rp.badgeLevel == SafetyLevel::review ? m_reviewBadge.get() : m_protectedBadge.get();
    // DrawChildren alone leaves out the widget's window background, so the wash and hover colour
    // show through around it.
    if (statusWidget)
        statusWidget->render(&p, QPoint(status.left(), content.top() + (content.height() - statusWidget->height()) / 2),
                             QRegion(), QWidget::DrawChildren);

    const QRect inspect = zoneRect(row, Zone::inspect);
    // The size column has no zone of its own; its right edge is derived from the inspect zone, and
    // both figures are right-aligned to it.
    const int sizeRight = inspect.left() - kSpacing;
    const QFontMetricsF sizeMetrics(DesignFonts::font(kSizeFont));
    const QFontMetricsF itemsMetrics(DesignFonts::font(kItemsFont));
    const double figures = sizeMetrics.height() + 3 + itemsMetrics.height();
    const double figuresTop = content.top() + (content.height() - figures) / 2;
    const QString size = toQt(rp.size), items = toQt(rp.items);
    p.setPen(context.color(TXColor::text));
    DesignText::draw(p, QPointF(sizeRight - DesignText::width(size, kSizeFont), figuresTop + sizeMetrics.ascent()),
                     size, kSizeFont);
    p.setPen(context.color(TXColor::secondary));
    DesignText::draw(p,
                     QPointF(sizeRight - DesignText::width(items, kItemsFont),
                             figuresTop + sizeMetrics.height() + 3 + itemsMetrics.ascent()),
                     items, kItemsFont);

    const bool inspectHot = row == m_hoveredRow && m_hoveredZone == Zone::inspect;
    SymbolIcon::paint(p, inspect, "info.circle", 17, context.color(inspectHot ? TXColor::accentDeep : TXColor::accent));
}

void CleanupRowsView::activate(int row, Zone zone) {
    // A press and release below the last row also match each other, and arrive here as row -1.
    if (row < 0 || row >= rowCount()) return;
    // Copies: a handler may change the model, which may replace the rows.
    const ScanCandidate c = candidate(row);
    switch (zone) {
    case Zone::checkbox:
        // A locked box does not react; the model explains on Space instead.
        if (c.isSelectable() && m_handlers.toggle) m_handlers.toggle(c);
        return;
    // Only the Manage button acts on its own; a click on a badge goes on to inspect the row.
    case Zone::status:
        if (!c.isSelectable() && c.isContainerStorage()) {
            if (m_handlers.openContainers) m_handlers.openContainers();
            return;
        }
        break;
    default: break;
    }
    if (m_handlers.inspect) m_handlers.inspect(c.id);
}

void CleanupRowsView::mouseMoveEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint().y());
    const Zone zone = zoneAt(event->position().toPoint());
    // Moves within one zone change nothing visible, so they cause no repaint.
    if (row != m_hoveredRow || zone != m_hoveredZone) {
        m_hoveredRow = row;
        m_hoveredZone = zone;
        update();
    }
}

void CleanupRowsView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressedRow = rowAt(event->position().toPoint().y());
    m_pressedZone = zoneAt(event->position().toPoint());
    if (m_pressedRow >= 0) {
        // Moves the focused row without turning the ring on, so that the arrow keys continue from
        // the clicked row.
        m_focusedRow = m_pressedRow;
        update();
    }
}

void CleanupRowsView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const int row = rowAt(event->position().toPoint().y());
    const Zone zone = zoneAt(event->position().toPoint());
    // Dragging to another row or zone before letting go cancels the click.
    const bool same = row == m_pressedRow && zone == m_pressedZone;
    m_pressedRow = -1;
    if (same) activate(row, zone);
}

void CleanupRowsView::leaveEvent(QEvent*) {
    m_hoveredRow = -1;
    m_hoveredZone = Zone::none;
    update();
}

void CleanupRowsView::keyPressEvent(QKeyEvent* event) {
    if (rowCount() == 0) return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Space: {
        // A copy, since the handler may replace the rows. Unlike the checkbox click, Space also
        // passes on candidates that cannot be selected.
        const ScanCandidate c = candidate(m_focusedRow);
        if (m_handlers.toggle) m_handlers.toggle(c);
        event->accept();
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & Qt::ControlModifier) break;  // Ctrl+Return belongs to the bar
        if (m_handlers.inspect) m_handlers.inspect(candidate(m_focusedRow).id);
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (event->modifiers() != Qt::NoModifier) break;
        // An arrow key turns the ring on even if the focus came from a click. At either end the
        // row stays put, and the key is still accepted, so it does not reach the parent.
        m_showsFocus = true;
        setFocusedRow(m_focusedRow + (event->key() == Qt::Key_Up ? -1 : 1));
        event->accept();
        return;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

void CleanupRowsView::focusInEvent(QFocusEvent* event) {
    m_showsFocus = isKeyboardFocus(event);
    update();
    QWidget::focusInEvent(event);
}

// m_showsFocus can stay set, because paintRow() also asks hasFocus(); the repaint is what removes
// the ring.
void CleanupRowsView::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

// One widget holds all the rows, so the tool tip is chosen by the row and zone under the pointer.
bool CleanupRowsView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = rowAt(help->pos().y());
        QString tip;
        if (row >= 0) {
            const RecommendationRowPresentation rp = presentation(row);
            switch (zoneAt(help->pos())) {
            case Zone::inspect: tip = toQt(rp.inspectTooltip); break;
            case Zone::status: tip = toQt(rp.manageTooltip); break;
            default: break;
            }
        }
        // Hides a tip left over from another zone. Returning true keeps the event from going on to
        // the base class.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), plainToolTip(tip), this);
        return true;
    }
    return QWidget::event(event);
}

}  // namespace dravik
