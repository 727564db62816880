#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

#include "storage/DiskRunway.h"
#include "storage/OverviewPagePresentation.h"

namespace dravik {

class DesignLabel;
class DiskRunwayStatus;
class OverviewCapacityBar;
class SymbolTile;

// The top line of the storage card: the volume's symbol on its tile, its
// name with total and free bytes, the capacity bar, and the used bytes over
// the Disk Runway status, whose month goal hands over to Make Room.
class StorageSummaryBar : public QWidget {
    Q_OBJECT
public:
    using MakeRoom = std::function<void(std::int64_t goalBytes)>;
    StorageSummaryBar(const OverviewSummary& summary, const DiskRunway& runway, MakeRoom makeRoom,
                      QWidget* parent = nullptr);
    void setSummary(const OverviewSummary& summary, const DiskRunway& runway);

    OverviewCapacityBar* capacityBar() const { return m_bar; }
    DiskRunwayStatus* runwayStatus() const { return m_runway; }
    DesignLabel* nameLabel() const { return m_name; }
    DesignLabel* figuresLabel() const { return m_figures; }
    DesignLabel* usedLabel() const { return m_used; }

private:
    SymbolTile* m_symbol = nullptr;
    DesignLabel* m_name = nullptr;
    DesignLabel* m_figures = nullptr;
    OverviewCapacityBar* m_bar = nullptr;
    DesignLabel* m_used = nullptr;
    DiskRunwayStatus* m_runway = nullptr;
};

}  // namespace dravik
