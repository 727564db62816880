#pragma once

// Measures how fast one volume writes and reads: one test file, written and
// read around the page cache in four timed phases (sequential write,
// sequential read, random read, random write), then removed.
//
// Threads: every call blocks its thread until it is done; run() is meant for
// one background thread. The cancellation flag is the only object it shares
// with other threads; it is read before every transfer. `report` is called
// on the runner's thread, at most once per 0.1 s within a phase plus the
// start and end reports of each phase, and must not block. Two runs on one
// path must not overlap.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cleanup/StorageVolume.h"
#include "diskmap/DiskScanCancellation.h"
#include "health/SpeedTestConfiguration.h"
#include "health/SpeedTestError.h"
#include "health/SpeedTestProgress.h"
#include "health/SpeedTestResult.h"

namespace dravik {

class Stopwatch;
class UncachedFileSystem;
class VolumeInfoProvider;

class SpeedTestRunner {
public:
    // The outcome of removing a possible leftover test file.
    enum class Leftover { absent, removed, foreign, failed };
    using Report = std::function<void(const SpeedTestProgress&)>;

    // What a run touches; the system's by default.
    struct Services {
        UncachedFileSystem* files = nullptr;
        Stopwatch* stopwatch = nullptr;
    };

    static constexpr const char* fileName = "Dravik Speed Test";

    // The test file of `volume`. On the startup volume, "Dravik Speed Test" in
    // the temporary folder when that folder is on the home folder's file
    // system, else in the cache folder (made if missing): a temporary folder
    // on tmpfs would measure memory. Elsewhere ".Dravik Speed Test" at the
    // mount path.
    static std::string fileURL(const StorageVolume& volume);

    // Runs the four phases on a new file at `path`. A result when all four
    // finished, none when `cancellation` was set; throws SpeedTestError, and
    // std::invalid_argument for a configuration that breaks its invariants.
    // The file it made is gone when it returns, unless something else took
    // its place meanwhile.
    static std::optional<SpeedTestResult> run(const std::string& path, const SpeedTestConfiguration& configuration,
                                              const DiskScanCancellation& cancellation, const Report& report);
    static std::optional<SpeedTestResult> run(const std::string& path, const SpeedTestConfiguration& configuration,
                                              const DiskScanCancellation& cancellation, const Report& report,
                                              Services services);

    // The UUID of the volume that holds `folder`; none when it has none or
    // cannot be read.
    static std::optional<std::string> volumeUUID(const std::string& folder);
    static std::optional<std::string> volumeUUID(const std::string& folder, const VolumeInfoProvider& volumes);

    // Deletes `path` only when it is a regular file of the current user with
    // one link; anything else there is `foreign` and untouched.
    static Leftover removeLeftover(const std::string& path);
    static Leftover removeLeftover(const std::string& path, UncachedFileSystem& files);
};

}  // namespace dravik
