/*
 * Keeps the reading history in one file by reading it, changing it in memory and writing it back
 * whole. The public calls only queue jobs on the executor, and the work happens in State, where
 * record starts from load's result. Because the jobs run one after another, no other job of this
 * store can slip between the read and the write.
 */
#include "health/DriveHealthHistoryStore.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "cleanup/StoreFiles.h"
#include "core/json/JsonCoding.h"
#include "platform/Calendar.h"
#include "platform/Paths.h"

namespace dravik {

// Each job captures this shared, const State instead of the store, so it can run after the store
// is gone.
DriveHealthHistoryStore::DriveHealthHistoryStore(std::string folder) {
    auto state = std::make_shared<State>();
    state->folder = folder.empty() ? Paths::applicationSupportDirectory() : std::move(folder);
    state->file = StoreFiles::inFolder(state->folder, DriveHealthHistoryFile::kFileName);
    m_state = std::move(state);
}

void DriveHealthHistoryStore::load(Date now, Done done) {
    m_executor->post([state = m_state, now, done = std::move(done)] { done(state->load(now, nullptr)); });
}

void DriveHealthHistoryStore::record(History readings, Date now, Done done) {
    m_executor->post([state = m_state, readings = std::move(readings), now, done = std::move(done)]() mutable {
        done(state->record(std::move(readings), now));
    });
}

DriveHealthHistoryStore::History DriveHealthHistoryStore::State::load(Date now, bool* unreadable) const {
    History history;
    try {
        history = DriveHealthHistoryFile::readOrThrow(folder).value_or(History{});
    } catch (const std::exception&) {
        // A file that cannot be read or decoded is no history; record() sets it aside.
        if (unreadable) *unreadable = true;
        return {};
    }
    // Exactly 730 days old already drops out. A reading dated after `now` has a negative age and
    // stays.
    std::erase_if(history, [now](const DriveHealthReading& r) {
        return now.timeIntervalSince(r.capturedAt) >= kRetentionSeconds;
    });
    return history;
}

DriveHealthHistoryStore::History DriveHealthHistoryStore::State::record(History readings, Date now) const {
    bool unreadable = false;
    History history = load(now, &unreadable);
    // Returns before the write, so expired readings leave the result here but stay in the file
    // until a record with readings.
    if (readings.empty()) return history;

    Calendar::refreshTimeZone();  // every day compared in this call in one zone
    for (DriveHealthReading& reading : readings) {
        // Erasing before appending keeps one reading per drive and day, also within the batch: of
        // two for the same drive and day, the later in the list wins.
        std::erase_if(history, [&reading](const DriveHealthReading& old) {
            return old.driveID == reading.driveID && Calendar::isSameDay(old.capturedAt, reading.capturedAt);
        });
        history.push_back(std::move(reading));
    }
    // New readings were appended at the end, whatever their date, so the oldest-first order has to
    // be restored.
    std::stable_sort(history.begin(), history.end(),
                     [](const DriveHealthReading& a, const DriveHealthReading& b) { return a.capturedAt < b.capturedAt; });

    // Failures below are silent: the merged history still reaches the caller.
    try {
        // Up to two years of readings are not overwritten without a copy.
        if (unreadable) StoreFiles::setAsideUnreadable(folder, DriveHealthHistoryFile::kFileName, now);
        // Shares the try block with the renaming above: if that throws, this write is skipped and
        // the unreadable file stays in place.
        StoreFiles::writeWhole(folder, file, json::encodeTessik(history));
    } catch (const std::exception&) {
    }
    return history;
}

}  // namespace dravik
