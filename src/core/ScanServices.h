#pragma once

#include "platform/AppRegistry.h"
#include "platform/Clock.h"
#include "platform/WorkerPool.h"

namespace dravik {

// What a scan reads time and installed applications from and runs its work
// on. Non-owning: each must outlive the scanner and every job it starts.
struct ScanServices {
    const Clock* clock = &Clock::system();
    const AppRegistry* apps = &AppRegistry::system();
    WorkerPool* pool = &WorkerPool::shared();
};

}  // namespace dravik
