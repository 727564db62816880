#include "core/ScanAccessAdvice.h"

#include <memory>

#include "platform/BackgroundTask.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"

namespace dravik {

ScanAccessAdvice ScanAccessAdvice::current(const ScanSnapshot& snapshot, const Sources& sources) {
    // The start volume decides, whatever volume the scan was of.
    const DiskMapAccessLevel level = sources.accessLevel ? sources.accessLevel("/") : DiskMapAccessLevel::unknown;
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

std::future<ScanAccessAdvice> ScanAccessAdvice::resolve(ScanSnapshot snapshot, Sources sources) {
    auto promise = std::make_shared<std::promise<ScanAccessAdvice>>();
    auto answer = promise->get_future();
    // A task thread of its own: a caller that lets go of the future never
    // waits for the disk.
    static TaskGroup tasks;
    tasks.launch([promise, snapshot = std::move(snapshot), sources = std::move(sources)](std::stop_token) {
        try {
            promise->set_value(current(snapshot, sources));
        } catch (...) {
            promise->set_exception(std::current_exception());  // handed to whoever holds the future
        }
    });
    return answer;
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
        if (status && (!latest || status->modified > *latest)) latest = status->modified;
    }
    return latest;
}

}  // namespace dravik
