/*
 * Shows a receipt's recovery items as rows of one fixed height, painted on demand, with real
 * Restore buttons laid over the rows in sight. The delegate paints the texts and leaves room at
 * the right; placeButtons fills that room from a pool of buttons that is reused as rows come and
 * go. The list is as tall as its rows up to a cap, so it is usually an outer area that scrolls.
 * Resizing, showing, moving and either kind of scrolling therefore all end in placeButtons.
 */
#include "screens/views/cleanup/ReceiptItemList.h"

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "design/TXType.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"
#include "design/views/LazyRowModel.h"
#include "design/views/QtText.h"
#include "design/views/TessikLinkButton.h"

namespace dravik {
namespace {

QColor color(TXColor token) { return DesignContext::shared().color(token); }

const FontSpec kNameFont = TXType::secondary.withWeight(FontWeight::medium);
const FontSpec kSizeFont = TXType::secondary.withMonospacedDigits();
// Shared by buttonWidth and the real buttons, so the room the delegate leaves matches the text
// that fills it.
const FontSpec kButtonFont = TXType::metadata.withWeight(FontWeight::semibold);
constexpr int kGap = 12;
// A widget cannot be taller than this; longer lists scroll inside.
constexpr int kTallest = 8'000'000;

}  // namespace

// Paints a row's texts and line but not its button, so the right-hand room kept here has to agree
// with the geometry in placeButtons.
class ReceiptItemRowDelegate : public QStyledItemDelegate {
public:
    explicit ReceiptItemRowDelegate(ReceiptItemList* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), ReceiptItemList::kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int i = index.row();
        if (i < 0 || i >= m_list->itemCount()) return;
        // Counts the rows painted since paintEvent last set the counter to 0.
        ++m_list->m_presented;
        const ReceiptItemRow row = m_list->row(i);
        QPainter& p = *painter;
        p.save();
        const QRect r = option.rect;
        // The line sits at the top of each row but the first, so none shows above the list or
        // below its end.
        if (i > 0) p.fillRect(QRect(r.left(), r.top(), r.width(), 1), color(TXColor::line));
        // QRect::right() is the last pixel inside, so a row at 0 with width 600 gives 599 and
        // needs the 1 to reach its true edge.
        double right = r.right() + 1;
        // With button text 48 wide, the size text of that row ends at 600 - 50 - 12 = 538. Rows
        // without a button use the full width.
        if (row.restore) right -= m_list->buttonWidth() + 2 + kGap;
        const QString size = toQt(row.size);
        const double sizeWidth = DesignText::width(size, kSizeFont);
        const double centre = r.top() + r.height() / 2.0;
        const QFontMetricsF nameMetrics(DesignFonts::font(kNameFont));
        const QFontMetricsF pathMetrics(DesignFonts::font(TXType::metadata));
        const QFontMetricsF sizeMetrics(DesignFonts::font(kSizeFont));
        p.setPen(color(TXColor::text));
        // Drawing starts at the baseline, so the ascent is added to the top of the centred line.
        DesignText::draw(p, QPointF(right - sizeWidth, centre - sizeMetrics.height() / 2 + sizeMetrics.ascent()), size,
                         kSizeFont);
        // What is left for name and path: a size text 60 wide ending at 538 leaves 538 - 60 - 12 =
        // 466. Clamped at 0 for a very narrow row.
        const double room = std::max(0.0, right - sizeWidth - kGap - r.left());
        // Name and path are centred as one block with 3 points between them.
        const double block = nameMetrics.height() + 3 + pathMetrics.height();
        const double top = centre - block / 2;
        DesignText::draw(p, QPointF(r.left(), top + nameMetrics.ascent()),
                         DesignText::elidedMiddle(toQt(row.name), kNameFont, room), kNameFont);
        p.setPen(color(TXColor::secondary));
        DesignText::draw(p, QPointF(r.left(), top + nameMetrics.height() + 3 + pathMetrics.ascent()),
                         DesignText::elidedMiddle(toQt(row.path), TXType::metadata, room), TXType::metadata);
        p.restore();
    }

