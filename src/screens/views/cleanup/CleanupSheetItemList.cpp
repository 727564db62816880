/*
 * Shows the plan's items in a list view without a widget per item. row() derives a row's texts and
 * colours from the plan, the stage and the open crate lists whenever they are needed, and the
 * delegate paints the result. Heights are kept in step by hand: itemHeight() gives one row's,
 * listHeight() the whole list's, and the paint code stacks its parts to the same measures. Opening
 * or closing a crate list recomputes the heights and emits listHeightChanged(), while a new stage
 * just refreshes the rows and the spinner.
 */
#include "screens/views/cleanup/CleanupSheetItemList.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <cmath>
#include <numbers>

#include "design/TXType.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"
#include "design/views/LazyRowModel.h"
#include "design/views/QtText.h"
#include "design/views/SymbolIcon.h"

namespace dravik {
namespace {


// Text is measured and drawn with the same font spec throughout; measuring with another would
// misplace right-aligned figures and cut titles at the wrong point.
const FontSpec kTitleFont = TXType::secondary.withWeight(FontWeight::semibold);
const FontSpec kBadgeFont = TXType::metadata.withWeight(FontWeight::semibold);
const FontSpec kSizeFont = TXType::secondary.withWeight(FontWeight::medium).withMonospacedDigits();
const FontSpec kHeadingFont = TXType::metadata.withWeight(FontWeight::semibold);
const FontSpec kSummaryFont = TXType::metadata.withMonospacedDigits();
constexpr double kIconSize = 17;
constexpr int kSpinnerPeriodMs = 80;

QColor color(TXColor token) { return DesignContext::shared().color(token); }

}  // namespace

// Paints a row entirely by itself, without calling the base class, so the style adds no hover or
// focus look. It reads the list's private state directly and keeps none of its own.
class CleanupSheetRowDelegate : public QStyledItemDelegate {
public:
    explicit CleanupSheetRowDelegate(CleanupSheetItemList* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The width follows the view, while the height comes from the list, which counts the
        // heading and the open crate list.
        return {option.rect.width(), m_list->itemHeight(index.row())};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int i = index.row();
        if (i < 0 || i >= m_list->itemCount()) return;
        // Counts the rows drawn in the current paint pass; paintEvent() resets it.
        ++m_list->m_presented;
        QPainter& p = *painter;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        // Moves down the row as the parts are drawn: heading if there is one, then the item, then
        // its crates.
        int top = r.top();
        if (auto heading = CleanupSheetList::headingAt(*m_list->m_facts, static_cast<std::size_t>(i))) {
            paintHeading(p, QRect(r.left(), top, r.width(), CleanupSheetItemList::kHeadingHeight), *heading);
            top += CleanupSheetItemList::kHeadingHeight;
        }
        const CleanupSheetRow row = m_list->row(i);
        // One pixel is held back from the item for the divider at the very bottom of the row.
        paintRow(p, QRect(r.left(), top, r.width(), CleanupSheetItemList::kRowHeight - 1), row);
        top += CleanupSheetItemList::kRowHeight - 1;
        // QRect::bottom() is the last pixel line, not the edge below it, so this height leaves the
        // divider's line free. For a row starting at 0 with an item height of 50 and crates of 40,
        // bottom is 89 and top is 49, which gives the crates their full 40.
        if (row.crates) paintCrates(p, QRect(r.left(), top, r.width(), r.bottom() - top), *row.crates);
        if (CleanupSheetList::dividerAfter(*m_list->m_plan, *m_list->m_facts, static_cast<std::size_t>(i)))
            p.fillRect(QRect(r.left() + CleanupSheetItemList::kDividerInset, r.bottom(),
                             r.width() - CleanupSheetItemList::kDividerInset, 1),
                       color(TXColor::line));
        p.restore();
    }

private:
    void paintHeading(QPainter& p, const QRect& area, const CleanupSheetGroupHeading& heading) const {
        const QFontMetricsF metrics(DesignFonts::font(kHeadingFont));
        // bottom() + 1 is the true lower edge; going up 4 and then by the descent makes the
        // deepest letters end 4 above it.
        const double baseline = area.bottom() + 1 - 4 - metrics.descent();
        const int left = area.left() + CleanupSheetItemList::kSidePadding;
        const int right = area.right() + 1 - CleanupSheetItemList::kSidePadding;
        const QString summary = toQt(heading.summary);
        const double summaryWidth = DesignText::width(summary, kSummaryFont);
        p.setPen(color(TXColor::tertiary));
        DesignText::draw(p, QPointF(right - summaryWidth, baseline), summary, kSummaryFont);
        p.setPen(color(TXColor::secondary));
        // The summary is drawn whole and the title takes what is left after a gap of 12. With left
        // 20, right 600 and a summary 90 wide, that is 600 - 90 - 12 - 20 = 478. The clamp stops a
        // long summary from producing a negative width.
        DesignText::draw(p, QPointF(left, baseline),
                         DesignText::elided(toQt(heading.title), kHeadingFont, std::max(0.0, right - summaryWidth - 12 - left)),
                         kHeadingFont);
    }

