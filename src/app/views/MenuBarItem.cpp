#include "app/views/MenuBarItem.h"

#include <QCursor>

#include "design/views/DesignContext.h"
#include "design/views/DravikMenuBarIcon.h"

namespace dravik {

MenuBarItem::MenuBarItem(Callbacks callbacks, bool showInTray, QObject* parent)
    : QObject(parent),
      m_callbacks(std::move(callbacks)),
      m_menu(std::make_unique<QMenu>()),
      m_tray(new QSystemTrayIcon(this)) {
    m_menu->setObjectName("menuBarMenu");
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        if (m_callbacks.opening) m_callbacks.opening();
        refresh();
    });
    // Queued: a chosen item is triggered after the menu hid.
    connect(m_menu.get(), &QMenu::aboutToHide, this, [this] {
        if (m_stale) QMetaObject::invokeMethod(this, &MenuBarItem::refresh, Qt::QueuedConnection);
    });
    m_tray->setContextMenu(m_menu.get());
    // A plain click opens the same menu, as the menu-bar item does; so does
    // a second click that Qt counts as a double click (on X11 it may do so
    // for clicks seconds apart).
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) m_menu->popup(QCursor::pos());
    });
    connect(&DesignContext::shared(), &DesignContext::changed, this, &MenuBarItem::refresh);
    refresh();
    if (showInTray) m_tray->show();
}

MenuBarItem::~MenuBarItem() { m_tray->hide(); }

bool MenuBarItem::isInTray() const { return m_tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable(); }

void MenuBarItem::refresh() {
    m_stale = !fillMenu(*m_menu, m_callbacks.present().items, m_callbacks.perform);
    m_item = m_callbacks.presentItem();
    const Appearance appearance = DravikMenuBarIcon::panelAppearance();
    m_tray->setIcon(m_item.attention ? DravikMenuBarIcon::attention(appearance)
                                     : DravikMenuBarIcon::image(appearance));
    m_tray->setToolTip(QString::fromStdString(m_item.toolTip));
}

}  // namespace dravik
