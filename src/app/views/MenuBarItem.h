#pragma once

// The menu-bar item: a tray icon where the desktop has a tray host, with
// the mark (or its attention form while the startup disk is under the
// free-space floor) and the menu of Maintain Mode's actions. The menu is
// rebuilt on every model change and just before it opens, when the opening
// hook first brings the model up to date.
//
// Threads: main thread only.

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

#include "app/MenuPresentation.h"
#include "app/views/MenuWidgets.h"

namespace dravik {

class MenuBarItem : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<MenuPresentation()> present{};
        std::function<MenuBarItemPresentation()> presentItem{};
        PerformMenuAction perform{};
        // Runs before the menu opens: re-reads the volumes and the notification
        // authorization and connects the process-wide services.
        std::function<void()> opening{};
    };

    // Shows a tray icon only when `showInTray` and the desktop has a tray host.
    MenuBarItem(Callbacks callbacks, bool showInTray, QObject* parent = nullptr);
    ~MenuBarItem() override;

    // Brings the menu, the icon and the tooltip up to date.
    void refresh();
    bool isInTray() const { return m_tray != nullptr; }
    QMenu* menu() const { return m_menu.get(); }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    const MenuBarItemPresentation& item() const { return m_item; }

private:
    Callbacks m_callbacks;
    std::unique_ptr<QMenu> m_menu;  // a top-level widget: owned here, not by a parent
    QPointer<QSystemTrayIcon> m_tray;
    MenuBarItemPresentation m_item;
};

}  // namespace dravik
