#pragma once

// What the Drive Health page reads and changes: the disks as partitioning
// last read them, the monitor's stored readings of one disk, the alerts
// preference and the way to the login setting. The application's port is
// DriveHealthModelAdapter; tests may use a recording fake.
//
// Threads: main thread only.

#include <functional>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "health/DriveHealthReading.h"
#include "partitioning/DiskLayout.h"

namespace dravik {

class DriveHealthPort {
public:
    virtual ~DriveHealthPort() = default;

    // Every whole disk, disk images included, in the engine's order.
    virtual const std::vector<DiskLayout>& disks() const = 0;
    // False until the first read of the disks has answered.
    virtual bool hasLoaded() const = 0;
    // Reads the disks again; a newer read overtakes an older one.
    virtual void refresh() = 0;
    // The stored readings of `disk`, oldest first.
    virtual std::vector<DriveHealthReading> readings(const DiskLayout& disk) const = 0;
    // The "driveHealthAlerts" preference; setting it saves it.
    virtual bool alerts() const = 0;
    virtual void setAlerts(bool on) = 0;
    // The Settings page at its General pane, where open at login is.
    virtual void openLoginSettings() = 0;
    // Runs `changed` after each change of anything above.
    [[nodiscard]] virtual std::vector<Observation> observe(std::function<void()> changed) = 0;
};

}  // namespace dravik
