/*
 * Ties the menu and the tray icon to the model through callbacks. refresh() pulls the current
 * state and runs at construction, on a design change and just before the menu opens; `opening` may
 * be empty, but the other callbacks are called unchecked.
 */
#include "app/views/MenuBarItem.h"

#include <QCursor>

#include "design/views/DesignContext.h"
#include "design/views/DravikMenuBarIcon.h"

namespace dravik {

MenuBarItem::MenuBarItem(Callbacks callbacks, bool showInTray, QObject* parent)
    : QObject(parent), m_callbacks(std::move(callbacks)), m_menu(std::make_unique<QMenu>()) {
    m_menu->setObjectName("menuBarMenu");
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        if (m_callbacks.opening) m_callbacks.opening();
        refresh();
    });
    if (showInTray && QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setContextMenu(m_menu.get());
        // A plain click opens the same menu, as the menu-bar item does.
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Only a plain click is handled here, since the tray icon opens its context menu by
            // itself.
            if (reason == QSystemTrayIcon::Trigger) m_menu->popup(QCursor::pos());
        });
    }
    connect(&DesignContext::shared(), &DesignContext::changed, this, &MenuBarItem::refresh);
    // Filled before the icon is shown, so that it has an image by then.
    refresh();
    if (m_tray) m_tray->show();
}

MenuBarItem::~MenuBarItem() {
    // m_menu is destroyed before the QObject base deletes the tray icon that uses it, so the icon
    // is hidden first.
    if (m_tray) m_tray->hide();
}

void MenuBarItem::refresh() {
    fillMenu(*m_menu, m_callbacks.present().items, m_callbacks.perform);
    m_item = m_callbacks.presentItem();
    if (!m_tray) return;
    const Appearance appearance = DravikMenuBarIcon::panelAppearance();
    m_tray->setIcon(m_item.attention ? DravikMenuBarIcon::attention(appearance)
                                     : DravikMenuBarIcon::image(appearance));
    m_tray->setToolTip(QString::fromStdString(m_item.toolTip));
}

}  // namespace dravik
