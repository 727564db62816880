#pragma once

#include <cstddef>

namespace dravik {

// The priority class of a scan's threads.
enum class DiskScanQualityOfService { userInitiated, utility };

// Workers and priority of a whole-disk scan.
struct DiskScanPace {
    int workers = 4;
    DiskScanQualityOfService qos = DiskScanQualityOfService::utility;

    bool operator==(const DiskScanPace&) const = default;

    // 8 workers, user-initiated: a person is waiting for the map.
    static DiskScanPace foreground();
    // Utility priority, with workers from the processors this process may
    // use (computed once).
    static DiskScanPace background();
    // Background workers for `processors` usable processors: 4 below 8,
    // else half of them, at most 6.
    static int backgroundWorkers(std::size_t processors);

    // The pace bound on this thread (background when none is bound). The
    // scan driver binds the pace of the scan it runs with a
    // DiskScanPaceBinding.
    static DiskScanPace current();
};

// Binds a pace as DiskScanPace::current() on this thread for its lifetime.
class DiskScanPaceBinding {
public:
    explicit DiskScanPaceBinding(DiskScanPace pace);
    ~DiskScanPaceBinding();
    DiskScanPaceBinding(const DiskScanPaceBinding&) = delete;
    DiskScanPaceBinding& operator=(const DiskScanPaceBinding&) = delete;

private:
    bool m_hadPrevious;
    DiskScanPace m_previous;
};

}  // namespace dravik
