/*
 * Builds a card that shows one offer: a tinted symbol, two lines of text and a button that passes
 * on the offer's command. Everything is laid out once in the constructor and there is no setter,
 * so a different offer needs a new card.
 */
#include "screens/views/partitioning/WindowsOfferCard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "design/TXType.h"
#include "design/views/DesignLabel.h"
#include "design/views/QtText.h"
#include "design/views/SymbolTile.h"
#include "design/views/TXCard.h"
#include "design/views/TessikButton.h"
#include "screens/views/partitioning/PartitioningViewSupport.h"

namespace dravik::views {

WindowsOfferCard::WindowsOfferCard(const WindowsOfferPresentation& offer,
                                   std::function<void(const PartitionCommand&)> act, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("windowsOffer"));
    // Made without a parent, because it is handed to the card at the end of the constructor.
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    SymbolTile::Style tile;
    tile.side = 42;
    tile.cornerRadius = 11;
    tile.symbolSize = 19;
    tile.tint = TXColor::accentDeep;
    tile.fill = TXColor::accentSoft;
    row->addWidget(new SymbolTile(toQt(offer.symbol), tile, content), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(new DesignLabel(toQt(offer.title), TXType::rowTitle.withWeight(FontWeight::semibold),
                                     TXColor::text, content));
    texts->addWidget(new DesignLabel(toQt(offer.line), TXType::secondary, TXColor::secondary, content));
    // The stretch gives spare width to the texts and keeps the button at the trailing edge.
    row->addLayout(texts, 1);
    row->addSpacing(12);
    m_convert = tessikPrimaryAction(toQt(offer.convert.title), content);
    m_convert->setControlSize(ControlSize::large);
    m_convert->setEnabled(offer.convert.isEnabled);
    // The command is copied into the handler because `offer` is only a reference and may be gone
    // by the time of a click. An empty `act` makes the click do nothing.
    connect(m_convert, &QAbstractButton::clicked, this, [act = std::move(act), command = offer.convert] {
        if (act) act(command);
    });
    row->addWidget(m_convert, 0, Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TXCard(content, 18, this));
}

}  // namespace dravik::views
