#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dravik {

// The folders that changed while a change journal recorded, kept as the
// kernel names them (a file system and a directory handle) with the id of
// each folder's newest change: a busy folder takes one entry however often
// it changes, and nothing is turned into a path until someone asks.
//
// Its memory is bounded: when a new folder would take the set past its
// budget, the file system holding the most entries is let go and marked
// changed everywhere from then, so that a replay from before that id reads
// the whole file system instead of missing folders.
//
// Not thread-safe: the owner serialises every call.
class PendingFolderSet {
public:
    // What one file system's history answers since an id.
    struct Since {
        bool everywhere = false;           // anything on it may have changed
        std::vector<std::string> handles;  // else these folders (newest change after the id), in no order
    };

    explicit PendingFolderSet(std::size_t maxBytes) : m_maxBytes(maxBytes) {}

    // The folder `handle` of file system `fileSystem` changed at `id`; ids
    // rise from call to call.
    void record(std::uint64_t fileSystem, std::string_view handle, std::uint64_t id);

    Since changedSince(std::uint64_t fileSystem, std::uint64_t since) const;

    // The memory the entries take, as counted against the budget: the hash
    // nodes, the keys beyond the string's own room and the buckets.
    std::size_t bytes() const { return m_bytes + m_bucketBytes; }
    std::size_t folderCount() const;
    std::size_t maxBytes() const { return m_maxBytes; }

private:
    struct FileSystem {
        std::unordered_map<std::string, std::uint64_t> newest;  // handle → id of its newest change
        std::uint64_t everywhereSince = 0;                      // 0: never
        std::size_t bytes = 0;                                  // of `newest`'s nodes and keys
    };

    static std::size_t entryBytes(const std::string& key);
    // Lets the file system's entries go: from `id` on, it changed everywhere.
    void markEverywhere(std::uint64_t fileSystem, std::uint64_t id);
    void countBuckets();

    std::size_t m_maxBytes;
    std::unordered_map<std::uint64_t, FileSystem> m_fileSystems;
    std::size_t m_bytes = 0;        // sum of every file system's `bytes`
    std::size_t m_bucketBytes = 0;  // of every `newest`'s bucket array
    // The last folder recorded: a burst in one folder skips the lookup.
    std::uint64_t m_lastFileSystem = 0;
    std::string m_lastHandle;
    std::uint64_t* m_lastID = nullptr;  // into its map's node; null once that may be gone
};

}  // namespace dravik
