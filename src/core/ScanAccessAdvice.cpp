/*
 * Weighs how much of the start volume can be read against three moments: process start, scan start
 * and the last change of the privacy database. Process start is the pivot, since the other two
 * count only by falling after it. The database files are looked at only when access is limited.
 */
#include "core/ScanAccessAdvice.h"

#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"

namespace dravik {

ScanAccessAdvice ScanAccessAdvice::current(const ScanSnapshot& snapshot, const Sources& sources) {
    // The start volume decides, whatever volume the scan was of.
    const DiskMapAccessLevel level = sources.accessLevel ? sources.accessLevel("/") : DiskMapAccessLevel::unknown;
    // This source must hold a function, as calling an empty std::function throws; an empty
    // accessLevel merely counts as unknown.
    const Date launched = sources.launchedAt();
    switch (level) {
        case DiskMapAccessLevel::unknown: return grantAccess;
        case DiskMapAccessLevel::limited: {
            const auto changed = sources.accessSettingsChangedAt();
            return changed && *changed > launched ? reopen : grantAccess;
        }
        case DiskMapAccessLevel::full: return snapshot.startedAt > launched ? staysPrivate : scanAgain;
    }
    return grantAccess;
}

Date ScanAccessAdvice::launchedAt() {
    static const Date launched = [] {
        if (auto seconds = processStartTimeSince1970()) return Date::since1970(*seconds);
        return Date::now();
    }();
    return launched;
}

std::vector<std::string> ScanAccessAdvice::privacyDatabaseFiles() {
    return {"/Library/Application Support/com.apple.TCC/TCC.db",
            "/Library/Application Support/com.apple.TCC/TCC.db-wal"};
}

std::optional<Date> ScanAccessAdvice::accessSettingsChangedAt(const std::vector<std::string>& files) {
    std::optional<Date> latest;
    for (const auto& file : files) {
        auto status = statNoFollow(file);
        // Unreadable files are skipped. Database at 10:00 and its -wal at 10:05 gives 10:05:
        // SQLite can write to the log first.
        if (status && (!latest || status->modified > *latest)) latest = status->modified;
    }
    return latest;
}

}  // namespace dravik
