/*
 * Shows one cleanup proposal as a sheet and reports its dismissal through a callback. A call to
 * setProposal turns the proposal into presentation texts for the heading and hands its items to
 * the row model; the list view then asks that model for texts by role, and the delegate paints
 * them. Display names are cached in the row model until the items are set or refreshed, so a new
 * scan shows up only after another setProposal. Done, Return and skip all end in dismiss, which
 * does nothing until a callback has been set.
 */
#include "maintain/views/ScheduledCleanupSheet.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "design/views/AtmosphericCanvas.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignLabel.h"
#include "design/views/QtText.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TessikButton.h"
#include "maintain/MaintainPagePort.h"
#include "maintain/views/ScheduledCleanupSheetParts.h"

namespace dravik {

namespace views {

namespace {

// Style sheets read an eight-digit hex colour as alpha first, so HexArgb keeps a translucent line
// colour translucent.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: %1; background: %1; border: none;")
                            .arg(DesignContext::shared().color(TXColor::line).name(QColor::HexArgb)));
    return line;
}
}  // namespace

// StrongFocus accepts Tab as well as a click, so keyboard users can return to the heading after
// leaving it.
ScheduledCleanupHeading::ScheduledCleanupHeading(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

// The name cache is dropped before endResetModel, because views may ask for data as soon as the
// reset ends and would otherwise get names belonging to the old items.
void ScheduledCleanupRows::setItems(std::vector<MaintainProposalItem> items) {
    beginResetModel();
    m_items = std::move(items);
    m_home = m_model.homeFolder();
    m_names.reset();
    endResetModel();
}

// The four-iterator form of equal also compares lengths, so a list that merely begins with the
// current rows does not count as the same.
bool ScheduledCleanupRows::shows(const std::vector<MaintainProposalItem>& items) const {
    return std::equal(items.begin(), items.end(), m_items.begin(), m_items.end(), [](const auto& a, const auto& b) {
        return a.expectedSize == b.expectedSize && a.category == b.category && a.path == b.path;
    });
}

// Announces changed data instead of a reset, so the view repaints without losing its scroll
// position. With no items there is no first or last index to announce, hence the check.
void ScheduledCleanupRows::refresh() {
    m_home = m_model.homeFolder();
    m_names.reset();
    if (!m_items.empty()) emit dataChanged(index(0), index(rowCount() - 1));
}

int ScheduledCleanupRows::rowCount(const QModelIndex& parent) const {
    // A flat list has children only under the invalid root index; a valid parent is a row and has
    // none.
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant ScheduledCleanupRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_items.size())) return {};
    // Turns away other roles, such as fonts or decorations, before any work is done, so that
    // asking for them neither reads the scan nor formats a row.
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case Qt::ToolTipRole:
        case NameRole:
        case PathRole:
        case SizeRole:
        case SymbolRole: break;
        default: return {};
    }
    // The cache is mutable because data() is const. Names are made for all items together, once,
    // and each later call reuses them.
    if (!m_names) m_names = ScheduledCleanupSheetPresentation::names(m_items, m_model.snapshot());
    // The row is formatted again for every role asked for. Painting one row asks for four roles,
    // so this happens four times per paint.
    const auto row =
        ScheduledCleanupSheetPresentation::row(m_items[static_cast<std::size_t>(index.row())], *m_names, m_home);
    // Paths need not be UTF-8: what is not reads as U+FFFD.
    switch (role) {
        case Qt::ToolTipRole: return toQt(row.path);
        case NameRole: return toQt(row.name);
        case PathRole: return toQt(row.displayPath);
        case SizeRole: return toQt(row.size);
        case SymbolRole: return toQt(row.symbol);
        // Display and accessible text both end here, as name, path and size joined by commas.
        default: return toQt(row.name + ", " + row.displayPath + ", " + row.size);
    }
}

// Before the view has a layout the option's width can be zero; the sheet's width stands in for it.
// The height is the same for every row, which setUniformItemSizes on the list relies on.
QSize ScheduledCleanupRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width() > 0 ? option.rect.width() : ScheduledCleanupSheet::kWidth, kRowHeight};
}

void ScheduledCleanupRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    const auto& design = DesignContext::shared();
    const QRect r = option.rect;
    constexpr int margin = 28;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // QRect::center() rounds down, and the added 1 makes up for it: in a row 60 high starting at 0
    // the centre reads 29, so the icon spans 18 to 42, around the true middle of 30.
    const QRectF icon(r.left() + margin, r.center().y() - 12 + 1, 24, 24);
    const QString symbol = index.data(ScheduledCleanupRows::SymbolRole).toString();
    SymbolIcon::paint(*painter, icon, symbol.toStdString(), 17, design.color(TXColor::accentDeep));

    const QString size = index.data(ScheduledCleanupRows::SizeRole).toString();
    const QFont sizeFont = DesignFonts::font(TXType::secondary.withWeight(FontWeight::medium).withMonospacedDigits());
    const int sizeWidth = QFontMetrics(sizeFont).horizontalAdvance(size);
    const int textLeft = r.left() + margin + 24 + 14;
    // The size text is measured first and the name and path get what remains. In a row 640 wide
    // starting at 0 with a size 50 wide, text runs from 66 to 639 - 28 - 50 - 12 = 549, leaving
    // 483. A very wide size would make this negative, so the width is held at zero.
    const int textRight = r.right() - margin - sizeWidth - 12;
    const int textWidth = std::max(0, textRight - textLeft);

    const QFont nameFont = DesignFonts::font(TXType::secondary.withWeight(FontWeight::semibold));
    const QFont pathFont = DesignFonts::font(TXType::metadata);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics pathMetrics(pathFont);
    const int block = nameMetrics.height() + 2 + pathMetrics.height();
    const int top = r.top() + (r.height() - block) / 2;
    painter->setFont(nameFont);
    painter->setPen(design.color(TXColor::text));
    painter->drawText(QRect(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data(ScheduledCleanupRows::NameRole).toString(), Qt::ElideRight,
                                             textWidth));
    painter->setFont(pathFont);
    painter->setPen(design.color(TXColor::tertiary));
    painter->drawText(QRect(textLeft, top + nameMetrics.height() + 2, textWidth, pathMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      pathMetrics.elidedText(index.data(ScheduledCleanupRows::PathRole).toString(), Qt::ElideMiddle,
                                             textWidth));
    painter->setFont(sizeFont);
    painter->setPen(design.color(TXColor::secondary));
    // The extra pixel in the width puts the rectangle's right edge exactly on the margin, since
    // QRect counts its last pixel as inside.
    painter->drawText(QRect(r.right() - margin - sizeWidth, r.top(), sizeWidth + 1, r.height()),
                      Qt::AlignRight | Qt::AlignVCenter, size);
    if (index.row() + 1 < index.model()->rowCount()) {
        painter->setPen(QPen(design.color(TXColor::line), 1));
        // The line starts at 66, the same offset as textLeft (28 + 24 + 14), so it lines up with
        // the names. The half pixel centres the one-wide pen on the row's last pixel line, which
        // keeps it sharp under antialiasing.
        painter->drawLine(QPointF(r.left() + 66, r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
    }
    painter->restore();
}

}  // namespace views

ScheduledCleanupSheet::ScheduledCleanupSheet(std::shared_ptr<MaintainPagePort> model,
                                             const MaintainProposal& proposal, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)) {
    setObjectName(QStringLiteral("scheduledCleanupSheet"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_heading = new views::ScheduledCleanupHeading(this);
    m_heading->setObjectName(QStringLiteral("scheduledCleanupHeading"));
    auto* header = new QVBoxLayout(m_heading);
    header->setContentsMargins(32, 28, 32, 22);
    header->setSpacing(4);
    m_total = new DesignLabel({}, FontSpec{44, FontWeight::semibold, true, 0}, TXColor::text, m_heading);
    m_total->setLines(DesignLabel::Lines::single);
    m_summary = new DesignLabel({}, TXType::pageSubtitle, TXColor::secondary, m_heading);
    header->addWidget(m_total);
    header->addWidget(m_summary);
    column->addWidget(m_heading);
    column->addWidget(views::divider(this));

    auto* listBox = new QWidget(this);
    auto* listLayout = new QVBoxLayout(listBox);
    // Half the padding goes above the list and half below; setProposal takes the same amount off
    // the list's height.
    listLayout->setContentsMargins(0, ScheduledCleanupSheetPresentation::kListPadding / 2, 0,
                                   ScheduledCleanupSheetPresentation::kListPadding / 2);
    m_rows = new views::ScheduledCleanupRows(*m_model, this);
    m_list = new QListView(listBox);
    m_list->setObjectName(QStringLiteral("scheduledCleanupList"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new views::ScheduledCleanupRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // List and viewport both stay unfilled so that the canvas drawn in paintEvent shows through
    // behind the rows.
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    listLayout->addWidget(m_list);
    column->addWidget(listBox);
    column->addWidget(views::divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(24, 18, 24, 18);
    footer->setSpacing(12);
    auto* note = new DesignLabel(QStringLiteral("Anything that changed is skipped."), TXType::metadata,
                                 TXColor::secondary, this);
    note->setLines(DesignLabel::Lines::single);
    note->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    footer->addWidget(note);
    footer->addStretch(1);
    m_skip = new TessikButton(QStringLiteral("Skip this cleanup"), TessikButtonKind::secondary, this);
    m_done = new TessikButton(QStringLiteral("Done"), TessikButtonKind::primary, this);
    footer->addWidget(m_skip);
    footer->addWidget(m_done);
    column->addLayout(footer);

    // Dismissing comes last because the callback decides what becomes of the sheet; nothing here
    // uses the sheet after it.
    connect(m_skip, &QAbstractButton::clicked, this, [this] {
        m_model->skipPendingMaintainCleanup();
        dismiss();
    });
    connect(m_done, &QAbstractButton::clicked, this, [this] { dismiss(); });
    DesignContext::repaintOnChange(this);
    // Must follow the building of labels, rows and list, all of which it writes to. The sheet is
    // not visible yet, so focus is left to showEvent.
    setProposal(proposal);
}

ScheduledCleanupSheet::~ScheduledCleanupSheet() = default;

QWidget* ScheduledCleanupSheet::heading() const { return m_heading; }

void ScheduledCleanupSheet::setProposal(const MaintainProposal& proposal) {
    // Compared before m_presentation is overwritten below, as it still holds the previous
    // proposal's ID. m_shown makes the first call count as another proposal whatever the default
    // ID is.
    const bool another = !m_shown || proposal.id != m_presentation.proposalID;
    m_shown = true;
    m_presentation = ScheduledCleanupSheetPresentation::make(proposal);
    m_total->setText(QString::fromStdString(m_presentation.total));
    m_summary->setText(QString::fromStdString(m_presentation.summary));
    m_heading->setAccessibleName(QString::fromStdString(m_presentation.total + ", " + m_presentation.summary));
    // The same rows again (a redraw) keep the list's place.
    if (another || !m_rows->shows(proposal.items))
        m_rows->setItems(proposal.items);
    else
        m_rows->refresh();
    // The presentation's height includes the padding that the layout around the list already adds,
    // so it is taken off here.
    m_list->setFixedHeight(m_presentation.listHeight - ScheduledCleanupSheetPresentation::kListPadding);
    adjustSize();
    // A redraw of the same proposal leaves the focus where the user put it.
    if (another && isVisible()) focusHeading();
}

void ScheduledCleanupSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // After the host has placed its own focus.
    QTimer::singleShot(0, this, [this] { focusHeading(); });
}

void ScheduledCleanupSheet::keyPressEvent(QKeyEvent* event) {
    // Return is "Done" wherever the focus is inside the sheet.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Clicking the button gives Return the same path as the mouse. Returning without the base
        // class keeps the event accepted, so it does not travel on to the parent widget.
        m_done->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScheduledCleanupSheet::focusHeading() { m_heading->setFocus(Qt::OtherFocusReason); }

void ScheduledCleanupSheet::dismiss() {
    if (m_dismiss) m_dismiss();
}

void ScheduledCleanupSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    AtmosphericCanvas::paint(painter, rect());
}

}  // namespace dravik
