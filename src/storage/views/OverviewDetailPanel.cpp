/*
 * Shows one storage area as a scrolling column of header, description, change note and owner
 * cards, above a fixed bar with the next-step button. The constructor makes the lasting parts,
 * while setDetail stores the data and has rebuild() replace the whole scrolled content. Clicks go
 * out through the action callbacks, and which owners are unfolded is read from the detail, so a
 * fold becomes visible once a new detail arrives. The pointers to the rows, the owner box and the
 * change tag refer to the current content and are renewed with it.
 */
#include "storage/views/OverviewDetailPanel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "design/views/DesignAnimation.h"
#include "design/TXType.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/Divider.h"
#include "design/views/FittedTitle.h"
#include "design/views/DesignPainting.h"
#include "design/views/MappingProgressLabel.h"
#include "design/views/SymbolGlyph.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TessikButton.h"
#include "storage/views/OverviewStorageOwnerRow.h"
#include "storage/views/StorageChangeTag.h"
#include "storage/views/StoragePainting.h"

namespace dravik {
namespace {

// An owner folding or unfolding: ease-in-out over 0.18 seconds.
constexpr int kToggleMs = 180;

using StoragePainting::text;

// The area's symbol on a tile of its colour, outlined.
class AreaTile : public QWidget {
public:
    AreaTile(std::string symbol, OverviewStorageColor color, QWidget* parent)
        : QWidget(parent), m_symbol(std::move(symbol)), m_color(std::move(color)) {
        setFixedSize(42, 42);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tint = StoragePainting::color(m_color);
        QColor fill = tint;
        // The opacity scales the tint's own alpha, and only the fill's share depends on the
        // appearance; the outline's is constant.
        fill.setAlphaF(tint.alphaF() * OverviewLook::areaTileOpacity(DesignContext::shared().appearance()));
        QColor outline = tint;
        outline.setAlphaF(tint.alphaF() * OverviewLook::areaTileStrokeOpacity);
        // Inset by half the 0.7 outline, so the stroke is not cut at the widget's edge.
        DesignPainting::fillRoundedRect(painter, QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35), 11, fill, outline,
                                        0.7);
        SymbolIcon::paint(painter, rect(), m_symbol, 24, tint);
    }

private:
    std::string m_symbol;
    OverviewStorageColor m_color;
};

// The rounded box the owner cards sit in.
class OwnerBox : public QWidget {
public:
    explicit OwnerBox(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("ownerBox")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DesignContext& design = DesignContext::shared();
        QColor fill = design.color(TXColor::surfaceRaised);
        fill.setAlphaF(fill.alphaF() * OverviewLook::ownerBoxOpacity(design.appearance()));
        QColor outline = design.color(TXColor::line);
        outline.setAlphaF(outline.alphaF() * OverviewLook::ownerBoxStrokeOpacity);
        DesignPainting::fillRoundedRect(painter, QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35), 13, fill, outline,
                                        0.7);
    }
};

}  // namespace

