#pragma once

#include "model/NeighbourPorts.h"

namespace dravik {

// Stands in for the drive-health monitor until the drive-health subsystem
// takes its place: keeps the alerts switch it is given and reads no disk.
class StandInDriveHealth final : public DriveHealthAlerts {
public:
    void setAlertsEnabled(std::function<bool()> alertsEnabled) override { m_alertsEnabled = std::move(alertsEnabled); }
    bool alertsEnabled() const { return m_alertsEnabled && m_alertsEnabled(); }

private:
    std::function<bool()> m_alertsEnabled;
};

}  // namespace dravik
