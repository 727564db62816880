/*
 * Helpers for tests that work with real files: one sets an extended attribute, the other is a file
 * store that passes its calls on to the system store and counts reads on the way. Each opened file
 * is wrapped, and the wrapper reports its reads to a map in the store, which a test fetches
 * afterwards.
 */
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "InodeFlags.h"
#include "platform/CompressedFileStore.h"

namespace dravik::test {

// Creates the attribute or replaces its value, since the flags are 0. The value is stored without
// a terminating null; on false, errno holds the cause.
inline bool setAttribute(const std::string& path, const std::string& name, const std::string& value) {
    return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

// The system store, with every read counted per path: to show which files
// a walk opened and how much of them it read.
class CountingFileStore final : public CompressedFileStore {
public:
    const DirectorySource& directories() const override { return system().directories(); }
    std::unique_ptr<File> openForReading(const std::string& path, int* error) const override {
        auto file = system().openForReading(path, error);
        // A failed open creates no wrapper, so its path does not enter the map.
        if (!file) return nullptr;
        return std::make_unique<CountedFile>(std::move(file), *this, path);
    }
    std::optional<FileStatus> statNoFollow(const std::string& path, int* error) const override {
        return system().statNoFollow(path, error);
    }
    int writeAccess(const std::string& path) const override { return system().writeAccess(path); }
    std::uint32_t currentUserID() const override { return system().currentUserID(); }

    // Reads per path; a path opened and never read is present with 0.
    std::map<std::string, int> reads() const {
        // Returns a copy made under the lock, so a test can look at it while workers go on
        // reading.
        std::lock_guard lock(m_mutex);
        return m_reads;
    }

private:
    class CountedFile final : public File {
    public:
        CountedFile(std::unique_ptr<File> file, const CountingFileStore& store, std::string path)
            : m_file(std::move(file)), m_store(store), m_path(std::move(path)) {
            std::lock_guard lock(m_store.m_mutex);
            // Adding 0 creates the entry if it is missing and keeps the count when a path is
            // opened again.
            m_store.m_reads[m_path] += 0;
        }
        std::optional<FileStatus> status(int* error) override { return m_file->status(error); }
        long read(void* buffer, std::size_t size, std::int64_t offset, int* error) override {
            {
                // The lock covers the count alone and is released before the real read, so reads
                // on several threads still overlap. A read that fails is counted too.
                std::lock_guard lock(m_store.m_mutex);
                ++m_store.m_reads[m_path];
            }
            return m_file->read(buffer, size, offset, error);
        }
        void noCache() override { m_file->noCache(); }
        std::optional<std::size_t> attributeSize(std::string_view name, int* error) override {
            return m_file->attributeSize(name, error);
        }

    private:
        std::unique_ptr<File> m_file;
        // Files refer back to their store, which must outlive them.
        const CountingFileStore& m_store;
        std::string m_path;
    };

    // Mutable because files are opened through a const store and count through a const reference.
    mutable std::mutex m_mutex;
    mutable std::map<std::string, int> m_reads;
};

}  // namespace dravik::test
