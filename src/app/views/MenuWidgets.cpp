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
        QPixmap pixmap(QSize(kSide, kSide) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        SymbolIcon::paint(painter, QRectF(0, 0, kSide, kSide), symbol, 13, color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

void fillMenu(QMenu& menu, const std::vector<MenuItemPresentation>& items, const PerformMenuAction& perform) {
    // clear() leaves the submenus we made (they are children of the menu, not actions).
    for (QAction* action : menu.actions())
        if (QMenu* submenu = action->menu(); submenu && submenu->parent() == &menu) submenu->deleteLater();
    menu.clear();
    const QColor symbolColor = menu.palette().color(QPalette::WindowText);
    for (const MenuItemPresentation& item : items) {
        switch (item.kind) {
            case MenuItemPresentation::Kind::separator: menu.addSeparator(); break;
            case MenuItemPresentation::Kind::text: {
                QAction* action = menu.addAction(plainTitle(item.title));
                action->setEnabled(false);
                break;
            }
            case MenuItemPresentation::Kind::submenu: {
                QMenu* submenu = menu.addMenu(plainTitle(item.title));
                submenu->setEnabled(item.isEnabled);
                fillMenu(*submenu, item.items, perform);
                break;
            }
            case MenuItemPresentation::Kind::action: {
                QAction* action = menu.addAction(plainTitle(item.title));
                if (item.shortcut) action->setShortcut(QKeySequence(QString::fromStdString(*item.shortcut)));
                if (item.symbol) action->setIcon(symbolIcon(*item.symbol, symbolColor));
                action->setEnabled(item.isEnabled);
                QObject::connect(action, &QAction::triggered, &menu,
                                 [perform, chosen = item.action] { perform(chosen); });
                break;
            }
        }
    }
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
            connect(menu, &QMenu::aboutToShow, this, [this, index] {
                const std::vector<MenuPresentation> now = m_present();
                if (index < now.size() && index < m_menus.size() && m_menus[index])
                    fillMenu(*m_menus[index], now[index].items, m_perform);
            });
            m_menus.emplace_back(menu);
        }
    }
    for (std::size_t i = 0; i < menus.size(); ++i)
        if (m_menus[i]) fillMenu(*m_menus[i], menus[i].items, m_perform);
}

QMenu* CommandMenus::menu(const QString& title) const {
    for (const auto& menu : m_menus)
        if (menu && menu->title() == title) return menu;
    return nullptr;
}

}  // namespace dravik
