/*
 * Builds one receipt card out of a ready-made presentation. The constructor stacks title, chips,
 * reconnect notice, status panel, item list and failure lists in one column, then wraps that
 * column in a card. It all happens once, during construction; a part the presentation leaves out
 * is not built, and its member pointer stays null. Presses on the buttons go straight out as the
 * class's signals, so nothing here moves or restores a file. The record itself is only handed
 * through to the item list.
 */
#include "screens/views/cleanup/HistoryDetail.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "design/TXType.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignPainting.h"
#include "design/views/InlineNotice.h"
#include "design/views/QtText.h"
#include "design/views/SymbolTextBadge.h"
#include "design/views/SymbolTile.h"
#include "design/views/TXCard.h"
#include "design/views/TessikButton.h"
#include "screens/views/cleanup/ReceiptItemList.h"

namespace dravik {
namespace {


// Used for the gaps between columns and between rows, and passed to chipColumns, so the column
// count and the chip positions rest on the same gap.
constexpr int kChipSpacing = 8;

// The status panel's wash: the status tint at 0.06 in a rounded rectangle.
class StatusPanel : public QWidget {
public:
    // The tint is kept as a token and turned into a colour at paint time, so a repaint is enough
    // to pick up a changed palette.
    StatusPanel(TXColor tint, QWidget* parent) : QWidget(parent), m_tint(tint) { DesignContext::repaintOnChange(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = DesignContext::shared().color(m_tint);
        // Scales the token's own alpha instead of replacing it: an opaque tint ends at 0.06, one
        // already at 0.5 ends at 0.03.
        fill.setAlphaF(fill.alphaF() * 0.06);
        DesignPainting::fillRoundedRect(p, QRectF(rect()), 12, fill);
    }

private:
    TXColor m_tint;
};

// Chips in as many columns of at least 155 points as fit the width.
class ChipGrid : public QWidget {
public:
    // Height follows from width here, so the grid answers heightForWidth and places its chips by
    // hand in resizeEvent instead of using a Qt layout.
    explicit ChipGrid(QWidget* parent) : QWidget(parent) {}
    // The grid becomes the chip's parent and so its owner; m_chips only keeps the order. Add chips
    // before the grid gets its size, because positions are set in resizeEvent alone and adding
    // does not ask for a new pass.
    void add(QWidget* chip) {
        chip->setParent(this);
        m_chips.push_back(chip);
    }
    int columns() const { return HistoryDetailPresentation::chipColumns(width(), kChipSpacing); }
    bool hasHeightForWidth() const override { return true; }
    // Rounds the row count up: 7 chips in 3 columns give (7 + 2) / 3 = 3 rows, and with chips 20
    // high that is 3 * 20 + 2 * 8 = 76. No chips give 0, where the formula alone would give -8.
    // The column count is a divisor, so it must be at least 1.
    int heightForWidth(int width) const override {
        const int columns = HistoryDetailPresentation::chipColumns(width, kChipSpacing);
        const int rows = (static_cast<int>(m_chips.size()) + columns - 1) / columns;
        return rows == 0 ? 0 : rows * rowHeight() + (rows - 1) * kChipSpacing;
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }
    // Wide enough for a single column, so the grid does not stop the card from narrowing; the real
    // height comes from heightForWidth.
    QSize minimumSizeHint() const override { return {static_cast<int>(HistoryDetailPresentation::kChipMinimumWidth), 0}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int n = columns();
        // The gaps come off before dividing: 500 points in 3 columns leave (500 - 16) / 3 = 161.3
        // each, so the second column starts at 169.
        const double columnWidth = (width() - (n - 1) * kChipSpacing) / static_cast<double>(n);
        for (std::size_t i = 0; i < m_chips.size(); ++i) {
            // Fills row by row: with 3 columns, chip 4 lands in column 1 of row 1, both counted
            // from 0.
            const int column = static_cast<int>(i) % n;
            const int row = static_cast<int>(i) / n;
            const QSize hint = m_chips[i]->sizeHint();
            // A chip narrower than its column keeps its own width; a wider one is cut to the
            // column so it cannot cover its neighbour.
            m_chips[i]->setGeometry(static_cast<int>(column * (columnWidth + kChipSpacing)),
                                    row * (rowHeight() + kChipSpacing),
                                    std::min(hint.width(), static_cast<int>(columnWidth)), rowHeight());
        }
    }

private:
    // The first chip's height stands for all of them, which holds while the chips share one font
    // and padding, as the constructor gives them.
    int rowHeight() const { return m_chips.empty() ? 0 : m_chips.front()->sizeHint().height(); }
    std::vector<QWidget*> m_chips;
};

// A one-point line in the palette's line colour.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        DesignContext::repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The painter is a temporary that ends with this statement, so painting is finished before
        // the event returns.
        QPainter(this).fillRect(rect(), DesignContext::shared().color(TXColor::line));
    }
};

}  // namespace

