#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "diskmap/OverviewStorageInventory.h"
#include "storage/OverviewOwnerCardPresentation.h"

class QAbstractButton;

namespace dravik {

// An owner of the selected area as a card: a header with its symbol, name
// and size that opens its one location (direct), lists its locations in
// place (expandable) or does nothing (plain), and, when expanded, one row
// per location. Expansion is the page's: the card draws `isExpanded` and
// asks for a change through `toggleExpansion`.
class OverviewStorageOwnerRow : public QWidget {
    Q_OBJECT
public:
    using OpenDetail = std::function<void(const OverviewStorageOwnerDetail&)>;

    OverviewStorageOwnerRow(OverviewStorageOwner owner, OverviewStorageKind kind, bool isExpanded,
                            std::function<void()> toggleExpansion, OpenDetail openDetail, QWidget* parent = nullptr);

    void setExpanded(bool isExpanded);
    const OverviewOwnerCardPresentation& presentation() const { return m_presentation; }
    QAbstractButton* header() const { return m_header; }
    // The rows of the listed locations, in order.
    const std::vector<QAbstractButton*>& locationRows() const { return m_locationRows; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    OverviewStorageOwner m_owner;
    OverviewStorageKind m_kind;
    bool m_isExpanded;
    std::function<void()> m_toggleExpansion;
    OpenDetail m_openDetail;
    OverviewOwnerCardPresentation m_presentation;
    QAbstractButton* m_header = nullptr;
    QWidget* m_list = nullptr;
    std::vector<QAbstractButton*> m_locationRows;
};

}  // namespace dravik