    // The full path shows over the row's path line.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip || !index.isValid() || index.row() >= m_list->itemCount())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        // The lower half of the row counts as the path line. The upper half hides a tip that may
        // still be up from the path.
        if (event->pos().y() > option.rect.center().y()) {
            QToolTip::showText(event->globalPos(), toQt(m_list->row(index.row()).pathHelp), view);
        } else {
            QToolTip::hideText();
        }
        return true;
    }

private:
    ReceiptItemList* m_list;
};

// The model holds no rows: its callbacks ask itemCount() and row() each time, so m_record, m_flags
// and m_home must be set before it is first queried.
ReceiptItemList::ReceiptItemList(std::shared_ptr<const CleanupRecord> record, HistoryDetailFlags flags, std::string home,
                                 QWidget* parent)
    : QListView(parent),
      m_record(std::move(record)),
      m_flags(flags),
      m_home(std::move(home)),
      m_model(new LazyRowModel(
          this, [this] { return itemCount(); },
          [this](int index, int role) -> QVariant {
              // Other roles get an empty value; the visible texts come from the delegate, and this
              // joined text serves screen readers.
              if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
              const ReceiptItemRow presented = row(index);
              return toQt(presented.name + ", " + presented.path + ", " + presented.size);
          })),
      m_delegate(new ReceiptItemRowDelegate(this)) {
    setObjectName(QStringLiteral("dravik.receipt.items"));
    setAccessibleName(QStringLiteral("Items in Trash"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Lets the view measure one row and apply it to all, which is valid only while the delegate's
    // sizeHint returns the same height for each row.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Set once, because the record is const and its item count does not change.
    setFixedHeight(sizeHint().height());
    DesignContext::repaintOnChange(viewport());
}

ReceiptItemList::~ReceiptItemList() = default;

int ReceiptItemList::itemCount() const { return static_cast<int>(m_record->recoveryItems.size()); }

// Builds the row afresh on each call and does not check the index, so callers keep it within
// itemCount().
ReceiptItemRow ReceiptItemList::row(int index) const {
    return HistoryDetailPresentation::row(*m_record, static_cast<std::size_t>(index), m_flags, m_home);
}

QSize ReceiptItemList::sizeHint() const {
    // Multiplied as long long so that a huge count cannot overflow int before the cap applies.
    const long long height = static_cast<long long>(itemCount()) * kRowHeight;
    return {200, static_cast<int>(std::min<long long>(height, kTallest))};
}

// Rounded up, so a text 47.2 wide gets 48 and is not clipped.
int ReceiptItemList::buttonWidth() const {
    return static_cast<int>(std::ceil(DesignText::width(QStringLiteral("Restore"), kButtonFont)));
}

// Only remembers the area and listens to it; buttons are placed at the next scroll or layout
// event. The range is watched too, since content can grow or shrink without the scroll value
// changing. Null ends the clipping to an outer area.
void ReceiptItemList::followScrolling(QAbstractScrollArea* area) {
    m_outer = area;
    if (!area) return;
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &ReceiptItemList::placeButtons);
    connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ReceiptItemList::placeButtons);
}

