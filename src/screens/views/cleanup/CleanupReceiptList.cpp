/*
 * Draws a volume's receipts as a scrolling list whose rows are built from shared receipt data at
 * the moment they are needed. setReceipts() swaps that data in; the row model asks for counts and
 * labels through callbacks, while the delegate bypasses the model and fetches a presentation from
 * row() for painting and tooltips. The highlighted row comes from the stored receipt id, not from
 * Qt's selection, so a click or key press only emits receiptChosen and the highlight moves when
 * setReceipts() brings the new id.
 */
#include "screens/views/cleanup/CleanupReceiptList.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

#include "design/TXType.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignText.h"
#include "design/views/LazyRowModel.h"
#include "design/views/QtText.h"
#include "design/views/SymbolIcon.h"
#include "design/views/SymbolTile.h"

namespace dravik {
namespace {

// Looked up at each paint rather than stored, so a repaint after a design change picks up the new
// colour.
QColor color(TXColor token) { return DesignContext::shared().color(token); }

// Measuring, eliding and drawing must share these fonts, or right-aligned and shortened text would
// miss its edges.
const FontSpec kDayFont = TXType::body.withWeight(FontWeight::semibold);
const FontSpec kBytesFont = TXType::body.withWeight(FontWeight::medium).withMonospacedDigits();
constexpr double kSide = 12;
constexpr double kTile = 34;
constexpr double kBadgeSize = 10;

}  // namespace

// Paints one receipt row and answers its tooltip. It is a friend of the list so that it can count
// the rows it presents.
class CleanupReceiptRowDelegate : public QStyledItemDelegate {
public:
    explicit CleanupReceiptRowDelegate(CleanupReceiptList* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Each item is 58 points tall: the 56 that rowRect() paints and a gap of 2 below them.
        return {option.rect.width(), CleanupReceiptList::kRowHeight + CleanupReceiptList::kSpacing};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int i = index.row();
        // row() needs an index within the list and a list that is set; receiptCount() is 0 without
        // one, so this covers both.
        if (i < 0 || i >= m_list->receiptCount()) return;
        ++m_list->m_presented;
        const ReceiptRowPresentation row = m_list->row(i);
        QPainter& p = *painter;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rowRect(option.rect);
        if (row.selected) {
            QColor fill = color(TXColor::accentSoft);
            // Scales the token's own alpha instead of replacing it: an alpha of 0.5 becomes 0.35.
            fill.setAlphaF(fill.alphaF() * 0.7);
            DesignPainting::fillRoundedRect(p, area, 8, fill);
        }
        const double centre = area.center().y();
        // In a row of 56 the centre is at 28, so the tile runs from 11 to 45.
        const QRectF tile(area.left() + kSide, centre - kTile / 2, kTile, kTile);
        SymbolTile::Style style;
        style.side = kTile;
        style.cornerRadius = 9;
        style.symbolSize = 15;
        style.tint = row.statusTint;
        style.fill = TXColor::accentSoft;
        SymbolTile::paint(p, tile, toQt(row.statusSymbol), style);

        // Trailing: bytes over the status word, never compressed.
        const QString bytes = toQt(row.bytes);
        const QString status = toQt(row.status);
        // The wider of the two trailing texts sets the space kept free for both; each is then
        // right-aligned by its own width.
        const double trailingWidth =
            std::max(DesignText::width(bytes, kBytesFont), DesignText::width(status, TXType::metadata));
        const double right = area.right() - kSide;
        const QFontMetricsF big(DesignFonts::font(TXType::body));
        const QFontMetricsF small(DesignFonts::font(TXType::metadata));
        // Two lines with 3 points between them, centred as one block. Text is placed by its
        // baseline, hence the ascents added below.
        const double block = big.height() + 3 + small.height();
        const double top = centre - block / 2;
        p.setPen(color(TXColor::text));
        DesignText::draw(p, QPointF(right - DesignText::width(bytes, kBytesFont), top + big.ascent()), bytes, kBytesFont);
        p.setPen(color(row.statusColor));
        DesignText::draw(p, QPointF(right - DesignText::width(status, TXType::metadata), top + big.height() + 3 + small.ascent()),
                         status, TXType::metadata);

        // Leading: the day over the count and the origin badge.
        const double left = tile.right() + 12;
        // In a row 300 wide with trailing text of 70, right is 288 and left is 58, which leaves
        // 288 - 70 - 8 - 58 = 152. A narrow row stops at 0 instead of going negative.
        const double room = std::max(0.0, right - trailingWidth - 8 - left);
        p.setPen(color(TXColor::text));
        DesignText::draw(p, QPointF(left, top + big.ascent()), DesignText::elided(toQt(row.day), kDayFont, room), kDayFont);
        const QString count = DesignText::elided(toQt(row.count), TXType::metadata, room);
        const double lineBaseline = top + big.height() + 3 + small.ascent();
        p.setPen(color(TXColor::secondary));
        DesignText::draw(p, QPointF(left, lineBaseline), count, TXType::metadata);
        if (row.badge) {
            const QRectF badge = badgeRect(option.rect, row);
            SymbolIcon::paint(p, badge, row.badge->symbol, kBadgeSize, color(TXColor::secondary));
        }
        // The view paints its rows with one painter, so the pen and render hint must not carry
        // over to the next row.
        p.restore();
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip || !index.isValid() || index.row() >= m_list->receiptCount())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const ReceiptRowPresentation row = m_list->row(index.row());
        // The 12-point badge gets 3 more points on each side, an 18-point target that is easier to
        // hit.
        if (row.badge && badgeRect(option.rect, row).adjusted(-3, -3, 3, 3).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), toQt(row.badge->help), view);
            return true;
        }
        // Elsewhere on the row an open tooltip is closed, and returning true marks the event as
        // handled.
        QToolTip::hideText();
        return true;
    }

    static QRectF rowRect(const QRect& item) {
        return QRectF(item.left(), item.top(), item.width(), CleanupReceiptList::kRowHeight);
    }

    // Where the origin badge sits: after the count, 5 points away.
    static QRectF badgeRect(const QRect& item, const ReceiptRowPresentation& row) {
        // Shared by paint() and helpEvent(), so the tooltip's target follows the drawn badge. The
        // metrics and offsets must match those in paint(): a count 60 wide puts the badge 12 + 34
        // + 12 + 60 + 5 = 123 points from the row's left.
        const QRectF area = rowRect(item);
        const QFontMetricsF big(DesignFonts::font(TXType::body));
        const QFontMetricsF small(DesignFonts::font(TXType::metadata));
        const double block = big.height() + 3 + small.height();
        const double lineTop = area.center().y() - block / 2 + big.height() + 3;
        const double left = area.left() + kSide + kTile + 12 + DesignText::width(toQt(row.count), TXType::metadata) + 5;
        return QRectF(left, lineTop + (small.height() - 12) / 2, 12, 12);
    }