    // Works from the outside in: the icon on the left, then the chevron and size from the right,
    // and the two text lines in the room between them.
    void paintRow(QPainter& p, const QRect& area, const CleanupSheetRow& row) const {
        const int centre = area.top() + area.height() / 2;
        const QRectF icon(area.left() + CleanupSheetItemList::kSidePadding, centre - CleanupSheetItemList::kIconSide / 2.0,
                          CleanupSheetItemList::kIconSide, CleanupSheetItemList::kIconSide);
        if (row.spins())
            paintSpinner(p, icon);
        else
            SymbolIcon::paint(p, icon, row.iconSymbol, kIconSize, color(row.iconColor));

        // The right limit for the size text; a chevron moves it further left.
        int right = area.right() + 1 - CleanupSheetItemList::kSidePadding;
        if (row.chevron) {
            const QRectF box(area.right() + 1 - CleanupSheetItemList::kSidePadding - CleanupSheetItemList::kChevronSide,
                             centre - CleanupSheetItemList::kChevronSide / 2, CleanupSheetItemList::kChevronSide,
                             CleanupSheetItemList::kChevronSide);
            // The painter is moved to the chevron's centre first, so that it turns about itself
            // and not about the view's origin. The angle is in radians and QPainter wants degrees,
            // clockwise: pi / 2 becomes 90 and the right-pointing chevron points down.
            p.save();
            p.translate(box.center());
            p.rotate(row.chevron->angle * 180 / std::numbers::pi);
            SymbolIcon::paint(p, QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()), "chevron.right",
                              12, color(TXColor::secondary));
            p.restore();
            right = static_cast<int>(box.left()) - CleanupSheetItemList::kSpacing;
        }
        const QString size = toQt(row.size);
        const double sizeWidth = DesignText::width(size, kSizeFont);
        const QFontMetricsF sizeMetrics(DesignFonts::font(kSizeFont));
        // Centres the text line, then steps down to its baseline. With a centre of 30, a height of
        // 20 and an ascent of 15 the baseline is 30 - 10 + 15 = 35.
        const double sizeBaseline = centre - sizeMetrics.height() / 2 + sizeMetrics.ascent();
        p.setPen(color(row.sizeColor));
        DesignText::draw(p, QPointF(right - sizeWidth, sizeBaseline), size, kSizeFont);
        if (row.struck) {
            // Half the x-height above the baseline runs through the middle of small letters. The
            // line is drawn with the pen set for the size, so it has the same colour.
            const double y = sizeBaseline - sizeMetrics.xHeight() / 2;
            p.drawLine(QPointF(right - sizeWidth, y), QPointF(right, y));
        }

