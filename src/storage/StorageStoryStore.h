#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/StorageFolderSize.h"
#include "storage/StorageStoryCheckpoint.h"
#include "storage/StorageStoryComparison.h"

namespace dravik {

// Why the Story store refused to read or change its history.
class StorageStoryStoreError : public std::exception {
public:
    enum class Case {
        unreadableHistory  // the list file, or a checkpoint given or stored, is unusable
    };

    static StorageStoryStoreError unreadableHistory() { return StorageStoryStoreError(Case::unreadableHistory); }

    Case errorCase() const { return m_case; }
    // The sentence the Story page shows.
    const std::string& errorDescription() const;
    const char* what() const noexcept override { return errorDescription().c_str(); }
    bool operator==(const StorageStoryStoreError& other) const { return m_case == other.m_case; }

private:
    explicit StorageStoryStoreError(Case c) : m_case(c) {}
    Case m_case;
};

// The folder trees of map checkpoints, one LZFSE-compressed compact JSON
// file per checkpoint in "storage-story-folders", named after the SHA-256
// of the checkpoint id. The application's store writes and prunes it; the
// agent server opens its own archive over the same folder and only reads.
//
// Threads: any thread may call any method. One mutex guards the cache of
// the six trees most recently written or read; no file is touched while it
// is held. Every file is replaced whole by an atomic rename, so a reader in
// another process sees an old or a new tree, never a mix.
//
// The folder is opened without following a link and every entry is read,
// written and deleted relative to it: when the folder's path is a link or a
// file, writes throw, reads give nothing and keepOnly does nothing.
class StorageStoryFolderArchive {
public:
    static constexpr const char* kFolderName = "storage-story-folders";
    static constexpr const char* kFileSuffix = ".json.lzfse";
    static constexpr std::size_t kCachedTrees = 6;
    // No archived file is read beyond this size, nor decoded beyond the next.
    static constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kMaxTreeBytes = 64 * 1024 * 1024;

    // `directory`: the archive folder itself; made when the first tree is written.
    explicit StorageStoryFolderArchive(std::string directory);
    StorageStoryFolderArchive(const StorageStoryFolderArchive&) = delete;
    StorageStoryFolderArchive& operator=(const StorageStoryFolderArchive&) = delete;

    const std::string& directory() const { return m_directory; }

    // The file name of a checkpoint's tree: the first 16 bytes of the
    // SHA-256 of the id's UTF-8 bytes in lower-case hexadecimal, then
    // ".json.lzfse".
    static std::string fileName(const std::string& id);

    // Stores the tree under the id, replacing any earlier one. Throws
    // std::system_error when the folder cannot be made or the file written
    // (the old file then stays whole).
    void write(const StorageFolderSize& folders, const std::string& id);
    // The tree stored under the id; nothing when it is missing or damaged
    // in any way (not reported).
    std::optional<StorageFolderSize> folders(const std::string& id);
    // Deletes every entry of the folder that is not the file of one of
    // `ids` (links as themselves, stray folders with their contents), and
    // forgets the other trees. Failures are ignored.
    void keepOnly(const std::set<std::string>& ids);
    // The comparison with both checkpoints' trees filled in from the
    // archive where they lack one; nothing when either tree is missing.
    std::optional<StorageStoryComparison> withFolders(const StorageStoryComparison& comparison);

private:
    void remember(const StorageFolderSize& folders, const std::string& id);

    const std::string m_directory;
    std::mutex m_lock;
    std::unordered_map<std::string, StorageFolderSize> m_cache;
    std::vector<std::string> m_recentIDs;  // least recent first
};

// The Storage Story's checkpoints in "storage-story-v1.json", with the
// folder trees of the newest maps of each volume moved into the archive.
// The file is the only state: every call reads it afresh and returns the
// whole list, sorted by capture time and then id, which the caller
// publishes.
//
// Threads: public methods run one at a time (own mutex). `folderArchive()`
// may be used from any thread without going through that mutex.
//
// Errors: StorageStoryStoreError::unreadableHistory for a list file that
// cannot be read or decoded or holds an invalid checkpoint (the file is
// then never written or deleted), and for an invalid checkpoint given;
// std::system_error for a failed write or delete.
class StorageStoryStore {
public:
    static constexpr const char* kFileName = "storage-story-v1.json";
    // A map this soon after the last one of its volume that says the same is
    // not recorded.
    static constexpr double kRepeatMapInterval = 43'200;
    static constexpr std::size_t kMaxFileBytes = 256 * 1024 * 1024;

    // `baseFolder`: the folder of the file and the archive folder; the
    // application-support folder when absent. Limits below 2 become 2.
    StorageStoryStore(std::optional<std::string> baseFolder, int maxEntries, int mapsKeepingFolders);
    StorageStoryStore(const StorageStoryStore&) = delete;
    StorageStoryStore& operator=(const StorageStoryStore&) = delete;

    const std::string& baseFolder() const { return m_baseFolder; }
    std::string fileURL() const;
    int maxEntries() const { return m_maxEntries; }
    int mapsKeepingFolders() const { return m_mapsKeepingFolders; }
    StorageStoryFolderArchive& folderArchive() { return m_folderArchive; }

    // The stored list. Moves inline trees into the archive and prunes; when
    // that changed the list it saves it, but a failed save leaves the file
    // as it was and still returns the list read (the next record saves).
    std::vector<StorageStoryCheckpoint> load();
    // Adds the checkpoint (unless its id is stored, or it repeats the
    // volume's last map within twelve hours), then saves the list.
    std::vector<StorageStoryCheckpoint> record(const StorageStoryCheckpoint& checkpoint);
    // Stores exactly these checkpoints (sorted and pruned); an empty list
    // clears the store.
    std::vector<StorageStoryCheckpoint> replace(std::vector<StorageStoryCheckpoint> checkpoints);
    // Deletes the list file and every archived tree.
    void clear();

    // The checks every stored or given checkpoint must pass.
    static bool isValid(const StorageStoryCheckpoint& checkpoint);

private:
    // The list as decoded; throws unreadableHistory. With m_mutex held.
    std::vector<StorageStoryCheckpoint> readStored();
    // Sorted, pruned, trees moved into the archive.
    std::vector<StorageStoryCheckpoint> tidy(std::vector<StorageStoryCheckpoint> checkpoints);
    void prune(std::vector<StorageStoryCheckpoint>& checkpoints) const;
    void moveFoldersOut(std::vector<StorageStoryCheckpoint>& checkpoints);
    void save(const std::vector<StorageStoryCheckpoint>& checkpoints);
    void clearLocked();

    const std::string m_baseFolder;
    const int m_maxEntries;
    const int m_mapsKeepingFolders;
    StorageStoryFolderArchive m_folderArchive;
    std::mutex m_mutex;
};

}  // namespace dravik
