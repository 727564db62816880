#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/DiskMapAccessLevel.h"
#include "core/ScanSnapshot.h"
#include "platform/Date.h"

namespace dravik {

// What to tell the person about locations a scan could not read: it rests
// on how much of the disk can be read now, whether the privacy settings
// changed since this process started (a new grant only reaches a new
// process), and whether the scan shown was made before this start.
// Used as `ScanAccessAdvice::reopen` and so on.
struct ScanAccessAdvice {
    enum Case { grantAccess, reopen, scanAgain, staysPrivate };

    // The facts the advice reads, as functions so that tests (and a system
    // without a privacy database) can give their own.
    struct Sources {
        // The access level of a folder: the storage map's probe. Required:
        // the probe lives above this layer and is handed down.
        std::function<DiskMapAccessLevel(const std::string& folder)> accessLevel;
        std::function<Date()> launchedAt = [] { return ScanAccessAdvice::launchedAt(); };
        std::function<std::optional<Date>()> accessSettingsChangedAt = [] {
            return ScanAccessAdvice::accessSettingsChangedAt();
        };
    };

    Case value = grantAccess;

    ScanAccessAdvice(Case c = grantAccess) : value(c) {}  // NOLINT: a case converts to its advice
    bool operator==(const ScanAccessAdvice&) const = default;
    bool operator==(Case c) const { return value == c; }

    // Reads the disk: call it off the main thread (the pages' advice comes
    // back through their AccessAdviceRefresher).
    static ScanAccessAdvice current(const ScanSnapshot& snapshot, const Sources& sources);

    // When this process started; the moment of first use when the system
    // cannot tell. Worked out once.
    static Date launchedAt();
    // The later modification date of the privacy database's files; absent
    // when none can be read (always, on a system without one).
    static std::optional<Date> accessSettingsChangedAt(const std::vector<std::string>& files = privacyDatabaseFiles());
    static std::vector<std::string> privacyDatabaseFiles();
};

}  // namespace dravik

template <>
struct std::hash<dravik::ScanAccessAdvice> {
    std::size_t operator()(const dravik::ScanAccessAdvice& a) const noexcept { return std::hash<int>()(a.value); }
};
