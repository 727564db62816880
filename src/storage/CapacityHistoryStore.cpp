#include "storage/CapacityHistoryStore.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "cleanup/StoreFiles.h"
#include "core/Saturating.h"
#include "core/json/JsonCoding.h"
#include "platform/Calendar.h"
#include "platform/Paths.h"

namespace dravik {
namespace {

// Readings dated further ahead than this are taken for a clock that was
// wrong when they were made.
constexpr double kLongestLead = 3'600;
// A later reading of the same day replaces the stored one only when it says
// something new: another total, free bytes moved this far, or this much time.
constexpr std::int64_t kAvailableChange = 16'000'000;
constexpr double kReplacementAge = 3'600;

bool replaces(const CapacitySample& newer, const CapacitySample& stored) {
    if (!(newer.capturedAt > stored.capturedAt)) return false;
    const std::int64_t moved = saturatingSubtract(newer.available, stored.available);
    return newer.total != stored.total || moved >= kAvailableChange || moved <= -kAvailableChange ||
           newer.capturedAt - stored.capturedAt >= kReplacementAge;
}

}  // namespace

CapacityHistoryStore::CapacityHistoryStore(std::optional<std::string> baseFolder, double retentionInterval)
    : m_folder(std::move(baseFolder)),
      // NaN fails the comparison too and gets the shortest retention.
      m_retentionInterval(retentionInterval >= kShortestRetention ? retentionInterval : kShortestRetention) {}

const std::string& CapacityHistoryStore::folder() {
    if (!m_folder) m_folder = Paths::applicationSupportDirectory();
    return *m_folder;
}

std::string CapacityHistoryStore::fileURL() {
    std::lock_guard lock(m_mutex);
    return StoreFiles::inFolder(folder(), kFileName);
}

std::vector<CapacitySample> CapacityHistoryStore::prune(std::vector<CapacitySample> samples, Date now) const {
    std::erase_if(samples, [&](const CapacitySample& s) {
        const double age = now - s.capturedAt;
        return !(age >= -kLongestLead && age <= m_retentionInterval);  // a NaN age goes too
    });
    return samples;
}

CapacityHistoryStore::Loaded CapacityHistoryStore::read(Date now) {
    Loaded loaded;
    try {
        auto bytes = StoreFiles::readWhole(StoreFiles::inFolder(folder(), kFileName), StoreFiles::kMaxFileBytes);
        if (bytes) loaded.samples = prune(decodeCapacityHistory(bytes->view()), now);
    } catch (const std::system_error&) {
        loaded.unreadableFileInPlace = true;
    } catch (const json::DecodeError&) {
        loaded.unreadableFileInPlace = true;
    }
    return loaded;
}

bool CapacityHistoryStore::setAside(const Loaded& loaded, Date now) {
    if (!loaded.unreadableFileInPlace) return true;
    try {
        StoreFiles::setAsideUnreadable(folder(), kFileName, now);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void CapacityHistoryStore::write(const Loaded& loaded, const std::vector<CapacitySample>& samples, Date now) {
    const std::string bytes = encodeCapacityHistory(samples);
    try {
        createDirectories(folder(), StoreFiles::kFolderMode);
        if (!setAside(loaded, now)) return;
        AtomicFile::write(StoreFiles::inFolder(folder(), kFileName), bytes, StoreFiles::kFileMode);
    } catch (const std::system_error&) {
        // The old file stays whole; the caller publishes the merged list anyway.
    }
}

std::vector<CapacitySample> CapacityHistoryStore::load(Date now) {
    std::lock_guard lock(m_mutex);
    return read(now).samples;
}

std::vector<CapacitySample> CapacityHistoryStore::record(const std::vector<CapacitySample>& samples, Date now) {
    std::lock_guard lock(m_mutex);
    Calendar::refreshTimeZone();  // once: every day comparison of this call uses one zone
    Loaded loaded = read(now);
    std::vector<CapacitySample>& history = loaded.samples;
    bool changed = false;
    for (const CapacitySample& sample : samples) {
        if (!sample.isUsable()) continue;
        auto sameDay = std::find_if(history.rbegin(), history.rend(), [&](const CapacitySample& stored) {
            return stored.volumeID == sample.volumeID && Calendar::isSameDay(stored.capturedAt, sample.capturedAt);
        });
        if (sameDay == history.rend()) {
            history.push_back(sample);
            changed = true;
        } else if (replaces(sample, *sameDay)) {
            *sameDay = sample;
            changed = true;
        }
    }
    if (!changed) return history;
    std::stable_sort(history.begin(), history.end(),
                     [](const CapacitySample& a, const CapacitySample& b) { return a.capturedAt < b.capturedAt; });
    std::vector<CapacitySample> pruned = prune(std::move(history), now);
    write(loaded, pruned, now);
    return pruned;
}

std::vector<CapacitySample> CapacityHistoryStore::clear(const std::string& volumeID, Date now) {
    std::lock_guard lock(m_mutex);
    Loaded loaded = read(now);
    std::erase_if(loaded.samples, [&](const CapacitySample& s) { return s.volumeID == volumeID; });
    if (!loaded.samples.empty()) {
        write(loaded, loaded.samples, now);
    } else if (setAside(loaded, now)) {
        try {
            removeFile(StoreFiles::inFolder(folder(), kFileName));
        } catch (const std::system_error&) {
            // Left for the next clear; a reader sees it whole.
        }
    }
    return loaded.samples;
}

}  // namespace dravik
