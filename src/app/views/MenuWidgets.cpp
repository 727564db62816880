/*
 * Turns menu presentations into Qt menus and keeps them current, even while one is open.
 * fillMenu() compares the kinds of items first: a menu of the same shape is updated in place, and
 * another is rebuilt only if it is closed. CommandMenus does this for a whole menu bar and
 * remembers in m_stale that an open menu had to keep its old items, so that it refreshes once a
 * menu closes.
 */
#include "app/views/MenuWidgets.h"

#include <QAction>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "design/views/DesignContext.h"
#include "design/views/SymbolIcon.h"

namespace dravik {
namespace {

QString plainTitle(const std::string& title) {
    // Volume names may hold "&", which a menu would take for a mnemonic.
    return QString::fromStdString(title).replace('&', "&&");
}

QIcon symbolIcon(const std::string& symbol, const QColor& color) {
    constexpr int kSide = 16;
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        // The pixmaps measure 16 and 32 device pixels a side; with the ratio set below, both are
        // painted in the same 16×16 coordinates.
        QPixmap pixmap(QSize(kSide, kSide) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        SymbolIcon::paint(painter, QRectF(0, 0, kSide, kSide), symbol, 13, color);
        // Painting must end before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Whether `menu` holds items of the kinds of `items`, in their order.
bool hasShapeOf(const QMenu& menu, const std::vector<MenuItemPresentation>& items) {
    const QList<QAction*> actions = menu.actions();
    // Equal counts also make the indexing below valid, here and in updateInPlace().
    if (static_cast<std::size_t>(actions.size()) != items.size()) return false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QAction* action = actions[static_cast<qsizetype>(i)];
        switch (items[i].kind) {
            case MenuItemPresentation::Kind::separator:
                if (!action->isSeparator()) return false;
                break;
            case MenuItemPresentation::Kind::submenu:
                // The check goes down into submenus, so one item added deep inside changes the
                // shape of the whole menu.
                if (!action->menu() || !hasShapeOf(*action->menu(), items[i].items)) return false;
                break;
            case MenuItemPresentation::Kind::text:
            case MenuItemPresentation::Kind::action:
                // Text lines and actions are both plain items, so one can turn into the other
                // without a rebuild.
                if (action->isSeparator() || action->menu()) return false;
                break;
        }
    }
    return true;
}

// Gives a plain item (an action or a text line) what `item` says.
void setUpItem(QAction& action, const MenuItemPresentation& item, const PerformMenuAction& perform,
               const QColor& symbolColor) {
    action.setText(plainTitle(item.title));
    // A missing shortcut or symbol clears the old one, because the action may have shown another
    // item before.
    action.setShortcut(item.shortcut ? QKeySequence(QString::fromStdString(*item.shortcut)) : QKeySequence());
    action.setIcon(item.symbol ? symbolIcon(*item.symbol, symbolColor) : QIcon());
    // Our handler has the action itself as its context, so this leaves the
    // menu's own connection to the action, which closes it, in place.
    QObject::disconnect(&action, &QAction::triggered, &action, nullptr);
    // The old handler is already gone here, so an action that turns into a text line can no longer
    // perform anything.
    if (item.kind == MenuItemPresentation::Kind::text) {
        action.setEnabled(false);
        return;
    }
    action.setEnabled(item.isEnabled);
    // The handler keeps its own copies, since the presentation may be gone by the time the item is
    // chosen. Without the disconnect above, each update would add a handler and one click would
    // perform the action several times.
    QObject::connect(&action, &QAction::triggered, &action, [perform, chosen = item.action] { perform(chosen); });
}

// Brings the items of a menu of the same shape up to date without adding
// or removing any.
void updateInPlace(QMenu& menu, const std::vector<MenuItemPresentation>& items, const PerformMenuAction& perform) {
    const QColor symbolColor = menu.palette().color(QPalette::WindowText);
    const QList<QAction*> actions = menu.actions();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Items are matched by position alone, so hasShapeOf() must have returned true for this
        // menu and these items.
        QAction& action = *actions[static_cast<qsizetype>(i)];
        const MenuItemPresentation& item = items[i];
        switch (item.kind) {
            case MenuItemPresentation::Kind::separator: break;
            case MenuItemPresentation::Kind::submenu:
                action.setText(plainTitle(item.title));
                action.menu()->setEnabled(item.isEnabled);
                updateInPlace(*action.menu(), item.items, perform);
                break;
            case MenuItemPresentation::Kind::text:
            case MenuItemPresentation::Kind::action: setUpItem(action, item, perform, symbolColor); break;
        }
    }
}

void rebuild(QMenu& menu, const std::vector<MenuItemPresentation>& items, const PerformMenuAction& perform) {
    // clear() leaves the submenus we made (they are children of the menu, not actions).
    for (QAction* action : menu.actions())
        if (QMenu* submenu = action->menu(); submenu && submenu->parent() == &menu) submenu->deleteLater();
    // Must follow the loop above, which finds the submenus through the actions that this call
    // removes.
    menu.clear();
    const QColor symbolColor = menu.palette().color(QPalette::WindowText);
    for (const MenuItemPresentation& item : items) {
        switch (item.kind) {
            case MenuItemPresentation::Kind::separator: menu.addSeparator(); break;
            case MenuItemPresentation::Kind::submenu: {
                QMenu* submenu = menu.addMenu(plainTitle(item.title));
                submenu->setEnabled(item.isEnabled);
                rebuild(*submenu, item.items, perform);
                break;
            }
            case MenuItemPresentation::Kind::text:
            case MenuItemPresentation::Kind::action:
                setUpItem(*menu.addAction(QString()), item, perform, symbolColor);
                break;
        }
    }
}

}  // namespace

// Returns false only when an open menu kept its old items. An open menu of five items takes five
// new ones of the same kinds in place, but given six it stays as it is until a later call finds it
// closed.
bool fillMenu(QMenu& menu, const std::vector<MenuItemPresentation>& items, const PerformMenuAction& perform) {
    if (hasShapeOf(menu, items)) {
        updateInPlace(menu, items, perform);
        return true;
    }
    if (menu.isVisible()) return false;
    rebuild(menu, items, perform);
    return true;
}

CommandMenus::CommandMenus(QMenuBar* bar, std::function<std::vector<MenuPresentation>()> present,
                           PerformMenuAction perform, QObject* parent)
    : QObject(parent), m_bar(bar), m_present(std::move(present)), m_perform(std::move(perform)) {
    refresh();
}

void CommandMenus::refresh() {
    if (!m_bar) return;
    const std::vector<MenuPresentation> menus = m_present();
    // The menus stay (an open one keeps its place); their items are replaced.
    if (m_menus.size() != menus.size()) {
        m_bar->clear();
        m_menus.clear();
        for (const MenuPresentation& presentation : menus) {
            QMenu* menu = m_bar->addMenu(plainTitle(presentation.title));
            const std::size_t index = m_menus.size();
            // The menu is not visible yet at this signal, so fillMenu() can still rebuild it. The
            // index is checked because the list is read afresh and may have become shorter.
            connect(menu, &QMenu::aboutToShow, this, [this, index] {
                const std::vector<MenuPresentation> now = m_present();
                if (index < now.size() && index < m_menus.size() && m_menus[index])
                    fillMenu(*m_menus[index], now[index].items, m_perform);
            });
            // Queued: a chosen item is triggered after its menu hid.
            connect(menu, &QMenu::aboutToHide, this, [this] {
                if (m_stale) QMetaObject::invokeMethod(this, &CommandMenus::refresh, Qt::QueuedConnection);
            });
            m_menus.emplace_back(menu);
        }
    }
    // Cleared first, then set again if any menu is still open with another shape; the next menu to
    // hide then queues another refresh.
    m_stale = false;
    for (std::size_t i = 0; i < menus.size(); ++i)
        if (m_menus[i] && !fillMenu(*m_menus[i], menus[i].items, m_perform)) m_stale = true;
}

QMenu* CommandMenus::menu(const QString& title) const {
    // Titles are compared as the menus hold them, with each "&" doubled by plainTitle().
    for (const auto& menu : m_menus)
        if (menu && menu->title() == title) return menu;
    return nullptr;
}

}  // namespace dravik
