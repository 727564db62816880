/*
 * Draws a tool button as a bare symbol and fills its menu from a list of commands. setEntries()
 * stores the commands and builds one action for each; a triggered action looks its command up
 * again by position and passes it to the callback given at construction. Painting is done entirely
 * here, so hover, focus and the disabled look are handled by hand.
 */
#include "screens/views/partitioning/SymbolMenuButton.h"

#include <QMenu>
#include <QPainter>

#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignToolTip.h"
#include "design/views/FocusRings.h"
#include "design/views/QtText.h"
#include "design/views/SymbolIcon.h"
#include "screens/views/partitioning/PartitioningViewSupport.h"

namespace dravik::views {

SymbolMenuButton::SymbolMenuButton(const QString& symbol, double symbolSize,
                                   std::function<void(const PartitionCommand&)> chosen, QWidget* parent)
    : QToolButton(parent), m_symbol(symbol), m_symbolSize(symbolSize), m_chosen(std::move(chosen)), m_menu(new QMenu(this)) {
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setMenu(m_menu);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent() draws the focus ring itself.
    setProperty(FocusRings::kOwnRing, true);
    DesignContext::repaintOnChange(this);
}

void SymbolMenuButton::setEntries(const std::vector<PartitionCommand>& entries) {
    // Equal entries leave the menu untouched, so a refresh that changes nothing does not rebuild a
    // menu that may be open.
    if (entries == m_entries) return;
    m_entries = entries;
    // Clearing deletes the actions the menu owns, and their connections go with them, so old
    // handlers do not pile up.
    m_menu->clear();
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const PartitionCommand& entry = m_entries[i];
        if (entry.dividerBefore) m_menu->addSeparator();
        QAction* action = m_menu->addAction(partitionMenuTitle(entry.title));
        action->setEnabled(entry.isEnabled);
        if (!entry.help.empty()) action->setToolTip(plainToolTip(toQt(entry.help)));
        // By position: the entries may be replaced before the menu closes.
        connect(action, &QAction::triggered, this, [this, i] {
            // A shorter list may have replaced the one this action was made for; a position past
            // its end is then ignored.
            if (i < m_entries.size() && m_chosen) m_chosen(m_entries[i]);
        });
    }
    // QMenu hides the tool tips of its actions unless told otherwise.
    m_menu->setToolTipsVisible(true);
}

QSize SymbolMenuButton::sizeHint() const {
    // Leaves 4 around the symbol's box on each side: a box of 17.2 becomes 18 + 8 = 26.
    const int side = static_cast<int>(std::ceil(SymbolIcon::boxSide(m_symbolSize))) + 8;
    return {side, side};
}

void SymbolMenuButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QToolButton::enterEvent(event);
}

void SymbolMenuButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QToolButton::leaveEvent(event);
}

void SymbolMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    if ((m_hovered || isDown()) && isEnabled())
        p.fillPath(DesignPainting::roundedRect(box, 6), partitionAlpha(DesignContext::shared().color(TXColor::surfaceMuted), 0.8));
    if (hasFocus()) {
        p.setPen(QPen(partitionAlpha(DesignContext::shared().color(TXColor::accent), 0.7), 1.5));
        // Inset by 1 so the 1.5 wide stroke, which runs from 0.25 to 1.75 inside the edge, is not
        // clipped by the widget.
        p.drawPath(DesignPainting::roundedRect(box.adjusted(1, 1, -1, -1), 6));
    }
    // Set after the background and the ring, so only the symbol is dimmed.
    p.setOpacity(isEnabled() ? 1 : 0.4);
    SymbolIcon::paint(p, box, m_symbol.toStdString(), m_symbolSize, DesignContext::shared().color(TXColor::secondary));
}

}  // namespace dravik::views
