#pragma once

#include <mutex>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cleanup/CleanupJournal.h"
#include "cleanup/PendingTrashCheck.h"
#include "core/CleanupRecord.h"
#include "platform/Clock.h"

namespace dravik {

// Keeps the receipts ("cleanup-history.json"), the journal of a running
// cleanup or restore ("cleanup-in-progress.json") and the pending check of an
// Empty Trash ("empty-trash-in-progress.json") in one folder. Public methods
// run one at a time (own mutex), so two writes of a file never interleave;
// every write replaces the whole file atomically, so a reader in another
// process sees the old or the new file. The application model owns the one
// instance and is its only writer.
//
// A receipts file that cannot be read is set aside unchanged as
// "cleanup-history.unreadable-<seconds>.json" (a number added when that name
// is taken) and never overwritten: when it cannot be set aside, `save`
// tries again and throws rather than replace it.
class HistoryStore {
public:
    // `baseURL`: the folder; the application-support folder when absent
    // (resolved at first use). `clock` gives the set-aside time; non-owning.
    explicit HistoryStore(std::optional<std::string> baseURL = std::nullopt, const Clock& clock = Clock::system());
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    std::string fileURL();
    std::string journalURL();
    std::string pendingTrashCheckURL();
    std::optional<std::string> preservedUnreadableFileURL();

    // The receipts; an empty list when there are none or they cannot be read.
    std::vector<CleanupRecord> load();
    // The receipts without side effects: empty without a file, nothing when
    // the file cannot be read or decoded (it stays where it is).
    std::optional<std::vector<CleanupRecord>> peek();
    // peek() one receipt at a time, in file order, for readers that keep
    // little of them. False when the file cannot be read or decoded: what
    // `visit` was handed until then must be dropped.
    bool peekEach(const std::function<void(CleanupRecord&)>& visit);
    // Throws std::system_error or json::DecodeError; the old file stays then.
    void save(const std::vector<CleanupRecord>& records);

    void saveJournal(const CleanupJournal& journal);
    // Nothing when the file is missing, unreadable or does not decode.
    std::optional<CleanupJournal> loadJournal();
    // Failures (a missing file included) are ignored.
    void clearJournal();

    void savePendingTrashCheck(const PendingTrashCheck& check);
    std::optional<PendingTrashCheck> loadPendingTrashCheck();
    void clearPendingTrashCheck();

    // The journal and the pending check as start-up recovery reads them:
    // nothing when the file is missing; a file that exists but cannot be
    // read or decoded is set aside unchanged as "<name>.unreadable-
    // <seconds>.json" (left in place when that fails) and reads as nothing,
    // so that no later write replaces it.
    std::optional<CleanupJournal> recoverJournal();
    std::optional<PendingTrashCheck> recoverPendingTrashCheck();

private:
    const std::string& folder();  // with m_mutex held
    std::string path(const char* name);
    // Moves the unreadable receipts aside; throws when that fails for a
    // reason other than the file being gone.
    void setAsideUnreadableFile();
    template <class T>
    std::optional<T> recover(const char* name);

    std::mutex m_mutex;
    std::optional<std::string> m_folder;
    const Clock& m_clock;
    std::optional<std::string> m_preservedUnreadableFileURL;
    bool m_unreadableFileInPlace = false;  // an unreadable file could not be set aside
};

}  // namespace dravik
