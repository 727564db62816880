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

// Replaces `menu`'s items by `items`. Titles are plain text ("&" is not a mnemonic).
void fillMenu(QMenu& menu, const std::vector<MenuItemPresentation>& items, const PerformMenuAction& perform);

// The command menus of a menu bar, rebuilt by refresh(); each menu is also
// brought up to date just before it opens.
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
};

}  // namespace dravik
