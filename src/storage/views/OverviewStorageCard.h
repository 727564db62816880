#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "storage/DiskRunway.h"
#include "storage/OverviewPagePresentation.h"
#include "storage/views/OverviewDetailPanel.h"

class QScrollArea;

namespace dravik {

class OverviewStorageCategoryRow;
class StorageSummaryBar;

// The storage card: the summary line, a divider, then the area list and
// the selected area's detail side by side, on a rounded, softly tinted
// surface with an outline and a shadow.
class OverviewStorageCard : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(std::int64_t goalBytes)> makeRoom;
        std::function<void(OverviewStorageKind)> select;
        OverviewDetailPanel::Actions detail;
    };
    OverviewStorageCard(Actions actions, QWidget* parent = nullptr);

    // Lays out `page`: its summary, list and detail, the panels at their sizes.
    void setPresentation(const OverviewPagePresentation& page, const DiskRunway& runway);

    StorageSummaryBar* summary() const { return m_summary; }
    OverviewDetailPanel* detail() const { return m_detail; }
    const std::vector<OverviewStorageCategoryRow*>& rows() const { return m_rows; }
    QWidget* panels() const { return m_panels; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildList(const OverviewAreaList& list);

    Actions m_actions;
    StorageSummaryBar* m_summary = nullptr;
    QWidget* m_panels = nullptr;
    QWidget* m_listPanel = nullptr;
    QScrollArea* m_listScroll = nullptr;
    OverviewDetailPanel* m_detail = nullptr;
    std::vector<OverviewStorageCategoryRow*> m_rows;
};

}  // namespace dravik
