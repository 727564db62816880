/*
 * Builds the card once, with empty texts, and afterwards only refills it: setPresentation hands
 * new values to the labels, the bar and the detail, and renderRows fits the row widgets to the new
 * segments. arrange chooses the direction of the body from the current width, at construction and
 * after each resize. The list's painter reads the row order through a pointer to the panel's
 * m_order, so the rules it draws follow what renderRows last laid out. Clicks and commands leave
 * through the Actions callbacks; the panel itself doesn't change the selection.
 */
#include "screens/views/partitioning/DiskPanel.h"

#include <QBoxLayout>
#include <QLinearGradient>
#include <QPainter>

#include "design/TXType.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignPainting.h"
#include "design/views/Divider.h"
#include "design/views/QtText.h"
#include "design/views/SymbolGlyph.h"
#include "screens/views/partitioning/PartitionCapacityBar.h"
#include "screens/views/partitioning/PartitionRow.h"
#include "screens/views/partitioning/PartitioningViewSupport.h"
#include "screens/views/partitioning/SegmentDetail.h"

namespace dravik::views {

namespace {

using Panel = DiskPanelPresentation;
// Used for the card's own shape and for the clip of the list, so that the list's background ends
// on the same curve as the card's corner.
constexpr double kCardRadius = 18;

// The drive symbol on its tile.
class DiskPanelDriveTile : public QWidget {
public:
    explicit DiskPanelDriveTile(QWidget* parent) : QWidget(parent) {
        setFixedSize(54, 54);
        DesignContext::repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(DesignPainting::roundedRect(QRectF(rect()), 12),
                   partitionAlpha(DesignContext::shared().color(TXColor::surfaceMuted), 0.55));
    }
};

// A rule between the list and the detail: across in the narrow
// arrangement, upright in the wide one.
class DiskPanelRule : public QWidget {
public:
    explicit DiskPanelRule(QWidget* parent) : QWidget(parent) { DesignContext::repaintOnChange(this); }
    // Equal minimum and maximum on one axis fix the thickness at 1, while 0 to QWIDGETSIZE_MAX on
    // the other lets the layout stretch the rule. Upright gives a minimum of 1 x 0 and a maximum
    // of 1 x QWIDGETSIZE_MAX. All four limits are set on each call, so nothing of the other
    // orientation stays behind.
    void setUpright(bool upright) {
        setMinimumSize(upright ? 1 : 0, upright ? 0 : 1);
        setMaximumSize(upright ? 1 : QWIDGETSIZE_MAX, upright ? QWIDGETSIZE_MAX : 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), DesignContext::shared().color(SystemColor::separator));
    }
};

// The list's background and the rules between its rows (inset 20 points
// on the leading side, none after the last row).
class DiskPanelList : public QWidget {
public:
    explicit DiskPanelList(QWidget* parent) : QWidget(parent) { DesignContext::repaintOnChange(this); }
    // Not owned. It points at the panel's m_order, so a change to that vector is seen at the next
    // paint without setting it again. While it is null only the background is painted.
    std::vector<PartitionRow*>* order = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inside the card's rounded shape, where the list reaches its corner.
        const QRectF card = QRectF(parentWidget()->rect()).translated(-QPointF(pos()));
        // The card is the parent's rectangle moved back by the list's own position, which puts it
        // in the list's coordinates: for a list at (0, 95) the card starts at (0, -95), and only
        // the lower corners can cut into the list.
        p.setClipPath(DesignPainting::roundedRect(card, kCardRadius));
        p.fillRect(rect(), partitionAlpha(DesignContext::shared().color(TXColor::surfaceRaised),
                                          Panel::kListBackground(DesignContext::shared().appearance())));
        if (!order || order->size() < 2) return;
        const QColor rule = DesignContext::shared().color(SystemColor::separator);
        for (std::size_t i = 0; i + 1 < order->size(); ++i) {
            const QWidget* row = (*order)[i];
            // QRect::bottom() is the last pixel inside the row, so the rule goes one below it,
            // into the gap the rows' layout leaves. A row at y 50 with height 40 has bottom() 89;
            // the rule fills y 90 and the next row starts at 91.
            p.fillRect(QRect(20, row->geometry().bottom() + 1, width() - 20, 1), rule);
        }
    }
};

}  // namespace