private:
    CleanupReceiptList* m_list;
};

CleanupReceiptList::CleanupReceiptList(QWidget* parent)
    : QListView(parent),
      m_model(new LazyRowModel(
          this, [this] { return receiptCount(); },
          [this](int index, int role) -> QVariant {
              // The delegate draws from row() directly, so the model only has to supply the label
              // as text.
              if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
              return toQt(row(index).accessibilityLabel);
          },
          Qt::ItemIsEnabled | Qt::ItemIsSelectable)),
      m_delegate(new CleanupReceiptRowDelegate(this)) {
    setObjectName(QStringLiteral("dravik.receipts.list"));
    setAccessibleName(QStringLiteral("Cleanup receipts"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Lets the view rely on one size for all items, which holds as long as sizeHint() gives each
    // row the same height.
    setUniformItemSizes(true);
    // Qt's selection would be a second record of the chosen receipt beside m_selected. The current
    // index still works without it, and keyPressEvent() relies on that.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    DesignContext::repaintOnChange(viewport());
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < receiptCount()) emit receiptChosen((*m_receipts)[index.row()].id);
    });
}

CleanupReceiptList::~CleanupReceiptList() = default;

void CleanupReceiptList::setReceipts(std::shared_ptr<const std::vector<ReceiptSummary>> receipts,
                                     std::optional<Uuid> selected, Date now, std::string locale) {
    // Compares the pointers, not the receipts, and has to come before the move below. A new vector
    // with equal contents counts as a new list.
    const bool sameList = receipts == m_receipts;
    m_receipts = std::move(receipts);
    m_selected = selected;
    m_now = now;
    m_locale = std::move(locale);
    if (!sameList) {
        // A reset makes the view drop its current index, so it is kept for a new list. A changed
        // selection, time or locale needs only a repaint.
        m_model->reset();
    } else {
        viewport()->update();
    }
}

int CleanupReceiptList::receiptCount() const { return m_receipts ? static_cast<int>(m_receipts->size()) : 0; }

// Builds a fresh presentation on each call. The list must be set and the index in range: at()
// throws past the end. With no selected receipt the comparison is false, so no row is highlighted.
ReceiptRowPresentation CleanupReceiptList::row(int index) const {
    const ReceiptSummary& receipt = m_receipts->at(static_cast<std::size_t>(index));
    return presentReceiptRow(receipt, m_selected == receipt.id, m_now, m_locale);
}

void CleanupReceiptList::paintEvent(QPaintEvent* event) {
    // The base call paints the exposed rows through the delegate, which counts them from here. A
    // partial repaint therefore counts only its own rows.
    m_presented = 0;
    QListView::paintEvent(event);
}

void CleanupReceiptList::keyPressEvent(QKeyEvent* event) {
    const bool press = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // Acts on the current row, which the base class moves with the arrow keys. With no current row
    // the key goes on to the base class.
    if (press && currentIndex().isValid() && currentIndex().row() < receiptCount()) {
        emit receiptChosen((*m_receipts)[currentIndex().row()].id);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace dravik
