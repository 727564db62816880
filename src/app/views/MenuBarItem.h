#pragma once

// The menu-bar item: a tray icon where the desktop has a tray host, with
// the mark (or its attention form while the startup disk is under the
// free-space floor) and the menu of Maintain Mode's actions. A click of
// either button opens the menu, whether or not the main window is open.
// The menu follows every model change and is filled again just before it
// opens, when the opening hook first brings the model up to date; while it
// is open it is never rebuilt (see fillMenu).
//
// Threads: main thread only.

#include <QMenu>
#include <QObject>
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

    // Shows the tray icon when `showInTray`, once the desktop has a tray
    // host (one that starts later too).
    MenuBarItem(Callbacks callbacks, bool showInTray, QObject* parent = nullptr);
    ~MenuBarItem() override;

    // Brings the menu, the icon and the tooltip up to date.
    void refresh();
    // Whether the icon shows in a tray host now.
    bool isInTray() const;
    QMenu* menu() const { return m_menu.get(); }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    const MenuBarItemPresentation& item() const { return m_item; }

private:
    Callbacks m_callbacks;
    std::unique_ptr<QMenu> m_menu;  // a top-level widget: owned here, not by a parent
    QSystemTrayIcon* m_tray;  // a child of this object
    MenuBarItemPresentation m_item;
    bool m_stale = false;  // the open menu kept older items
};

}  // namespace dravik