// The presentation is copied first, and the helpers below read that copy, so the caller's object
// need not outlive the call. The order of the addWidget calls is the order on the card.
HistoryDetail::HistoryDetail(std::shared_ptr<const CleanupRecord> record, const HistoryDetailPresentation& presentation,
                             HistoryDetailFlags flags, const std::string& home, QWidget* parent)
    : QWidget(parent), m_presentation(presentation) {
    setObjectName(QStringLiteral("dravik.receipt.detail"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(header());
    // Without chips there is no grid at all, which also avoids a second 18-point gap around an
    // empty widget; chipGrid() then returns null.
    if (!m_presentation.chips.empty()) {
        auto* grid = new ChipGrid(content);
        grid->setObjectName(QStringLiteral("dravik.receipt.chips"));
        for (const auto& chip : m_presentation.chips) {
            auto* badge = new SymbolTextBadge;
            badge->setContent({toQt(chip.symbol), toQt(chip.title), TXType::secondary, TXColor::text, TXColor::surfaceMuted, 8, 5});
            badge->setAccessibleName(toQt(chip.title));
            grid->add(badge);
        }
        m_chips = grid;
        column->addWidget(grid);
    }
    if (const auto& notice = m_presentation.reconnect) {
        m_notice = new InlineNotice(toQt(notice->symbol), toQt(notice->title), toQt(notice->message), TXColor::review);
        column->addWidget(m_notice);
    }
    column->addWidget(statusPanel());
    // The record is moved away here, so it must not be used further down in the constructor.
    if (m_presentation.itemCount > 0) column->addWidget(itemsInTrash(std::move(record), flags, home));
    for (const auto& list : m_presentation.failureLists) {
        // Each failure list brings the line above it, so no line is left over at the bottom of the
        // card.
        column->addWidget(new Divider(content));
        column->addWidget(failureList(list));
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 1);
    layout->addWidget(new TXCard(content, 20));
    // The card keeps its own height when the scroll area is taller.
    layout->addStretch(1);
}

// Returns a box without a parent; adding it to the column's layout gives it one. The same goes for
// the other section helpers.
QWidget* HistoryDetail::header() {
    auto* box = new QWidget;
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    auto* title = new DesignLabel(toQt(m_presentation.title),
                                  TXType::title2.withWeight(FontWeight::semibold).withMonospacedDigits(), TXColor::text);
    title->setObjectName(QStringLiteral("dravik.receipt.title"));
    stack->addWidget(title);
    auto* summary = new DesignLabel(toQt(m_presentation.summary), TXType::secondary, TXColor::secondary);
    summary->setObjectName(QStringLiteral("dravik.receipt.summary"));
    summary->setToolTip(toQt(m_presentation.summaryHelp));
    stack->addWidget(summary);
    return box;
}

// Lays out tile, texts and buttons in one line, with the scan note below. Sets m_openTrash and
// m_restore as a side effect, each only when the presentation has that button.
QWidget* HistoryDetail::statusPanel() {
    auto* panel = new StatusPanel(m_presentation.statusTint, nullptr);
    panel->setObjectName(QStringLiteral("dravik.receipt.status"));
    auto* stack = new QVBoxLayout(panel);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    SymbolTile::Style style;
    style.side = 34;
    style.cornerRadius = 9;
    style.symbolSize = 16;
    style.tint = m_presentation.statusTint;
    style.fillOpacity = 0.12;
    auto* tile = new SymbolTile(toQt(m_presentation.statusSymbol), style);
    tile->setFixedSize(34, 34);
    line->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* label = new DesignLabel(toQt(m_presentation.recoveryLabel), TXType::body.withWeight(FontWeight::semibold),
                                  TXColor::text);
    label->setObjectName(QStringLiteral("dravik.receipt.recoveryLabel"));
    texts->addWidget(label);
    for (const std::string& detail : m_presentation.statusDetails)
        texts->addWidget(new DesignLabel(toQt(detail), TXType::secondary.withMonospacedDigits(), TXColor::secondary));
    // The stretch of 1 hands spare width to the texts, which keeps the buttons at the right edge.
    line->addLayout(texts, 1);
    line->addSpacing(12);
    if (const auto& button = m_presentation.openTrash) {
        m_openTrash = tessikSecondaryAction(toQt(button->title));
        m_openTrash->setObjectName(QStringLiteral("dravik.receipt.openTrash"));
        // A button can be present yet disabled: the optional decides whether it exists, this flag
        // whether it can be pressed.
        m_openTrash->setEnabled(button->enabled);
        connect(m_openTrash, &QAbstractButton::clicked, this, &HistoryDetail::openTrashRequested);
        line->addWidget(m_openTrash);
    }
    if (const auto& button = m_presentation.restore) {
        m_restore = tessikPrimaryAction(toQt(button->title));
        m_restore->setObjectName(QStringLiteral("dravik.receipt.restore"));
        m_restore->setSymbol(toQt(button->symbol));
        m_restore->setEnabled(button->enabled);
        // Asks for the whole receipt; the buttons in the item rows go out through
        // restoreItemRequested with an item's id instead.
        connect(m_restore, &QAbstractButton::clicked, this, &HistoryDetail::restoreAllRequested);
        line->addWidget(m_restore);
    }
    stack->addLayout(line);
    // Added to the outer stack, not to the line, so the note runs the full width under the tile
    // and buttons.
    if (const auto& note = m_presentation.scanNote) {
        auto* text = new DesignLabel(toQt(*note), TXType::metadata, TXColor::secondary);
        text->setObjectName(QStringLiteral("dravik.receipt.scanNote"));
        stack->addWidget(text);
    }
    return panel;
}

QWidget* HistoryDetail::itemsInTrash(std::shared_ptr<const CleanupRecord> record, HistoryDetailFlags flags,
                                     const std::string& home) {
    auto* box = new QWidget;
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    auto* heading = new DesignLabel(toQt(m_presentation.itemsHeading), TXType::secondary.withWeight(FontWeight::semibold),
                                    TXColor::secondary);
    heading->setObjectName(QStringLiteral("dravik.receipt.itemsHeading"));
    stack->addWidget(heading);
    m_items = new ReceiptItemList(std::move(record), flags, home);
    // Passes the row's item id on unchanged, signal to signal.
    connect(m_items, &ReceiptItemList::restoreRequested, this, &HistoryDetail::restoreItemRequested);
    stack->addWidget(m_items);
    return box;
}

// Makes real labels for each failure at once, unlike the item list, which paints its rows on
// demand, so the cost grows with the number of failures.
QWidget* HistoryDetail::failureList(const HistoryDetailPresentation::FailureList& list) {
    auto* box = new QWidget;
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(7);
    stack->addWidget(new DesignLabel(toQt(list.title), TXType::rowTitle.withWeight(FontWeight::semibold), TXColor::text));
    for (const CleanupFailure& failure : list.failures) {
        auto* entry = new QVBoxLayout;
        entry->setSpacing(2);
        entry->addWidget(new DesignLabel(toQt(failure.displayName), FontSpec{16, FontWeight::semibold}, TXColor::text));
        entry->addWidget(new DesignLabel(toQt(failure.reason), TXType::secondary, TXColor::secondary));
        stack->addLayout(entry);
    }
    return box;
}

// Does nothing when the receipt has no items left, since the list was then never built.
void HistoryDetail::followScrolling(QAbstractScrollArea* area) {
    if (m_items) m_items->followScrolling(area);
}

}  // namespace dravik