        const int left = static_cast<int>(icon.right()) + CleanupSheetItemList::kSpacing;
        // The room shared by both text lines, ending 12 short of the size; clamped so that a
        // narrow row gives zero instead of a negative width.
        const double room = std::max(0.0, right - sizeWidth - 12 - left);
        const QFontMetricsF titleMetrics(DesignFonts::font(kTitleFont));
        const QFontMetricsF lineMetrics(DesignFonts::font(TXType::metadata));
        // Title and second line are centred together as one block with a gap of 2 between them.
        const double block = titleMetrics.height() + 2 + lineMetrics.height();
        const double top = centre - block / 2;
        const QString badge = row.reviewBadge ? QString::fromUtf8(CleanupSheetRow::kReviewBadge) : QString();
        // The 8 is the gap before the badge. The badge's width is taken off the title's room, so a
        // long title is shortened and the badge stays whole: with 300 of room and a badge text of
        // 60, the title gets 232.
        const double badgeWidth = row.reviewBadge ? DesignText::width(badge, kBadgeFont) + 8 : 0;
        const QString title = DesignText::elidedMiddle(toQt(row.title), kTitleFont, std::max(0.0, room - badgeWidth));
        p.setPen(color(row.titleColor));
        DesignText::draw(p, QPointF(left, top + titleMetrics.ascent()), title, kTitleFont);
        if (row.reviewBadge) {
            p.setPen(color(TXColor::review));
            // Placed after the title as shortened, not after its full width, so the badge follows
            // the visible text.
            DesignText::draw(p, QPointF(left + DesignText::width(title, kTitleFont) + 8, top + titleMetrics.ascent()), badge,
                             kBadgeFont);
        }
        // The badge sits beside the title, so the second line may use the whole room.
        p.setPen(color(row.secondLineColor));
        DesignText::draw(p, QPointF(left, top + titleMetrics.height() + 2 + lineMetrics.ascent()),
                         DesignText::elidedMiddle(toQt(row.secondLine), TXType::metadata, room), TXType::metadata);
    }

