#include "diskmap/DiskScanPace.h"

#include <algorithm>
#include <optional>

#include "platform/SystemInfo.h"

namespace dravik {
namespace {
thread_local std::optional<DiskScanPace> t_boundPace;
}

DiskScanPace DiskScanPace::foreground() { return DiskScanPace{8, DiskScanQualityOfService::userInitiated}; }

int DiskScanPace::backgroundWorkers(std::size_t processors) {
    if (processors < 8) return 4;
    return static_cast<int>(std::min<std::size_t>(processors / 2, 6));
}

DiskScanPace DiskScanPace::background() {
    static const DiskScanPace pace{backgroundWorkers(availableProcessorCount()), DiskScanQualityOfService::utility};
    return pace;
}

DiskScanPace DiskScanPace::current() { return t_boundPace ? *t_boundPace : background(); }

DiskScanPaceBinding::DiskScanPaceBinding(DiskScanPace pace)
    : m_hadPrevious(t_boundPace.has_value()), m_previous(t_boundPace.value_or(DiskScanPace{})) {
    t_boundPace = pace;
}

DiskScanPaceBinding::~DiskScanPaceBinding() {
    if (m_hadPrevious)
        t_boundPace = m_previous;
    else
        t_boundPace.reset();
}

}  // namespace dravik
