#pragma once

// The card of the chosen disk: the summary with the capacity bar, the list
// of its segments (rows kept by segment id, repainted only when their
// presentation changed) and the selected segment's detail, beside the list
// where the card is at least 760 points wide and under it otherwise.
// Clicking a row hands its segment id to `select`; the detail's buttons
// hand their commands to `act`.
//
// Threads: main thread only.

#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "screens/partitioning/DiskPanelPresentation.h"

class QBoxLayout;
class QVBoxLayout;

namespace dravik {
class DesignLabel;
class SymbolGlyph;
}

namespace dravik::views {

class PartitionCapacityBar;
class PartitionRow;
class SegmentDetail;

class DiskPanel : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const std::string& segmentID)> select;
        std::function<void(const PartitionCommand&)> act;
    };

    explicit DiskPanel(Actions actions, QWidget* parent = nullptr);

    void setPresentation(DiskPanelPresentation presentation);
    const DiskPanelPresentation& presentation() const { return m_presentation; }

    bool isWide() const { return m_wide; }
    PartitionCapacityBar* capacityBar() const { return m_bar; }
    // The row of segment `id`; null when the disk has none.
    PartitionRow* row(const std::string& id) const;
    std::vector<PartitionRow*> rows() const { return m_order; }
    SegmentDetail* detail() const { return m_detail; }
    DesignLabel* noSelectionLabel() const { return m_noSelection; }
    // How many row widgets were made since the panel was (rows are kept by id).
    int rowsMade() const { return m_rowsMade; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void renderRows(const DiskPanelPresentation& p);
    void arrange();

    Actions m_actions;
    DiskPanelPresentation m_presentation;
    bool m_hasPresentation = false;
    bool m_wide = false;

    SymbolGlyph* m_drive = nullptr;
    DesignLabel* m_name = nullptr;
    DesignLabel* m_sizeLine = nullptr;
    PartitionCapacityBar* m_bar = nullptr;
    DesignLabel* m_used = nullptr;
    DesignLabel* m_count = nullptr;
    QBoxLayout* m_body = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QWidget* m_bodyRule = nullptr;
    QWidget* m_detailBox = nullptr;
    SegmentDetail* m_detail = nullptr;
    DesignLabel* m_noSelection = nullptr;
    std::map<std::string, PartitionRow*> m_rows;
    std::vector<PartitionRow*> m_order;
    int m_rowsMade = 0;
};

}  // namespace dravik::views
