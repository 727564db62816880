#pragma once

// The drive-health history: at most one reading per drive and local
// calendar day, for two years, in "drive-health-history-v1.json" of a
// folder (the application-support folder), oldest first.
//
// Threads: load and record run one at a time, in the order they were
// called, on the store's own SerialExecutor; each hands its result to
// `done` on that executor's thread. Callable from any thread. The store
// keeps no readings between calls: the file is its only state. A job still
// queued when the store goes keeps what it needs alive and still runs.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "health/DriveHealthReading.h"
#include "platform/Date.h"
#include "platform/SerialExecutor.h"

namespace dravik {

class DriveHealthHistoryStore {
public:
    using History = std::vector<DriveHealthReading>;
    using Done = std::function<void(History)>;

    // Readings this old (730 days) or older drop out.
    static constexpr double kRetentionSeconds = 63'072'000;

    // In `folder`; in the application-support folder when none is given.
    explicit DriveHealthHistoryStore(std::string folder = {});

    const std::string& fileURL() const { return m_state->file; }

    // The stored readings younger than the retention (future ones stay). A
    // missing or unreadable file is an empty history. Never writes.
    void load(Date now, Done done);
    // Merges `readings` into the stored history (each replaces its drive's
    // reading of the same local day), writes the file whole and hands back
    // the merged history. An empty list writes nothing. An unreadable file
    // is first renamed aside, and nothing is written when that fails. A
    // failed write is silent: the merged history is still handed back.
    void record(History readings, Date now, Done done);

private:
    struct State {
        std::string folder;
        std::string file;
        History load(Date now, bool* unreadable) const;
        History record(History readings, Date now) const;
    };
    std::shared_ptr<const State> m_state;
    std::shared_ptr<SerialExecutor> m_executor = std::make_shared<SerialExecutor>();
};

}  // namespace dravik
