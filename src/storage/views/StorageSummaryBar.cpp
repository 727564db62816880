/*
 * Builds one horizontal row and keeps it up to date. The constructor makes the child widgets once
 * and finishes by calling setSummary, which writes the current values into them. Later calls to
 * setSummary change those same widgets in place, so the pointers returned by the accessors stay
 * the same for the life of the bar. Width is given out by size policies: the two figure labels are
 * fixed at their ideal size, and the capacity bar is the part that stretches.
 */
#include "storage/views/StorageSummaryBar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "design/TXType.h"
#include "design/views/DesignLabel.h"
#include "design/views/SymbolTile.h"
#include "storage/views/DiskRunwayStatus.h"
#include "storage/views/OverviewCapacityBar.h"
#include "storage/views/StoragePainting.h"

namespace dravik {
namespace {

constexpr FontSpec kNameFont{20, FontWeight::semibold};
constexpr FontSpec kUsedFont{18, FontWeight::semibold, true};

}  // namespace

StorageSummaryBar::StorageSummaryBar(const OverviewSummary& summary, const DiskRunway& runway, MakeRoom makeRoom,
                                     QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("storageSummary"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(24, 20, 24, 20);
    line->setSpacing(18);

    SymbolTile::Style tile;
    tile.side = 54;
    tile.cornerRadius = 12;
    tile.symbolSize = 25;
    tile.tint = TXColor::secondary;
    tile.fill = TXColor::surfaceMuted;
    m_symbol = new SymbolTile(StoragePainting::text(summary.symbol), tile, this);
    m_symbol->setFixedSize(54, 54);
    line->addWidget(m_symbol, 0, Qt::AlignVCenter);

    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    m_name = new DesignLabel({}, kNameFont, TXColor::text, this);
    m_name->setLines(DesignLabel::Lines::single);
    m_figures = new DesignLabel({}, TXType::secondary, TXColor::secondary, this);
    m_figures->setLines(DesignLabel::Lines::single);
    // Kept at its ideal size: never cut or wrapped.
    m_figures->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    names->addWidget(m_name);
    names->addWidget(m_figures);
    line->addLayout(names);

    line->addStretch(1);
    m_bar = new OverviewCapacityBar(summary.items, summary.storage, this);
    m_bar->setMaximumWidth(580);
    m_bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The spacer before the bar has stretch 1 and the bar 3, so spare width is shared about 1 to 3
    // until the bar reaches its maximum of 580; what is left then goes to the spacer.
    line->addWidget(m_bar, 3, Qt::AlignVCenter);

    auto* usedBox = new QWidget(this);
    usedBox->setMinimumWidth(126);
    auto* used = new QVBoxLayout(usedBox);
    used->setContentsMargins(0, 0, 0, 0);
    used->setSpacing(3);
    m_used = new DesignLabel({}, kUsedFont, TXColor::text, usedBox);
    m_used->setLines(DesignLabel::Lines::single);
    // Its whole figure always: the capacity bar beside it gives way instead.
    m_used->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_used->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The callback is handed over here once; setSummary replaces the runway's data but not its
    // action.
    m_runway = new DiskRunwayStatus(runway, std::move(makeRoom), usedBox);
    used->addWidget(m_used, 0, Qt::AlignRight);
    used->addWidget(m_runway, 0, Qt::AlignRight);
    line->addWidget(usedBox, 0, Qt::AlignVCenter);

    // Has to come last, because setSummary uses all six child pointers without testing them. The
    // three labels were made empty and get their first text here.
    setSummary(summary, runway);
}

void StorageSummaryBar::setSummary(const OverviewSummary& summary, const DiskRunway& runway) {
    m_symbol->setSymbol(StoragePainting::text(summary.symbol));
    m_name->setText(StoragePainting::text(summary.name));
    m_figures->setText(StoragePainting::text(summary.figures));
    m_bar->setContent(summary.items, summary.storage);
    m_used->setText(StoragePainting::text(summary.usedLabel));
    m_runway->setRunway(runway);
}

}  // namespace dravik