// Each widget gets a parent here, so Qt deletes them all with the panel and the members are plain
// pointers. m_actions is filled before the body runs, because the detail is given its act callback
// further down.
DiskPanel::DiskPanel(Actions actions, QWidget* parent) : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("diskPanel"));
    DesignContext::repaintOnChange(this);
    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);

    // Summary.
    auto* summary = new QHBoxLayout();
    summary->setContentsMargins(24, 20, 24, 20);
    summary->setSpacing(18);
    auto* tile = new DiskPanelDriveTile(this);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    m_drive = new SymbolGlyph(QStringLiteral("externaldrive"), 25, TXColor::secondary, tile);
    tileLayout->addWidget(m_drive, 0, Qt::AlignCenter);
    summary->addWidget(tile, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout();
    names->setSpacing(4);
    m_name = new DesignLabel({}, FontSpec{20, FontWeight::semibold}, TXColor::text, this);
    m_name->setObjectName(QStringLiteral("diskName"));
    m_name->setLines(DesignLabel::Lines::single);
    names->addWidget(m_name);
    m_sizeLine = new DesignLabel({}, TXType::secondary, TXColor::secondary, this);
    m_sizeLine->setObjectName(QStringLiteral("diskSizeLine"));
    m_sizeLine->setLines(DesignLabel::Lines::single);
    partitionKeepWidth(m_sizeLine);
    names->addWidget(m_sizeLine);
    summary->addLayout(names, 0);
    summary->addStretch(1);
    m_bar = new PartitionCapacityBar(this);
    // The bar and the stretch before it share the spare width 3 to 1, until the bar reaches its
    // own maximum width; the stretch takes the rest.
    summary->addWidget(m_bar, 3, Qt::AlignVCenter);
    auto* usedColumn = new QVBoxLayout();
    usedColumn->setSpacing(3);
    m_used = new DesignLabel({}, FontSpec{18, FontWeight::semibold, true}, TXColor::text, this);
    m_used->setObjectName(QStringLiteral("diskUsed"));
    m_used->setLines(DesignLabel::Lines::single);
    m_used->setAlignment(Qt::AlignRight);
    usedColumn->addWidget(m_used, 0, Qt::AlignRight);
    m_count = new DesignLabel({}, TXType::metadata, TXColor::secondary, this);
    m_count->setObjectName(QStringLiteral("partitionCount"));
    m_count->setLines(DesignLabel::Lines::single);
    m_count->setAlignment(Qt::AlignRight);
    usedColumn->addWidget(m_count, 0, Qt::AlignRight);
    // The column sits in a widget because a layout has no minimum width that could be set; the
    // widget's 126 holds the column's width steady while its texts are short.
    auto* usedBox = new QWidget(this);
    usedBox->setLayout(usedColumn);
    // As the layout of a widget the column would otherwise take the style's default margins and
    // stand off the summary's edge.
    usedColumn->setContentsMargins(0, 0, 0, 0);
    usedBox->setMinimumWidth(126);
    summary->addWidget(usedBox, 0, Qt::AlignVCenter);
    card->addLayout(summary);
    card->addWidget(new Divider(this));

    // Body: the list, a rule, the detail.
    m_body = new QBoxLayout(QBoxLayout::TopToBottom);
    m_body->setSpacing(0);
    auto* list = new DiskPanelList(this);
    // Safe to set once, since m_order is replaced in content but stays the same vector object for
    // the panel's life.
    list->order = &m_order;
    m_list = list;
    auto* listColumn = new QVBoxLayout(m_list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    auto* headerRow = new QWidget(m_list);
    headerRow->setFixedHeight(40);
    auto* header = new QHBoxLayout(headerRow);
    header->setContentsMargins(20, 0, 20, 0);
    header->addWidget(new DesignLabel(QStringLiteral("Partition"), TXType::metadata, TXColor::secondary, headerRow));
    header->addStretch(1);
    auto* sizeHeading = new DesignLabel(QStringLiteral("Size"), TXType::metadata, TXColor::secondary, headerRow);
    sizeHeading->setFixedWidth(92);
    sizeHeading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header->addWidget(sizeHeading);
    listColumn->addWidget(headerRow);
    listColumn->addWidget(new Divider(m_list));
    m_rowsLayout = new QVBoxLayout();
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    // This one pixel is where DiskPanelList paints its rules. With 0 the rows, which are its
    // children, would cover them.
    m_rowsLayout->setSpacing(1);
    listColumn->addLayout(m_rowsLayout);
    // Takes up surplus height, so that the rows stay together under the heading.
    listColumn->addStretch(1);
    m_body->addWidget(m_list, 1, Qt::AlignTop);
    m_bodyRule = new DiskPanelRule(this);
    // The member is a plain QWidget because DiskPanelRule is known only inside this source file.
    // The cast holds as long as nothing but a DiskPanelRule is stored there; arrange relies on the
    // same.
    static_cast<DiskPanelRule*>(m_bodyRule)->setUpright(false);
    m_body->addWidget(m_bodyRule);
    m_detailBox = new QWidget(this);
    auto* detailLayout = new QVBoxLayout(m_detailBox);
    detailLayout->setContentsMargins(22, 22, 22, 22);
    m_detail = new SegmentDetail(m_actions.act, m_detailBox);
    detailLayout->addWidget(m_detail);
    m_noSelection = new DesignLabel({}, TXType::secondary, TXColor::secondary, m_detailBox);
    m_noSelection->setObjectName(QStringLiteral("noSelection"));
    detailLayout->addWidget(m_noSelection);
    m_body->addWidget(m_detailBox, 0, Qt::AlignTop);
    card->addLayout(m_body);
    // Comes last because arrange works on m_body, m_bodyRule, m_list and m_detailBox, which must
    // all exist by then.
    arrange();
}

// An equal presentation costs nothing but the comparison. The flag is needed for the first call: a
// presentation equal to the default-constructed one must still reach the labels and the detail.
void DiskPanel::setPresentation(DiskPanelPresentation presentation) {
    if (m_hasPresentation && presentation == m_presentation) return;
    const DiskPanelPresentation& p = presentation;
    m_drive->setSymbol(toQt(p.driveSymbol));
    m_name->setText(toQt(p.name));
    m_sizeLine->setText(toQt(p.sizeLine));
    partitionKeepWidth(m_sizeLine);
    m_bar->setPresentation(p.bar);
    // The column is at least as wide as its texts: a single-line label
    // tells its layout no width of its own, so a longer one was cut.
    m_used->setText(toQt(p.used));
    partitionKeepWidth(m_used);
    m_count->setText(toQt(p.partitionCount));
    partitionKeepWidth(m_count);
    renderRows(p);
    // The detail and the hint share one box, and exactly one of them is shown after this.
    if (p.detail) {
        m_detail->setPresentation(*p.detail);
        m_detail->show();
        m_noSelection->hide();
    } else {
        m_detail->hide();
        m_noSelection->setText(toQt(p.noSelection));
        m_noSelection->show();
    }
    // Moved only here, because p refers to the same object and everything above reads through it.
    // Until this line presentation() still gives the previous value.
    m_presentation = std::move(presentation);
    m_hasPresentation = true;
}

// Matches widgets to segments by id in one pass. A widget that is used again moves from m_rows to
// kept, so whatever is left in m_rows belongs to segments that went. With widgets A, B, C and new
// rows C, A, D it reuses C and A, makes D and retires B. Ids must be unique within p.rows, since
// kept holds one widget for each id.
void DiskPanel::renderRows(const DiskPanelPresentation& p) {
    std::vector<PartitionRow*> order;
    order.reserve(p.rows.size());
    std::map<std::string, PartitionRow*> kept;
    for (const PartitionRowPresentation& presentation : p.rows) {
        PartitionRow* row = nullptr;
        if (auto found = m_rows.find(presentation.id); found != m_rows.end()) {
            row = found->second;
            // Erased only after the pointer was read, as erasing ends the iterator's validity.
            m_rows.erase(found);
        } else {
            row = new PartitionRow(m_list);
            ++m_rowsMade;
            // The id is read from the row at the moment of the click, so the connection is made
            // once and stays right for whatever the row shows. It ends when the row is destroyed,
            // and the captured pointer with it.
            connect(row, &QAbstractButton::clicked, this, [this, row] {
                if (m_actions.select) m_actions.select(row->presentation().id);
            });
        }
        row->setPresentation(presentation);
        kept[presentation.id] = row;
        order.push_back(row);
    }
    // Out of sight at once: a row of a segment that went would otherwise
    // stay drawn where it stood, over the row now laid out there, until its
    // deletion comes round.
    for (auto& [id, gone] : m_rows) {
        m_rowsLayout->removeWidget(gone);
        partitionRetire(gone);
    }
    m_rows = std::move(kept);
    // Compares widget pointers, not contents: if the same widgets stand in the same order, the
    // layout is left alone. Otherwise it is emptied and filled again. Deleting an item taken from
    // a layout frees only the layout's wrapper; the row widget lives on and is added back.
    if (order != m_order) {
        while (m_rowsLayout->count() > 0) delete m_rowsLayout->takeAt(0);
        for (PartitionRow* row : order) {
            m_rowsLayout->addWidget(row);
            // A child made after its parent became visible stays hidden until it is shown. For
            // rows that were kept this changes nothing.
            row->show();
        }
        m_order = std::move(order);
        // The rules between the rows moved; a row that only changed repaints itself.
        m_list->update();
    }
}

PartitionRow* DiskPanel::row(const std::string& id) const {
    auto found = m_rows.find(id);
    return found == m_rows.end() ? nullptr : found->second;
}

void DiskPanel::arrange() {
    const bool wide = width() >= Panel::kWideMinimum;
    // Resize events come in long runs while a window is dragged, and the layout needs touching
    // only when the width crosses the limit.
    if (wide == m_wide && m_body->direction() == (wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom)) return;
    m_wide = wide;
    m_body->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    static_cast<DiskPanelRule*>(m_bodyRule)->setUpright(wide);
    if (wide)
        m_detailBox->setFixedWidth(static_cast<int>(Panel::kDetailWidth));
    else {
        // setFixedWidth set both the minimum and the maximum, so both have to be lifted, or the
        // detail would keep its wide width under the list.
        m_detailBox->setMinimumWidth(0);
        m_detailBox->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // With AlignTop a widget keeps its preferred height at the top of its cell; without an
    // alignment it fills the cell.
    m_body->setAlignment(m_list, wide ? Qt::AlignTop : Qt::Alignment());
    m_body->setAlignment(m_detailBox, wide ? Qt::AlignTop : Qt::Alignment());
}

void DiskPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // width() already gives the new size when the event arrives, so arrange needs nothing from the
    // event.
    arrange();
}

void DiskPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = DesignContext::shared().appearance();
    // Inset by half the 0.8 outline drawn at the end: a pen is centred on its path, so the line
    // reaches exactly to the widget's edge and isn't cut.
    const QRectF card = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
    // No drop shadow: the card fills its widget, so a shadow would be cut
    // square at the widget's edges and show in its rounded corners.
    const QPainterPath shape = DesignPainting::roundedRect(card, kCardRadius);
    p.fillPath(shape, partitionAlpha(DesignContext::shared().color(TXColor::surfaceRaised), Panel::kCardFill(appearance)));
    // Runs corner to corner over the fill: the accent fades out by the middle, and from there the
    // muted tone comes in. The outline is drawn after it so that the wash doesn't tint it.
    QLinearGradient wash(card.topLeft(), card.bottomRight());
    wash.setColorAt(0, partitionAlpha(DesignContext::shared().color(TXColor::accent), Panel::kCardAccentWash(appearance)));
    wash.setColorAt(0.5, Qt::transparent);
    wash.setColorAt(1, partitionAlpha(DesignContext::shared().color(TXColor::surfaceMuted), Panel::kCardMutedWash(appearance)));
    p.fillPath(shape, wash);
    p.setPen(QPen(partitionAlpha(DesignContext::shared().color(TXColor::line), Panel::kCardOutline(appearance)), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

}  // namespace dravik::views
