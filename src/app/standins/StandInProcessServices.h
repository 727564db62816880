#pragma once

#include <memory>

#include "app/AppPorts.h"
#include "maintain/MaintainClickTarget.h"

namespace dravik {

// Stands in for the drive-health monitor's loop until it is built: reads no disk.
class StandInDriveHealthMonitor final : public DriveHealthMonitoring {
public:
    void start() override { m_started = true; }
    bool isStarted() const { return m_started; }

private:
    bool m_started = false;
};

// Stands in for the floor review until Maintain Mode's model opens it: a
// click only brings the window forward.
class StandInFloorReview final : public MaintainClickTarget {
public:
    void reviewFloorCleanup() override {}
};

}  // namespace dravik
