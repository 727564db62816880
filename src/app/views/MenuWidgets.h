#pragma once

// Qt menus built from menu presentations: the command menus of the main
// window's menu bar and the menu-bar item's menu. The widgets decide
// nothing; a chosen item hands its action back.
//
// Threads: main thread only.

#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <functional>
#include <vector>

#include "app/MenuPresentation.h"

namespace dravik {

using PerformMenuAction = std::function<void(const MenuAction&)>;

// Gives `menu` the items `items`. Titles are plain text ("&" is not a mnemonic).
// Items of the same kinds in the same order are updated where they are; an
// open menu is never rebuilt: Qt on X11 closes a popup whose window changes
// while the application is not active (the tray menu once the main window is
// closed), so an open menu whose items would change kinds is left as it is
// and false returned; it is filled again when it has closed.
bool fillMenu(QMenu& menu, const std::vector<MenuItemPresentation>& items, const PerformMenuAction& perform);

// The command menus of a menu bar, brought up to date by refresh(), just
// before each opens, and after one closes that could not be filled while open.
class CommandMenus : public QObject {
    Q_OBJECT
public:
    // `bar` is not owned; the menus it holds become its children.
    CommandMenus(QMenuBar* bar, std::function<std::vector<MenuPresentation>()> present, PerformMenuAction perform,
                 QObject* parent = nullptr);

    void refresh();
    // The menu titled `title` ("File"); null when there is none.
    QMenu* menu(const QString& title) const;

private:
    QPointer<QMenuBar> m_bar;
    std::function<std::vector<MenuPresentation>()> m_present;
    PerformMenuAction m_perform;
    std::vector<QPointer<QMenu>> m_menus;
    bool m_stale = false;  // a menu kept older items while it was open
};

}  // namespace dravik
