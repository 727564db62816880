/*
 * Wraps one content widget in a padded panel and repaints it when the design context changes.
 */
#include "design/views/TXCard.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/GlassPanelBackground.h"

namespace dravik {

TXCard::TXCard(QWidget* content, double padding, QWidget* parent) : QWidget(parent), m_content(content) {
    auto* layout = new QVBoxLayout(this);
    // Layout margins are whole numbers, so the padding is rounded: 12.5 becomes 13.
    const int inset = static_cast<int>(std::lround(padding));
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
    // Adding the content to the layout makes it a child of the card, which deletes it; m_content
    // only points to it.
    layout->addWidget(content);
    DesignContext::repaintOnChange(this);
}

void TXCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    GlassPanelBackground::paint(p, rect(), 14);
}

}  // namespace dravik