    void paintSpinner(QPainter& p, const QRectF& box) const {
        const QRectF ring = QRectF(0, 0, 14, 14).translated(box.center() - QPointF(7, 7));
        p.save();
        p.setPen(QPen(color(TXColor::secondary), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, with positive angles anticlockwise, so the
        // minus sign makes the ring turn clockwise. It moves 30 degrees a tick: 12 ticks of 80 ms
        // make a full turn in 960 ms. The 270 degree span leaves a quarter open.
        p.drawArc(ring, -m_list->m_spinnerPhase * 30 * 16, 270 * 16);
        p.restore();
    }

    void paintCrates(QPainter& p, const QRect& area, const CrateLines& crates) const {
        const int left = area.left() + CleanupSheetItemList::kDividerInset;
        const int right = area.right() + 1 - CleanupSheetItemList::kCrateTrailing;
        const QFontMetricsF metrics(DesignFonts::font(TXType::metadata));
        const double lineHeight = CrateLines::kLineHeight;
        // The baseline of the first line, centred in its line height; each crate then moves it
        // down by one line.
        double y = area.top() + (lineHeight - metrics.height()) / 2 + metrics.ascent();
        for (const CrateLine& line : crates.lines) {
            const QString bytes = toQt(line.bytesText);
            const double bytesWidth = DesignText::width(bytes, kSummaryFont);
            const QString count = toQt(line.countText);
            const double countWidth = DesignText::width(count, TXType::metadata);
            // The name gives way to the byte figure, the count and the gaps of 12 and 8. With left
            // 50, right 600, bytes 60 and count 40 wide, it gets 600 - 60 - 12 - 40 - 8 - 50 =
            // 430.
            const double nameRoom = std::max(0.0, right - bytesWidth - 12 - countWidth - 8 - left);
            const QString name = DesignText::elidedMiddle(toQt(line.name), TXType::metadata, nameRoom);
            p.setPen(color(TXColor::secondary));
            DesignText::draw(p, QPointF(left, y), name, TXType::metadata);
            DesignText::draw(p, QPointF(right - bytesWidth, y), bytes, kSummaryFont);
            p.setPen(color(TXColor::tertiary));
            DesignText::draw(p, QPointF(left + DesignText::width(name, TXType::metadata) + 8, y), count, TXType::metadata);
            y += lineHeight;
        }
        // The loop has already moved y past the last crate, so this text takes the next line.
        if (crates.more) {
            p.setPen(color(TXColor::tertiary));
            DesignText::draw(p, QPointF(left, y), toQt(*crates.more), TXType::metadata);
        }
    }

    CleanupSheetItemList* m_list;
};

// The list starts with the review stage, so that row() has a stage to read before the first
// setStage(). The model holds no rows: its callbacks ask this list for the count and texts on
// demand.
CleanupSheetItemList::CleanupSheetItemList(std::shared_ptr<const CleanupPlan> plan,
                                           std::shared_ptr<const CleanupSheetPlanFacts> facts, std::string home,
                                           QWidget* parent)
    : QListView(parent),
      m_plan(std::move(plan)),
      m_facts(std::move(facts)),
      m_home(std::move(home)),
      m_stage(std::make_shared<const CleanupSheetStage>(CleanupSheetStage::review())),
      m_model(new LazyRowModel(this, [this] { return itemCount(); },
                               [this](int index, int role) -> QVariant {
                                   // Texts for assistive technologies and tooltips come from the
                                   // same row() that is painted, so they match what is seen. A
                                   // role not listed here gets an empty value.
                                   switch (role) {
                                       case Qt::DisplayRole: return toQt(row(index).title);
                                       case Qt::AccessibleTextRole: return toQt(row(index).accessibilityLabel);
                                       case Qt::AccessibleDescriptionRole: return toQt(row(index).accessibilityValue);
                                       case Qt::ToolTipRole: return toQt(row(index).toolTip);
                                       default: return {};
                                   }
                               })),
      m_delegate(new CleanupSheetRowDelegate(this)),
      m_spinner(new QTimer(this)) {
    setObjectName(QStringLiteral("dravik.cleanup.items"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Headings and open crate lists give rows different heights, so the view must not measure one
    // row and assume the rest are equal.
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // The padding lies outside the viewport, so it stays in place while the rows scroll.
    setViewportMargins(0, static_cast<int>(CleanupSheetList::kVerticalPadding), 0,
                       static_cast<int>(CleanupSheetList::kVerticalPadding));
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    applyHeight();
    m_spinner->setInterval(kSpinnerPeriodMs);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        ++m_spinnerPhase;
        // Repaints just the row with the spinner, so a tick does not redraw the whole list.
        if (m_spinningRow >= 0) viewport()->update(visualRect(m_model->index(m_spinningRow)));
    });
    DesignContext::repaintOnChange(viewport());
}

CleanupSheetItemList::~CleanupSheetItemList() = default;

int CleanupSheetItemList::itemCount() const { return static_cast<int>(m_plan->items.size()); }

// Derived afresh on each call, so there is no stored row to go stale when the stage or an open
// crate list changes. The index must belong to an item.
CleanupSheetRow CleanupSheetItemList::row(int index) const {
    return CleanupSheetRows::present(*m_plan, static_cast<std::size_t>(index), *m_stage, isExpanded(index),
                                     isUninstall(), m_home);
}

// Open lists are remembered by item id. An index outside the plan throws from at(), unless
// everything is expanded and the lookup is skipped.
bool CleanupSheetItemList::isExpanded(int index) const {
    return m_expandAll || m_expanded.count(m_plan->items.at(static_cast<std::size_t>(index)).id) > 0;
}

// The stage must not be null, as row() and updateSpinner() dereference it. Row heights do not
// depend on the stage, so no new layout is needed; the spinner comes last because it reads the
// stage just stored.
void CleanupSheetItemList::setStage(std::shared_ptr<const CleanupSheetStage> stage) {
    m_stage = std::move(stage);
    m_model->allChanged();
    updateSpinner();
}

void CleanupSheetItemList::setExpandAll(bool expandAll) {
    if (m_expandAll == expandAll) return;
    // m_expanded is left alone, so turning this off again brings back the lists that were opened
    // one by one.
    m_expandAll = expandAll;
    m_expandedHeight = CleanupSheetRows::expandedHeight(*m_plan, m_expanded, m_expandAll);
    scheduleDelayedItemsLayout();
    applyHeight();
    emit listHeightChanged();
}

void CleanupSheetItemList::toggleExpanded(int index) {
    if (index < 0 || index >= itemCount()) return;
    const Uuid& id = m_plan->items[static_cast<std::size_t>(index)].id;
    // erase() returns how many ids it removed: zero means the crate list was closed, so the id is
    // added to open it.
    if (!m_expanded.erase(id)) m_expanded.insert(id);
    // Must precede applyHeight() and the signal, since listHeight() reads this value and a
    // listener may ask for the new height at once.
    m_expandedHeight = CleanupSheetRows::expandedHeight(*m_plan, m_expanded, m_expandAll);
    // The view keeps the row positions it has worked out; this makes it ask for the heights again.
    scheduleDelayedItemsLayout();
    viewport()->update();
    applyHeight();
    emit listHeightChanged();
}

// The height with no row scrolled away, whatever height the list has at the moment. Rounding
// happens once, on the total.
int CleanupSheetItemList::listHeight() const {
    return static_cast<int>(std::lround(
        CleanupSheetList::height(m_plan->items.size(), m_facts->pickedStart.has_value(), m_expandedHeight)));
}

QSize CleanupSheetItemList::sizeHint() const { return {QListView::sizeHint().width(), listHeight()}; }

// A short list asks for no more than its own height: if the list needs 60 and the smallest height
// were 90, the minimum would be 60.
QSize CleanupSheetItemList::minimumSizeHint() const {
    return {0, std::min(listHeight(), static_cast<int>(CleanupSheetList::kSmallestHeight))};
}

// Sets the range the layout may use: the list can shrink and scroll, but is not stretched beyond
// its rows. updateGeometry() tells the parent layout that the hints have changed.
void CleanupSheetItemList::applyHeight() {
    setMinimumHeight(minimumSizeHint().height());
    setMaximumHeight(listHeight());
    updateGeometry();
}

// Has to add up the same parts that the delegate's paint() stacks; a part counted in one place and
// not the other would overlap the next row or leave a gap.
int CleanupSheetItemList::itemHeight(int index) const {
    const auto i = static_cast<std::size_t>(index);
    int height = kRowHeight;
    if (CleanupSheetList::headingAt(*m_facts, i)) height += kHeadingHeight;
    if (isExpanded(index)) height += static_cast<int>(CleanupSheetRows::expandedHeight(m_plan->items[i]));
    return height;
}

// An empty rectangle means the item has no copies to list, and the mouse and key handlers both use
// that as their test. The position repeats the arithmetic in paintRow(), so the two must change
// together or clicks miss the drawn chevron. It is in viewport coordinates and follows scrolling.
QRect CleanupSheetItemList::chevronRect(int index) const {
    if (index < 0 || index >= itemCount()) return {};
    const CleanupPlanItem& item = m_plan->items[static_cast<std::size_t>(index)];
    if (!item.selection || !item.selection->copies || item.selection->copies->empty()) return {};
    const QRect area = visualRect(m_model->index(index));
    const int top = area.top() + (CleanupSheetList::headingAt(*m_facts, static_cast<std::size_t>(index)) ? kHeadingHeight : 0);
    const int centre = top + (kRowHeight - 1) / 2;
    return {area.right() + 1 - kSidePadding - kChevronSide, centre - kChevronSide / 2, kChevronSide, kChevronSide};
}

void CleanupSheetItemList::updateSpinner() {
    int spinning = -1;
    if (m_stage->kind() == CleanupSheetStage::Kind::moving) {
        const CleanupProgressState* progress = m_stage->progress();
        // Items are taken in plan order, so the number completed is also the index of the one in
        // work: with 3 done, row 3, the fourth, spins. Missing progress or a negative count gives
        // row 0, and once the count reaches the number of items no row spins.
        const std::int64_t completed = progress ? std::max<std::int64_t>(0, progress->completedPlanItems) : 0;
        if (completed < itemCount()) spinning = static_cast<int>(completed);
    }
    m_spinningRow = spinning;
    // A running timer is left alone, because starting it again would restart its interval and
    // frequent progress reports could hold back the ticks.
    if (spinning >= 0 && !m_spinner->isActive()) m_spinner->start();
    if (spinning < 0) m_spinner->stop();
}

void CleanupSheetItemList::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // The chevron acts on release of the left button; other clicks go on to the base class.
    if (event->button() == Qt::LeftButton && index.isValid() && chevronRect(index.row()).contains(event->position().toPoint())) {
        toggleExpanded(index.row());
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void CleanupSheetItemList::keyPressEvent(QKeyEvent* event) {
    // Space toggles the current row, which the view tracks even with selection turned off. On a
    // row without a chevron the key keeps its usual meaning.
    if (event->key() == Qt::Key_Space && currentIndex().isValid() && !chevronRect(currentIndex().row()).isEmpty()) {
        toggleExpanded(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void CleanupSheetItemList::paintEvent(QPaintEvent* event) {
    // Reset before the base class calls the delegate, so that afterwards the counter holds the
    // number of rows drawn in this pass.
    m_presented = 0;
    QListView::paintEvent(event);
}

}  // namespace dravik
