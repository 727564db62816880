/*
 * Fills `host` with a zero-margin layout around one card and hands back the card's empty content
 * column for the caller to fill; `host` must have no layout yet.
 */
#include "screens/views/speedtest/SpeedTestCard.h"

#include <QVBoxLayout>

#include "design/views/TXCard.h"

namespace dravik {

SpeedTestCard SpeedTestCard::install(QWidget* host) {
    auto* outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 0);
    SpeedTestCard card;
    card.content = new QWidget();
    card.column = new QVBoxLayout(card.content);
    card.column->setContentsMargins(0, 0, 0, 0);
    card.column->setSpacing(18);
    outer->addWidget(new TXCard(card.content, 24, host));
    return card;
}

}  // namespace dravik
