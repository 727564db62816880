#pragma once

// A borderless button drawn as one system symbol that opens its menu on
// press, without a menu indicator: the disk menu and the volume menus.
// The menu is filled from PartitionCommands; choosing an entry hands its
// command on.
//
// Threads: main thread only.

#include <QToolButton>

#include <functional>
#include <vector>

#include "screens/partitioning/PartitionCommand.h"

class QMenu;

namespace dravik::views {

class SymbolMenuButton : public QToolButton {
    Q_OBJECT
public:
    SymbolMenuButton(const QString& symbol, double symbolSize, std::function<void(const PartitionCommand&)> chosen,
                     QWidget* parent = nullptr);

    // Refills the menu when the entries changed.
    void setEntries(const std::vector<PartitionCommand>& entries);
    const std::vector<PartitionCommand>& entries() const { return m_entries; }
    QMenu* entryMenu() const { return m_menu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_symbol;
    double m_symbolSize;
    std::function<void(const PartitionCommand&)> m_chosen;
    std::vector<PartitionCommand> m_entries;
    QMenu* m_menu;
    bool m_hovered = false;
};

}  // namespace dravik::views
