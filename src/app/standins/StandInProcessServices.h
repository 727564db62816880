#pragma once

#include <memory>

#include "app/AppPorts.h"

namespace dravik {

// Stands in for the drive-health monitor's loop until it is built: reads no disk.
class StandInDriveHealthMonitor final : public DriveHealthMonitoring {
public:
    void start() override { m_started = true; }
    bool isStarted() const { return m_started; }

private:
    bool m_started = false;
};

}  // namespace dravik
