#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "containers/ContainerStoragePagePresentation.h"
#include "design/views/DesignAccessibility.h"

class QGridLayout;

namespace dravik {

// One tile of the grid, painted: the engine's or manager's symbol and name,
// the size, and a dot with the status; on a glass panel, bordered in the
// accent colour while it is the shown tile. The whole shape is the button.
class ContainerGroupTile : public QAbstractButton, public AccessibleElement {
    Q_OBJECT
public:
    explicit ContainerGroupTile(QWidget* parent = nullptr);
    void setPresentation(const ContainerGroupTilePresentation& presentation);
    const ContainerGroupTilePresentation& presentation() const { return m_presentation; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    static int tileHeight();
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Button; }
    void adjustAccessibleState(QAccessible::State& state) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    ContainerGroupTilePresentation m_presentation;
};

// The tile that adds folders to measure: a "plus" and "Add folder" inside a
// dashed outline, as tall as the other tiles.
class ContainerAddTile : public QAbstractButton, public AccessibleElement {
    Q_OBJECT
public:
    explicit ContainerAddTile(QWidget* parent = nullptr);
    void setPresentation(const ContainerAddTilePresentation& presentation);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Button; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    ContainerAddTilePresentation m_presentation;
};

// The grid of tiles and the add tile, in even rows. Tiles are kept by id.
class ContainerGroupGrid : public QWidget {
    Q_OBJECT
public:
    explicit ContainerGroupGrid(QWidget* parent = nullptr);
    void setPresentation(const std::vector<ContainerGroupTilePresentation>& tiles,
                         const ContainerAddTilePresentation& addTile, const ContainerGridShape& shape);

    ContainerGroupTile* tile(const std::string& id) const;
    ContainerAddTile* addTile() const { return m_add; }
    const ContainerGridShape& shape() const { return m_shape; }

signals:
    void chosen(const QString& id);
    void addPressed();

private:
    QGridLayout* m_grid;
    std::map<std::string, ContainerGroupTile*> m_tiles;
    std::vector<std::string> m_order;
    ContainerGridShape m_shape;
    bool m_laidOut = false;
    ContainerAddTile* m_add;
};

}  // namespace dravik
