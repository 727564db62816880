/*
 * Keeps three JSON files in one folder: the receipts, the journal of running work and the pending
 * Trash check. Public methods take the mutex and then use private helpers that expect it held, so
 * a public method must not call another one. Reading the receipts with `load` also decides whether
 * a damaged file has to be moved aside, and a flag carries that duty over to `save` when the move
 * fails. The journal and the check have a plain read for normal use and a recovering read that
 * moves a damaged file away.
 */
#include "cleanup/HistoryStore.h"

#include <system_error>

#include "cleanup/StoreFiles.h"
#include "core/RecordStreams.h"
#include "platform/Paths.h"

namespace dravik {
namespace {

constexpr const char* kHistoryFile = "cleanup-history.json";
constexpr const char* kJournalFile = "cleanup-in-progress.json";
constexpr const char* kPendingTrashCheckFile = "empty-trash-in-progress.json";

// Only system errors, such as a missing file, are swallowed; other exceptions still reach the
// caller.
void removeIgnoringFailure(const std::string& path) {
    try {
        removeFile(path);
    } catch (const std::system_error&) {
    }
}

}  // namespace

HistoryStore::HistoryStore(std::optional<std::string> baseURL, const Clock& clock)
    : m_folder(std::move(baseURL)), m_clock(clock) {}

const std::string& HistoryStore::folder() {
    // The default folder is looked up at first use and then kept, so all three files stay together
    // for the life of the store.
    if (!m_folder) m_folder = Paths::applicationSupportDirectory();
    return *m_folder;
}

std::string HistoryStore::path(const char* name) { return StoreFiles::inFolder(folder(), name); }

std::string HistoryStore::fileURL() {
    std::lock_guard lock(m_mutex);
    return path(kHistoryFile);
}

std::string HistoryStore::journalURL() {
    std::lock_guard lock(m_mutex);
    return path(kJournalFile);
}

std::string HistoryStore::pendingTrashCheckURL() {
    std::lock_guard lock(m_mutex);
    return path(kPendingTrashCheckFile);
}

std::optional<std::string> HistoryStore::preservedUnreadableFileURL() {
    std::lock_guard lock(m_mutex);
    return m_preservedUnreadableFileURL;
}

std::vector<CleanupRecord> HistoryStore::load() {
    std::lock_guard lock(m_mutex);
    const std::string file = path(kHistoryFile);
    try {
        auto records = StoreFiles::readStreamed<std::vector<CleanupRecord>>(file);
        m_unreadableFileInPlace = false;
        // A missing file is not an error: it reads as nothing, gives an empty list and clears the
        // flag.
        return records.value_or(std::vector<CleanupRecord>{});
    } catch (const std::exception&) {
    }
    // Set before the attempt, so that it stays true if the move throws. `save` then knows that the
    // file in place still holds receipts nobody could read.
    m_unreadableFileInPlace = true;
    try {
        setAsideUnreadableFile();
    } catch (const std::system_error&) {
        // Answered as empty; `save` will not replace the file.
    }
    return {};
}

void HistoryStore::setAsideUnreadableFile() {
    auto target = StoreFiles::setAsideUnreadable(folder(), kHistoryFile, m_clock.now());
    // With no file left to move there is no target, and the path of a file preserved earlier is
    // kept.
    if (target) m_preservedUnreadableFileURL = std::move(target);
    m_unreadableFileInPlace = false;  // moved, or nothing left to protect
}

// Unlike `load`, this neither moves a damaged file nor touches the flag, and it tells "no
// receipts" (an empty list) from "unreadable" (nothing).
std::optional<std::vector<CleanupRecord>> HistoryStore::peek() {
    std::lock_guard lock(m_mutex);
    try {
        return StoreFiles::readStreamed<std::vector<CleanupRecord>>(path(kHistoryFile))
            .value_or(std::vector<CleanupRecord>{});
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool HistoryStore::peekEach(const std::function<void(CleanupRecord&)>& visit) {
    std::lock_guard lock(m_mutex);
    try {
        // `visit` runs with the mutex held, so it must not call a public method of this store.
        StoreFiles::readStreamedEach<CleanupRecord>(path(kHistoryFile), StoreFiles::kMaxFileBytes, visit);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void HistoryStore::save(const std::vector<CleanupRecord>& records) {
    std::lock_guard lock(m_mutex);
    createDirectories(folder(), StoreFiles::kFolderMode);
    // The order protects the old receipts: encoding comes first, so a failure there changes
    // nothing on disk. An unreadable file is then moved aside, and if that throws, the write below
    // is not reached.
    const std::string bytes = json::encodeTessik(records);
    if (m_unreadableFileInPlace) setAsideUnreadableFile();
    AtomicFile::write(path(kHistoryFile), bytes, StoreFiles::kFileMode);
}

void HistoryStore::saveJournal(const CleanupJournal& journal) {
    std::lock_guard lock(m_mutex);
    StoreFiles::writeWhole(folder(), path(kJournalFile), json::encodeCompact(journal));
}

std::optional<CleanupJournal> HistoryStore::loadJournal() {
    std::lock_guard lock(m_mutex);
    return StoreFiles::readOrNothing<CleanupJournal>(path(kJournalFile));
}

void HistoryStore::clearJournal() {
    std::lock_guard lock(m_mutex);
    removeIgnoringFailure(path(kJournalFile));
}

void HistoryStore::savePendingTrashCheck(const PendingTrashCheck& check) {
    std::lock_guard lock(m_mutex);
    StoreFiles::writeWhole(folder(), path(kPendingTrashCheckFile), json::encodeCompact(check));
}

std::optional<PendingTrashCheck> HistoryStore::loadPendingTrashCheck() {
    std::lock_guard lock(m_mutex);
    return StoreFiles::readOrNothing<PendingTrashCheck>(path(kPendingTrashCheckFile));
}

void HistoryStore::clearPendingTrashCheck() {
    std::lock_guard lock(m_mutex);
    removeIgnoringFailure(path(kPendingTrashCheckFile));
}

template <class T>
std::optional<T> HistoryStore::recover(const char* name) {
    std::lock_guard lock(m_mutex);
    try {
        return StoreFiles::readDecoded<T>(path(name));
    } catch (const std::exception&) {
        // Present but unusable: kept for a person to look at, never replaced.
    }
    try {
        StoreFiles::setAsideUnreadable(folder(), name, m_clock.now());
    } catch (const std::system_error&) {
        // It stays where it is; recovery goes on without it.
    }
    return std::nullopt;
}

std::optional<CleanupJournal> HistoryStore::recoverJournal() { return recover<CleanupJournal>(kJournalFile); }

std::optional<PendingTrashCheck> HistoryStore::recoverPendingTrashCheck() {
    return recover<PendingTrashCheck>(kPendingTrashCheckFile);
}

}  // namespace dravik
