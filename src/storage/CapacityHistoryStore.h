#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Date.h"
#include "storage/CapacitySample.h"

namespace dravik {

// Keeps at most one capacity reading per volume per calendar day in
// "capacity-history-v1.json", for a retention period. The file is the only
// state: every call reads it afresh and returns the whole history of all
// volumes, oldest first, which the caller publishes.
//
// Threads: public methods run one at a time (own mutex), so a record and a
// clear never interleave their read and write. Every write replaces the
// whole file atomically, so another process (the agent server) reads the
// old or the new file, never a mix.
//
// Nothing is reported as an error: a missing, unreadable or undecodable file
// reads as an empty history, and a failed write keeps the old file while the
// caller still gets the merged list. A file that exists but cannot be read
// or decoded is never overwritten or deleted: the first call that would
// write or delete sets it aside as "capacity-history-v1.unreadable-
// <seconds>.json" first, and writes nothing when that fails.
class CapacityHistoryStore {
public:
    static constexpr const char* kFileName = "capacity-history-v1.json";
    static constexpr double kShortestRetention = 86'400;

    // `baseFolder`: the folder of the file; the application-support folder
    // when absent (resolved at first use). `retentionInterval` in seconds,
    // never less than a day.
    CapacityHistoryStore(std::optional<std::string> baseFolder, double retentionInterval);
    CapacityHistoryStore(const CapacityHistoryStore&) = delete;
    CapacityHistoryStore& operator=(const CapacityHistoryStore&) = delete;

    std::string fileURL();
    double retentionInterval() const { return m_retentionInterval; }

    // Reads the history; writes nothing.
    std::vector<CapacitySample> load(Date now);
    // Merges the usable `samples`, in order: a reading of a volume on a day
    // that already has one replaces it only when it is later and the total
    // changed, the free bytes moved by 16,000,000 or more, or an hour has
    // passed; otherwise it is dropped. Writes only when something changed.
    std::vector<CapacitySample> record(const std::vector<CapacitySample>& samples, Date now);
    // Drops one volume's readings; rewrites the file, or removes it when no
    // other volume is left.
    std::vector<CapacitySample> clear(const std::string& volumeID, Date now);

private:
    struct Loaded {
        std::vector<CapacitySample> samples;
        bool unreadableFileInPlace = false;
    };

    const std::string& folder();  // with m_mutex held
    Loaded read(Date now);        // with m_mutex held
    std::vector<CapacitySample> prune(std::vector<CapacitySample> samples, Date now) const;
    // Sets an unreadable file aside; false when it is still in place.
    bool setAside(const Loaded& loaded, Date now);
    void write(const Loaded& loaded, const std::vector<CapacitySample>& samples, Date now);

    std::mutex m_mutex;
    std::optional<std::string> m_folder;
    const double m_retentionInterval;
};

}  // namespace dravik
