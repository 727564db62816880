/*
 * Builds the notice once, in the constructor, from a presentation that decides which parts appear;
 * the optional message and link become child widgets only if it supplies them. The children draw
 * themselves on top of the wash, which is the only thing painted here. Texts are fixed after
 * construction, while the wash colour is looked up at each paint.
 */
#include "design/views/InlineNotice.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "design/InlineNoticePresentation.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignPainting.h"
#include "design/views/SymbolTile.h"
#include "design/views/TessikLinkButton.h"

namespace dravik {

InlineNotice::InlineNotice(const QString& systemImage, const QString& title, const QString& message, TXColor tint,
                           const std::optional<QString>& actionTitle, std::function<void()> action, QWidget* parent)
    : QWidget(parent), m_tint(tint) {
    // Whether an action was given is passed along because the click handler calls it untested: a
    // button title must come only with a callable action.
    const InlineNoticePresentation p = presentInlineNotice(
        systemImage.toStdString(), title.toStdString(), message.toStdString(),
        actionTitle ? std::optional<std::string>(actionTitle->toStdString()) : std::nullopt, bool(action));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);

    SymbolTile::Style tile;
    tile.side = 36;
    tile.cornerRadius = 10;
    tile.symbolSize = 19;
    tile.tint = tint;
    tile.fillOpacity = 0.12;
    row->addWidget(new SymbolTile(QString::fromStdString(p.symbol), tile, this), 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    texts->addWidget(new DesignLabel(QString::fromStdString(p.title), TXType::rowTitle.withWeight(FontWeight::medium),
                                     TXColor::text, this));
    if (p.message) {
        m_showsMessage = true;
        texts->addWidget(new DesignLabel(QString::fromStdString(*p.message), TXType::secondary, TXColor::secondary, this));
    }
    // Takes up spare height below the texts, keeping them at the top beside the tile when the row
    // is taller than they are.
    texts->addStretch(1);
    row->addLayout(texts, 1);

    if (p.buttonTitle) {
        m_button = new TessikLinkButton(QString::fromStdString(*p.buttonTitle), this);
        // The lambda holds its own copy of the action, so the caller's may go away.
        connect(m_button, &QAbstractButton::clicked, this, [action] { action(); });
        row->addWidget(m_button, 0, Qt::AlignTop);
    }
    DesignContext::repaintOnChange(this);
}

void InlineNotice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor wash = DesignContext::shared().color(m_tint);
    // Scales the colour's own alpha instead of replacing it: an opaque tint ends at 0.065, a half
    // transparent one at about 0.033.
    wash.setAlphaF(wash.alphaF() * 0.065f);
    DesignPainting::fillRoundedRect(p, rect(), 12, wash);
}

}  // namespace dravik