OverviewDetailPanel::OverviewDetailPanel(Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("overviewDetail"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_scroll = new QScrollArea(this);
    // The content follows the viewport's width, so its texts wrap there, which fits with the
    // horizontal scroll bar being off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The scroll area takes all spare height, which holds the divider and the button bar at the
    // bottom.
    stack->addWidget(m_scroll, 1);
    stack->addWidget(new Divider(this));

    auto* bar = new QWidget(this);
    auto* barLine = new QHBoxLayout(bar);
    barLine->setContentsMargins(22, 14, 22, 14);
    barLine->addStretch(1);
    // Made once and without a title, since rebuild() fills in title, symbol and size policy for
    // each detail.
    m_nextStep = tessikSecondaryAction({}, bar);
    m_nextStep->setObjectName(QStringLiteral("nextStep"));
    // The action is read from m_detail at the click, so this single connection also serves every
    // later detail.
    connect(m_nextStep, &QAbstractButton::clicked, this, [this] {
        if (m_actions.nextStep) m_actions.nextStep(m_detail.nextStep.action);
    });
    barLine->addWidget(m_nextStep);
    stack->addWidget(bar);
    DesignContext::repaintOnChange(this);
}

void OverviewDetailPanel::setDetail(const OverviewDetail& detail) {
    // Folding or unfolding an owner eases the owner box to its new height.
    const bool ownerToggled =
        m_ownerBox && detail.kind == m_detail.kind && detail.expandedOwnerIDs != m_detail.expandedOwnerIDs;
    // Has to be read before rebuild(), which replaces the box. For a different area, or with the
    // same owners unfolded, no easing runs and the new height applies at once.
    const int fromHeight = ownerToggled ? m_ownerBox->height() : 0;
    // Stored only after the comparison above, which needs the previous detail.
    m_detail = detail;
    rebuild();
    // m_ownerBox is the new box by now, and it starts from the height the old one had.
    if (ownerToggled) DesignAnimation::easeHeight(m_ownerBox, fromHeight, kToggleMs);
}

void OverviewDetailPanel::rebuild() {
    // Remembered before the content is replaced, so that a refresh or a fold does not throw the
    // reader back to the top.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // The old rows are deleted along with the old content further down, so no pointer to them may
    // stay in the list.
    m_ownerRows.clear();
    // Stays null unless the detail has a change to show.
    m_changeTag = nullptr;
    // Created without a parent and filled completely first. The scroll area takes ownership in
    // setWidget, and until then the old content stays in place.
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(0);
    const OverviewDetail& d = m_detail;

    auto* header = new QHBoxLayout;
    header->setSpacing(13);
    header->addWidget(new AreaTile(d.symbol, d.color, m_content), 0, Qt::AlignVCenter);
    auto* title = new FittedTitle(text(d.title), {20, FontWeight::semibold}, TXColor::text, 2, 0.8, m_content);
    title->setObjectName(QStringLiteral("areaTitle"));
    // The title gets the width that is left over, because the amounts beside it have a fixed
    // width.
    header->addWidget(title, 1, Qt::AlignVCenter);
    header->addSpacing(10);
    auto* amounts = new QVBoxLayout;
    amounts->setSpacing(2);
    // A placeholder is set smaller and in the secondary colour, 15 instead of 18, so it does not
    // read as a measured amount.
    auto* amount = d.amountIsPlaceholder
                       ? new DesignLabel(text(d.amount), {15, FontWeight::semibold, true}, TXColor::secondary, m_content)
                       : new DesignLabel(text(d.amount), {18, FontWeight::semibold, true}, TXColor::text, m_content);
    amount->setObjectName(QStringLiteral("areaAmount"));
    amount->setLines(DesignLabel::Lines::single);
    // Holds the label at the full width of its single line, so a long title cannot squeeze the
    // number.
    amount->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* share = new DesignLabel(text(d.share), TXType::metadata, TXColor::secondary, m_content);
    share->setObjectName(QStringLiteral("areaShare"));
    share->setLines(DesignLabel::Lines::single);
    share->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    share->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amounts->addWidget(amount, 0, Qt::AlignRight);
    amounts->addWidget(share, 0, Qt::AlignRight);
    header->addLayout(amounts);
    column->addLayout(header);

    column->addSpacing(14);
    auto* description = new DesignLabel(text(d.description), TXType::secondary, TXColor::secondary, m_content);
    description->setObjectName(QStringLiteral("areaDescription"));
    column->addWidget(description);

    // A change takes precedence over the updating note. The spacing is added inside the branches,
    // so a detail with neither leaves no gap.
    if (d.change) {
        column->addSpacing(16);
        m_changeTag = new StorageChangeTag(*d.change, d.color, m_actions.openStory, m_content);
        column->addWidget(m_changeTag, 0, Qt::AlignLeft);
    } else if (d.showsUpdatingNote) {
        column->addSpacing(16);
        auto* note = new MappingProgressLabel(std::nullopt, text(d.updatingActivity), TXType::secondary, m_content);
        note->setObjectName(QStringLiteral("updatingNote"));
        column->addWidget(note, 0, Qt::AlignLeft);
    }

    column->addSpacing(20);
    column->addWidget(
        new DesignLabel(text(d.ownersTitle), TXType::secondary.withWeight(FontWeight::semibold), TXColor::text, m_content));
    column->addSpacing(8);

    auto* box = new OwnerBox(m_content);
    // Kept for setDetail, which eases this box's height after the rebuild.
    m_ownerBox = box;
    auto* owners = new QVBoxLayout(box);
    owners->setContentsMargins(6, 6, 6, 6);
    owners->setSpacing(0);
    // An area without owners gets a symbol and a line of text in the same box, and the loop below
    // then adds nothing.
    if (d.owners.empty()) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 14, 0, 14);
        line->setSpacing(10);
        line->addWidget(new SymbolGlyph(text(d.emptyOwnersSymbol), 15, TXColor::secondary, box));
        auto* empty = new DesignLabel(text(d.emptyOwnersText), TXType::secondary, TXColor::secondary, box);
        empty->setObjectName(QStringLiteral("ownersEmpty"));
        line->addWidget(empty, 1);
        owners->addLayout(line);
    }
    for (const OverviewStorageOwner& owner : d.owners) {
        // The callbacks hold copies of the id and the owner, because the next setDetail overwrites
        // the detail they come from. The actions themselves are looked up at the click, and an
        // unset one is skipped.
        auto* row = new OverviewStorageOwnerRow(
            owner, d.kind, d.expandedOwnerIDs.contains(owner.id()),
            [this, id = owner.id()] {
                if (m_actions.toggleOwner) m_actions.toggleOwner(id);
            },
            [this, owner](const OverviewStorageOwnerDetail& detail) {
                if (m_actions.openOwner) m_actions.openOwner(owner, detail);
            },
            box);
        // The list keeps the order of the detail's owners, while the box owns the rows.
        m_ownerRows.push_back(row);
        owners->addWidget(row);
    }
    column->addWidget(box);
    // Takes up the spare height when the content is shorter than the viewport, so the sections
    // stay together at the top.
    column->addStretch(1);

    m_scroll->setWidget(m_content);  // deletes the previous content
    // The scroll bar limits the value to its range, so a position beyond the end of shorter
    // content becomes the last one possible.
    m_scroll->verticalScrollBar()->setValue(scrolled);

    m_nextStep->setTitle(text(d.nextStep.title));
    m_nextStep->setSymbol(text(d.nextStep.symbol));
    // With an ideal size the button keeps exactly the width it asks for; otherwise it may shrink
    // in a narrow panel.
    m_nextStep->setSizePolicy(d.nextStep.idealSize ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                              QSizePolicy::Fixed);
}

// Painted beneath the child widgets. The fill's opacity depends on the appearance, so it is looked
// up at each paint.
void OverviewDetailPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const DesignContext& design = DesignContext::shared();
    QColor fill = design.color(TXColor::surfaceMuted);
    fill.setAlphaF(fill.alphaF() * OverviewLook::detailOpacity(design.appearance()));
    painter.fillRect(rect(), fill);
}

}  // namespace dravik
