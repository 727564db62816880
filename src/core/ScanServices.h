#pragma once

#include "platform/AppRegistry.h"
#include "platform/Clock.h"
#include "platform/WorkerPool.h"

namespace dravik {

class DeveloperToolScanning;

// What a scan reads time and installed applications from, runs its work
// on, and asks about developer projects. Non-owning: each must outlive the
// scanner and every job it starts.
struct ScanServices {
    const Clock* clock = &Clock::system();
    const AppRegistry* apps = &AppRegistry::system();
    WorkerPool* pool = &WorkerPool::shared();
    // Required: the developer tools live above the scan, so no default can
    // name them. A scan that means to know none passes
    // DeveloperToolScanning::none().
    const DeveloperToolScanning* developerTools = nullptr;
};

// Throws std::invalid_argument when `services` names no developer tools.
void requireDeveloperTools(const ScanServices& services);

}  // namespace dravik
