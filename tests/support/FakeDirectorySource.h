#pragma once

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/DirectorySource.h"

namespace dravik::test {

// A scripted folder source: each folder answers with the batches, per-entry
// statuses and fallback listing a test gives it, and can fail where the
// test says. Safe to share between threads.
class FakeDirectorySource final : public DirectorySource {
public:
    struct Entry {
        std::string name;  // raw bytes
        // What a batch says of the entry (its name and length are ignored).
        DirectoryEntryRecord bulk;
        // What a per-entry stat says; nothing makes it fail with statError.
        std::optional<FileStatus> status;
        int statError = ENOENT;
    };

    struct Folder {
        std::vector<std::vector<Entry>> batches;
        int repeat = 1;        // the batches are answered this many times over (names repeat)
        int failAtBatch = -1;  // this batch call (from 0) fails with batchError
        int batchError = EIO;
        int malformedRecord = -1;  // this record of the first batch is malformed
        int openError = 0;
        int listError = 0;
        // Entries only the fallback's listing shows (added after a failed batch).
        std::vector<Entry> listedOnly;
        // The fallback's listing; every name of every batch, then the
        // listed-only ones, when not given.
        std::optional<std::vector<std::string>> listing;
        FileStatus status;  // the folder's own status
    };

    // A regular file as a bulk answer and a stat agree on it.
    static Entry file(std::string name, std::int64_t allocated, std::uint64_t inode, std::uint32_t links = 1,
                      std::uint64_t device = kDevice);
    static Entry folder(std::string name, std::uint64_t inode, std::uint64_t device = kDevice);
    static FileStatus statusOf(const DirectoryEntryRecord& bulk);

    static constexpr std::uint64_t kDevice = 42;

    void add(const std::string& path, Folder folder);
    void setBulkSizesAreFinal(bool final) { m_final = final; }

    // Per-entry stats asked for, as "folder/name".
    std::vector<std::string> stats() const;
    int batchCalls(const std::string& path) const;

    std::unique_ptr<Directory> open(const std::string& path, int* error) const override;
    std::optional<std::vector<std::string>> listNames(const std::string& path, int* error) const override;
    bool bulkSizesAreFinal() const override { return m_final; }
    // An added folder's own status; ENOENT for any other path.
    std::optional<FileStatus> statPath(const std::string& path, int* error) const override;

private:
    class FakeDirectory;

    mutable std::mutex m_mutex;
    std::map<std::string, Folder> m_folders;
    mutable std::vector<std::string> m_stats;
    mutable std::map<std::string, int> m_batchCalls;
    bool m_final = false;
};

}  // namespace dravik::test
