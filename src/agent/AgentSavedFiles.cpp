/*
 * Reads saved scans and Story checkpoints from the support folder and turns paths, dates and
 * safety levels into the text used for agents. The file readers take the folder as an argument and
 * keep nothing between calls, so each call sees what is on disk at that moment.
 */
#include "agent/AgentSavedFiles.h"

#include "cleanup/HistoryStore.h"
#include "cleanup/SnapshotStore.h"
#include "cleanup/StoreFiles.h"
#include "core/PathRules.h"
#include "platform/Calendar.h"
#include "platform/Paths.h"
#include "storage/StorageStoryStore.h"
#include "storage/StoryStreams.h"

namespace dravik::AgentSavedFiles {

// Gives the whole list or none: an exception midway through decoding discards the checkpoints
// already read.
std::vector<StorageStoryCheckpoint> storyCheckpoints(const std::string& baseURL) {
    try {
        const auto bytes = StoreFiles::readWhole(StoreFiles::inFolder(baseURL, StorageStoryStore::kFileName),
                                                 StorageStoryStore::kMaxFileBytes);
        if (!bytes) return {};
        // A checkpoint takes over 400 bytes in memory, thousands of them.
        json::StreamReader in(json::withoutByteOrderMark(bytes->view()));
        std::vector<StorageStoryCheckpoint> checkpoints;
        json::readLongList<256>(in, checkpoints);
        in.finish();
        return checkpoints;
    } catch (const std::exception&) {
        return {};  // unreadable or undecodable: no checkpoints
    }
}

std::optional<ScanSnapshot> savedScan(const std::string& baseURL, const std::string& volumeID) {
    SnapshotStore store(baseURL);
    return store.load(volumeID, false);
}

std::vector<CapacitySample> volumeSeries(const std::string& volumeID, const std::vector<CapacitySample>& samples,
                                         const std::vector<StorageStoryCheckpoint>& checkpoints) {
    std::vector<CapacitySample> series;
    for (const auto& sample : samples)
        if (sample.volumeID == volumeID) series.push_back(sample);
    // Checkpoints are appended after the samples, not merged by date. Samples from days 1 and 3
    // with a checkpoint from day 2 come out as 1, 3, 2, so a caller that needs time order must
    // sort.
    for (const auto& checkpoint : checkpoints)
        if (checkpoint.volumeID == volumeID)
            series.push_back(CapacitySample{checkpoint.capturedAt, checkpoint.volumeID, checkpoint.storage.total,
                                            checkpoint.storage.available});
    return series;
}

// The tilde has to be expanded first, or "~/logs" would count as relative and be joined to the
// working directory. With /work as that directory, "logs" becomes "/work/logs".
std::string normalisedPath(std::string_view path) {
    std::string expanded = Paths::expandingTilde(path);
    if (!PathRules::isAbsolute(expanded)) expanded = PathRules::appending(Paths::workingDirectory(), expanded);
    return PathRules::standardize(expanded);
}

std::string_view safetyName(SafetyLevel safety) {
    switch (safety) {
        case SafetyLevel::safe: return "safe";
        case SafetyLevel::review: return "review";
        case SafetyLevel::protected_: return "protected";
    }
    // Reached only by a value outside the enum, which then gets the most restrictive name.
    return "protected";
}

std::string dateTime(Date date) { return date.iso8601(); }

// If the calendar yields no date, the first ten characters of the ISO text are used:
// "2024-05-06T07:08:09Z" gives "2024-05-06".
std::string fullDate(Date date) { return Calendar::isoFullDate(date).value_or(date.iso8601().substr(0, 10)); }

}  // namespace dravik::AgentSavedFiles