// Gives each restorable row in sight a button from the pool and hides the rest. Pending layout is
// carried out first, because indexAt and visualRect below would otherwise answer for the old one.
void ReceiptItemList::placeButtons() {
    executeDelayedItemsLayout();
    // The part of the list in sight: inside the outer scroll area's viewport, if any.
    QRect visible = viewport()->rect();
    // mapFrom needs the outer viewport to be an ancestor, hence the test. If the list's top is
    // 1000 points above a viewport 400 high, the visible part is 1000 to 1399.
    if (m_outer && m_outer->viewport()->isAncestorOf(this)) {
        const QWidget* outer = m_outer->viewport();
        visible &= QRect(viewport()->mapFrom(outer, QPoint(0, 0)), outer->size());
    }
    std::size_t used = 0;
    // A list with a single item gets no row button. When nothing is in sight, used stays 0 and the
    // whole pool is hidden below.
    if (itemCount() >= 2 && !visible.isEmpty()) {
        const QModelIndex first = indexAt(QPoint(0, visible.top()));
        const QModelIndex last = indexAt(QPoint(0, visible.bottom()));
        // A point that hits no row falls back to the list's first or last row.
        const int from = first.isValid() ? first.row() : 0;
        const int to = last.isValid() ? last.row() : itemCount() - 1;
        for (int i = from; i <= to && i < itemCount(); ++i) {
            const ReceiptItemRow presented = row(i);
            // A row without a restore action takes no button, so a slot number is not an offset
            // from the first visible row.
            if (!presented.restore) continue;
            // The pool grows to the most buttons ever needed at once and keeps them.
            if (used == m_pool.size()) {
                auto* button = new TessikLinkButton(QStringLiteral("Restore"), viewport());
                button->setFontSpec(kButtonFont);
                const std::size_t slot = m_pool.size();
                // Captures the slot, not the row: the button serves other rows later, so its
                // current row is looked up at the click.
                connect(button, &QAbstractButton::clicked, this, [this, slot] {
                    const int index = m_poolRows.at(slot);
                    if (index >= 0 && index < itemCount())
                        emit restoreRequested(m_record->recoveryItems[static_cast<std::size_t>(index)].id);
                });
                m_pool.push_back(button);
                // Keeps both vectors the same length; -1 marks a slot without a row.
                m_poolRows.push_back(-1);
            }
            TessikLinkButton* button = m_pool[used];
            m_poolRows[used] = i;
            const QRect area = visualRect(m_model->index(i));
            const QSize hint = button->sizeHint();
            const int width = std::max(hint.width(), buttonWidth() + 2);
            // The row's rect can still hold an earlier, wider layout while the
            // viewport already has its new width: align to what is in sight.
            const int right = std::min(area.right() + 1, viewport()->width());
            button->setGeometry(right - width, area.center().y() - hint.height() / 2, width, hint.height());
            // State, help and name are written on each pass, since a reused button still carries
            // those of its previous row.
            button->setEnabled(presented.restore->enabled);
            button->setHelp(toQt(presented.restore->help));
            button->setAccessibleName(toQt(presented.restore->accessibilityLabel));
            button->show();
            ++used;
        }
    }
    for (std::size_t i = used; i < m_pool.size(); ++i) {
        m_pool[i]->hide();
        // Clearing the row keeps rowButtons() from listing the hidden button.
        m_poolRows[i] = -1;
    }
}

// Pairs come out in row order, because slots are filled from the top down.
std::vector<std::pair<int, TessikLinkButton*>> ReceiptItemList::rowButtons() const {
    std::vector<std::pair<int, TessikLinkButton*>> shown;
    for (std::size_t i = 0; i < m_pool.size(); ++i)
        if (m_poolRows[i] >= 0) shown.emplace_back(m_poolRows[i], m_pool[i]);
    return shown;
}

void ReceiptItemList::paintEvent(QPaintEvent* event) {
    // Must come before the base call, which runs the delegate that counts.
    m_presented = 0;
    QListView::paintEvent(event);
}

void ReceiptItemList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    placeButtons();
}

void ReceiptItemList::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    placeButtons();
}

// A move inside the parent changes which rows the outer viewport shows even though the size stays
// the same.
void ReceiptItemList::moveEvent(QMoveEvent* event) {
    QListView::moveEvent(event);
    placeButtons();
}

void ReceiptItemList::scrollContentsBy(int dx, int dy) {
    // The base class scrolls first, so the row rects read by placeButtons are the new ones.
    QListView::scrollContentsBy(dx, dy);
    placeButtons();
}

}  // namespace dravik
