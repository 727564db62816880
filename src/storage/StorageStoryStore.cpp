/*
 * Keeps the checkpoint history in one JSON list and the folder trees in compressed files beside
 * it. load and record go through readStored, which checks the whole list, and tidy, which sorts,
 * prunes and then moves inline trees into the archive. save writes the list and only then deletes
 * trees that no listed checkpoint claims, so a tree is on disk before the list refers to it. The
 * store's mutex covers a whole read, change and write, while the archive's lock covers just its
 * cache.
 */
#include "storage/StorageStoryStore.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "cleanup/StoreFiles.h"
#include "codec/Lzfse.h"
#include "core/json/JsonCoding.h"
#include "platform/AtomicFile.h"
#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/RelativeFileOperations.h"
#include "platform/RemoveTree.h"
#include "platform/Sha256.h"

namespace dravik {

// The string is a function-local static, so the reference and the pointer from what() outlive the
// error object.
const std::string& StorageStoryStoreError::errorDescription() const {
    static const std::string unreadable =
        "Storage Story history could not be read. The original local file was left unchanged.";
    return unreadable;
}

// Folder archive.

StorageStoryFolderArchive::StorageStoryFolderArchive(std::string directory) : m_directory(std::move(directory)) {}

// Hashing turns any id, whatever characters it holds, into a name of 32 hexadecimal digits plus
// the suffix.
std::string StorageStoryFolderArchive::fileName(const std::string& id) {
    return Sha256::hex(Sha256::of(id)).substr(0, 32) + kFileSuffix;
}

void StorageStoryFolderArchive::write(const StorageFolderSize& folders, const std::string& id) {
    createDirectories(m_directory, StoreFiles::kFolderMode);
    int error = 0;
    auto folder = DirectoryHandle::open(m_directory, &error);
    if (!folder) throw std::system_error(error, std::generic_category(), m_directory);
    const std::string json = json::encodeCompact(folders);
    auto compressed = lzfse::encode(
        std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
    if (!compressed) throw std::runtime_error("folder tree not compressed: " + std::string(describe(compressed.error())));
    const auto& bytes = compressed.value();
    AtomicFile::writeAt(*folder, fileName(id),
                        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        StoreFiles::kFileMode);
    // Done only once the file is in place, so a failed write leaves the cache as it was.
    remember(folders, id);
}

// Looks in the cache, then on disk, and remembers what it decoded there. The lock is released
// before the file is read, so two threads may load the same tree at once; the later one just
// overwrites the entry.
std::optional<StorageFolderSize> StorageStoryFolderArchive::folders(const std::string& id) {
    {
        std::lock_guard lock(m_lock);
        if (auto cached = m_cache.find(id); cached != m_cache.end()) return cached->second;
    }
    auto folder = DirectoryHandle::open(m_directory);
    if (!folder) return std::nullopt;
    std::optional<std::string> stored;
    try {
        stored = AtomicFile::readAt(*folder, fileName(id), kMaxFileBytes);
    } catch (const std::system_error&) {
        return std::nullopt;  // unreadable, a link, not a file or too large: no tree
    }
    if (!stored) return std::nullopt;
    auto decoded = lzfse::decode(
        std::span(reinterpret_cast<const std::uint8_t*>(stored->data()), stored->size()), kMaxTreeBytes);
    if (!decoded) return std::nullopt;
    const auto& text = decoded.value();
    StorageFolderSize tree;
    try {
        tree = json::decodeText<StorageFolderSize>(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
    remember(tree, id);
    return tree;
}

void StorageStoryFolderArchive::keepOnly(const std::set<std::string>& ids) {
    std::set<std::string> kept;
    for (const std::string& id : ids) kept.insert(fileName(id));
    if (auto folder = DirectoryHandle::open(m_directory)) {
        for (const std::string& name : entryNames(*folder)) {
            if (kept.contains(name)) continue;
            // Failures are left for the next save.
            if (isDirectoryAt(*folder, name))
                (void)removeTreeNoFollow(*folder, name);
            else
                (void)removeFileAt(*folder, name);
        }
    }
    std::lock_guard lock(m_lock);
    // Both containers must drop the same ids, since remember evicts from the front of m_recentIDs
    // and would otherwise work through ids that have no tree.
    std::erase_if(m_cache, [&](const auto& entry) { return !ids.contains(entry.first); });
    std::erase_if(m_recentIDs, [&](const std::string& id) { return !ids.contains(id); });
}

std::optional<StorageStoryComparison> StorageStoryFolderArchive::withFolders(const StorageStoryComparison& comparison) {
    StorageStoryComparison filled = comparison;
    if (!filled.older.folders) filled.older.folders = folders(filled.older.id);
    if (!filled.newer.folders) filled.newer.folders = folders(filled.newer.id);
    if (!filled.older.folders || !filled.newer.folders) return std::nullopt;
    return filled;
}

void StorageStoryFolderArchive::remember(const StorageFolderSize& folders, const std::string& id) {
    std::lock_guard lock(m_lock);
    m_cache.insert_or_assign(id, folders);
    // Removing an earlier entry keeps each id listed once; a duplicate at the front could evict a
    // tree just stored. With six trees cached, a seventh drops the least recent, while storing a
    // cached id again only moves it to the end.
    std::erase(m_recentIDs, id);
    m_recentIDs.push_back(id);
    while (m_recentIDs.size() > kCachedTrees) {
        m_cache.erase(m_recentIDs.front());
        m_recentIDs.erase(m_recentIDs.begin());
    }
}

// Store.

namespace {

std::string resolved(std::optional<std::string> baseFolder) {
    return baseFolder ? std::move(*baseFolder) : Paths::applicationSupportDirectory();
}

// Inline and archived trees count alike, so prune limits both and save keeps the files of both.
bool holdsTree(const StorageStoryCheckpoint& c) { return c.folders.has_value() || c.foldersSaved == true; }

// Ids, folder trees and the other fields are not compared. A matching map 43,199 seconds after the
// stored one is a repeat; one at 43,200 seconds is recorded.
bool isRepeatMap(const StorageStoryCheckpoint& newer, const StorageStoryCheckpoint& stored) {
    return newer.capturedAt - stored.capturedAt < StorageStoryStore::kRepeatMapInterval &&
           newer.storage == stored.storage && newer.domains == stored.domains &&
           newer.overviewKinds == stored.overviewKinds && newer.accessLevel == stored.accessLevel &&
           newer.scannerRevision == stored.scannerRevision;
}

}  // namespace

// m_folderArchive is built from m_baseFolder and relies on that member being declared before it.
// The minimum of 2 lets pruning leave a pair to compare.
StorageStoryStore::StorageStoryStore(std::optional<std::string> baseFolder, int maxEntries, int mapsKeepingFolders)
    : m_baseFolder(resolved(std::move(baseFolder))),
      m_maxEntries(std::max(maxEntries, 2)),
      m_mapsKeepingFolders(std::max(mapsKeepingFolders, 2)),
      m_folderArchive(StoreFiles::inFolder(m_baseFolder, StorageStoryFolderArchive::kFolderName)) {}

std::string StorageStoryStore::fileURL() const { return StoreFiles::inFolder(m_baseFolder, kFileName); }

bool StorageStoryStore::isValid(const StorageStoryCheckpoint& c) {
    if (c.id.empty() || c.volumeID.empty()) return false;
    // A NaN time would compare as neither earlier nor later and break the ordering that tidy's
    // sort needs.
    if (!std::isfinite(c.capturedAt.timeIntervalSinceReferenceDate())) return false;
    if (!(c.storage.total > 0 && c.storage.available >= 0 && c.storage.available <= c.storage.total)) return false;
    if (c.reviewableBytes && *c.reviewableBytes < 0) return false;
    if (c.safeBytes && *c.safeBytes < 0) return false;
    // The storage check above keeps this subtraction from going negative: with a total of 500 and
    // 200 available, mappedBytes may be at most 300.
    if (c.mappedBytes && (*c.mappedBytes < 0 || *c.mappedBytes > c.storage.total - c.storage.available)) return false;
    std::set<StorageDomain> seen;
    for (const StorageDomainTotal& total : c.domains) {
        if (total.bytes < 0 || !seen.insert(total.domain).second) return false;
    }
    if (c.overviewKinds) {
        for (const auto& [kind, bytes] : *c.overviewKinds) {
            if (bytes < 0) return false;
        }
    }
    return true;
}

std::vector<StorageStoryCheckpoint> StorageStoryStore::readStored() {
    std::vector<StorageStoryCheckpoint> stored;
    try {
        auto bytes = StoreFiles::readWhole(fileURL(), kMaxFileBytes);
        if (!bytes) return stored;
        stored = json::decodeText<std::vector<StorageStoryCheckpoint>>(bytes->view());
    } catch (const std::system_error&) {
        throw StorageStoryStoreError::unreadableHistory();
    } catch (const json::DecodeError&) {
        throw StorageStoryStoreError::unreadableHistory();
    }
    // One invalid checkpoint rejects the whole list, so a later save can't write back a history
    // with entries silently missing.
    if (!std::all_of(stored.begin(), stored.end(), isValid)) throw StorageStoryStoreError::unreadableHistory();
    return stored;
}

// The steps depend on their order: prune expects the oldest first, and pruning before moving
// spares compressing trees that are about to be dropped. Tidying a tidy list changes nothing, so
// load can tell by comparison whether a save is needed.
std::vector<StorageStoryCheckpoint> StorageStoryStore::tidy(std::vector<StorageStoryCheckpoint> checkpoints) {
    std::stable_sort(checkpoints.begin(), checkpoints.end(),
                     [](const StorageStoryCheckpoint& a, const StorageStoryCheckpoint& b) {
                         if (a.capturedAt != b.capturedAt) return a.capturedAt < b.capturedAt;
                         return a.id < b.id;  // byte order of the UTF-8
                     });
    prune(checkpoints);
    moveFoldersOut(checkpoints);
    return checkpoints;
}

void StorageStoryStore::prune(std::vector<StorageStoryCheckpoint>& checkpoints) const {
    const auto limit = static_cast<std::size_t>(m_maxEntries);
    // This limit spans all volumes: with a limit of 3, the oldest 2 of 5 checkpoints go.
    if (checkpoints.size() > limit) checkpoints.erase(checkpoints.begin(), checkpoints.end() - limit);
    std::map<std::string, int> trees;
    for (auto c = checkpoints.rbegin(); c != checkpoints.rend(); ++c) {
        if (!holdsTree(*c)) continue;
        // Counts from the newest back, per volume. With a limit of 2, the third newest tree is let
        // go, and clearing both fields makes save delete its file.
        if (++trees[c->volumeID] > m_mapsKeepingFolders) {
            c->folders.reset();
            c->foldersSaved.reset();
        }
    }
}

void StorageStoryStore::moveFoldersOut(std::vector<StorageStoryCheckpoint>& checkpoints) {
    for (StorageStoryCheckpoint& c : checkpoints) {
        if (!c.folders) continue;
        // Comes before the inline copy is cleared; if it throws, the list file has not been
        // touched yet.
        m_folderArchive.write(*c.folders, c.id);
        c.folders.reset();
        c.foldersSaved = true;
    }
}

void StorageStoryStore::save(const std::vector<StorageStoryCheckpoint>& checkpoints) {
    createDirectories(m_baseFolder, StoreFiles::kFolderMode);
    // Written before trees are deleted: if this throws, the trees the old list refers to are still
    // there.
    AtomicFile::write(fileURL(), json::encodeTessik(checkpoints), StoreFiles::kFileMode);
    std::set<std::string> keep;
    for (const StorageStoryCheckpoint& c : checkpoints) {
        if (holdsTree(c)) keep.insert(c.id);
    }
    m_folderArchive.keepOnly(keep);
}

std::vector<StorageStoryCheckpoint> StorageStoryStore::load() {
    std::lock_guard lock(m_mutex);
    std::vector<StorageStoryCheckpoint> stored = readStored();
    try {
        std::vector<StorageStoryCheckpoint> list = tidy(stored);
        if (list != stored) save(list);
        return list;
    } catch (const std::system_error&) {
        // Housekeeping only: the file stays as it was and still holds the
        // history read; the next record saves again and reports the failure.
        return stored;
    }
}

std::vector<StorageStoryCheckpoint> StorageStoryStore::record(const StorageStoryCheckpoint& checkpoint) {
    if (!isValid(checkpoint)) throw StorageStoryStoreError::unreadableHistory();
    std::lock_guard lock(m_mutex);
    const std::vector<StorageStoryCheckpoint> stored = readStored();
    std::vector<StorageStoryCheckpoint> list = tidy(stored);
    const bool known = std::any_of(list.begin(), list.end(),
                                   [&](const StorageStoryCheckpoint& c) { return c.id == checkpoint.id; });
    if (!known && checkpoint.source == StorageStorySource::diskMap) {
        // Searches from the newest back and passes over other sources and volumes, so a capacity
        // reading in between does not hide the last map.
        auto last = std::find_if(list.rbegin(), list.rend(), [&](const StorageStoryCheckpoint& c) {
            return c.source == StorageStorySource::diskMap && c.volumeID == checkpoint.volumeID;
        });
        if (last != list.rend() && isRepeatMap(checkpoint, *last)) {
            if (list != stored) save(list);  // what loading would have saved
            return list;
        }
    }
    if (!known) list.push_back(checkpoint);
    // Sorts the new checkpoint into its place by time; in a full list, one older than all the rest
    // is dropped again at once.
    list = tidy(std::move(list));
    save(list);
    return list;
}

std::vector<StorageStoryCheckpoint> StorageStoryStore::replace(std::vector<StorageStoryCheckpoint> checkpoints) {
    // Checked before anything changes, so one invalid checkpoint leaves the file and the archive
    // as they were.
    if (!std::all_of(checkpoints.begin(), checkpoints.end(), isValid))
        throw StorageStoryStoreError::unreadableHistory();
    std::lock_guard lock(m_mutex);
    std::vector<StorageStoryCheckpoint> list = tidy(std::move(checkpoints));
    if (list.empty())
        clearLocked();
    else
        save(list);
    return list;
}

void StorageStoryStore::clear() {
    std::lock_guard lock(m_mutex);
    clearLocked();
}

// For callers that already hold m_mutex, such as replace; calling clear there would lock the same
// non-recursive mutex twice. The list goes first, so a failed delete leaves the trees it refers
// to.
void StorageStoryStore::clearLocked() {
    removeFile(fileURL());  // a missing file is no error
    m_folderArchive.keepOnly({});
}

}  // namespace dravik
