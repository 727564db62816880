#pragma once

#include <QWidget>

#include <vector>

#include "core/ScanSnapshot.h"
#include "design/views/DesignAccessibility.h"
#include "diskmap/OverviewStorageInventory.h"
#include "storage/OverviewRowPresentation.h"

namespace dravik {

// The volume's total as one strip: a segment per area with bytes, then the
// free space, clipped to a capsule. One accessibility element.
class OverviewCapacityBar : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    OverviewCapacityBar(std::vector<OverviewStorageItem> items, StorageSnapshot storage, QWidget* parent = nullptr);
    void setContent(std::vector<OverviewStorageItem> items, StorageSnapshot storage);
    CapacityBarPresentation presentation() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Chart; }
    QString accessibleElementValue() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<OverviewStorageItem> m_items;
    StorageSnapshot m_storage;
};

}  // namespace dravik
