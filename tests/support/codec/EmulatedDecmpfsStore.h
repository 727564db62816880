#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/CompressedFileStore.h"
#include "platform/DirectorySource.h"

namespace dravik::test {

// Real files under a temporary root, presented as a file system with
// transparent compression would present them. Only the compressed form is
// emulated:
// - a file's resource fork is kept as its data bytes, so what it allocates
//   is real; the compression header and the compressed flag live in
//   hidden attributes that no listing shows;
// - with the compressed flag a file presents the header's size, reads
//   decode its chunks (EIO on a malformed fork or a chunk of the wrong
//   length, never a short read taken as data), and lists neither the
//   header nor the fork; without it, a file whose data holds a fork reads
//   as an empty file that lists both;
// - folder listings present the same flags and allocation;
// - everything else is the real file system (renameat2, O_EXCL, "user."
//   attributes, ACLs, times, links), and paths outside the root are
//   refused (EXDEV) by resolving them beneath it; a folder is opened
//   beneath it in the same way, and the calls relative to it reach only
//   its own entries.
//
// Hooks for tests: an errno per (call, path), scripted free space, and a
// stop after store call k, which ends the process at once with _exit (use
// it in runInChild): no clean-up code runs, as after a crash.
//
// Threads: its calls may come from several threads at once, like the
// system store's; configure the hooks before the calls start.
class EmulatedDecmpfsStore final : public CompressedFileStore {
public:
    enum class Call {
        list, open, create, status, read, write, resourceFork, header, attributes, setAttribute,
        removeAttribute, accessControl, setAccessControl, setOwnership, setFlags, setMode, setTimes,
        barrier, swap, rename, unlink, access, freeSpace, setFolderTimes, openFolder
    };
    static constexpr int kStoppedExitCode = 86;

    // `root` must exist; it is opened once and kept open.
    explicit EmulatedDecmpfsStore(std::string root);
    ~EmulatedDecmpfsStore() override;
    EmulatedDecmpfsStore(const EmulatedDecmpfsStore&) = delete;
    EmulatedDecmpfsStore& operator=(const EmulatedDecmpfsStore&) = delete;

    const std::string& root() const { return m_root; }

    // `call` on exactly `path` fails with `error` from now on.
    void fail(Call call, const std::string& path, int error);
    // `call` fails with `error` wherever `matches` holds: for paths not
    // known in advance (a working copy's). `detail` is the attribute's
    // name for setAttribute, else empty. A matcher runs outside the
    // store's lock, so it may wait (a test holding a walk in one folder).
    using Matcher = std::function<bool(const std::string& path, std::string_view detail)>;
    void failWhere(Call call, Matcher matches, int error);
    // What freeSpace() answers (the real volume's when never set).
    void setFreeSpace(std::function<std::optional<std::int64_t>(const std::string&)> freeSpace);
    // The process ends with kStoppedExitCode once `k` more store calls
    // have run: as the next one starts, before it does anything.
    void stopAfter(long k);
    // The store calls made so far.
    long calls() const { return m_calls.load(); }

    // Writes `data` as a new compressed file at `path` through this store:
    // created exclusively, its fork, header and flag set. 0 or the errno.
    int writeCompressed(const std::string& path, std::string_view data);

    // CompressedFileStore
    const DirectorySource& directories() const override;
    std::unique_ptr<File> openForReading(const std::string& path, int* error) const override;
    std::optional<FileStatus> statNoFollow(const std::string& path, int* error) const override;
    int writeAccess(const std::string& path) const override;
    std::uint32_t currentUserID() const override;
    CompressionSupport compressionSupport(const std::string&) const override { return CompressionSupport::decmpfs; }
    std::unique_ptr<File> createExclusive(const std::string& path, int* error) const override;
    int swap(const std::string& first, const std::string& second) const override;
    int renameExclusive(const std::string& from, const std::string& to) const override;
    int unlink(const std::string& path) const override;
    std::optional<std::string> attributeNoFollow(const std::string& path, std::string_view name, std::size_t maxBytes,
                                                 int* error) const override;
    int setAttributeNoFollow(const std::string& path, std::string_view name, std::string_view value) const override;
    std::optional<std::int64_t> freeSpace(const std::string& path) const override;
    std::optional<DirectoryHandle> openFolder(const std::string& path, int* error) const override;
    std::unique_ptr<File> openForReadingAt(const DirectoryHandle& folder, std::string_view name,
                                           int* error) const override;
    std::optional<FileStatus> statAt(const DirectoryHandle& folder, std::string_view name, int* error) const override;
    std::unique_ptr<File> createExclusiveAt(const DirectoryHandle& folder, std::string_view name,
                                            int* error) const override;
    int swapAt(const DirectoryHandle& folder, std::string_view first, std::string_view second) const override;
    int renameExclusiveAt(const DirectoryHandle& folder, std::string_view from, std::string_view to) const override;
    int unlinkAt(const DirectoryHandle& folder, std::string_view name) const override;
    std::vector<int> barrier(const std::vector<File*>& files) const override;
    int setTimesNoFollow(const std::string& path, UnixTimestamp accessed, UnixTimestamp modified) const override;

    // Used by the store's files and listings.
    int enter(Call call, const std::string& path, std::string_view detail = {}) const;
    // 0 when `path` resolves beneath the root (links inside it allowed,
    // none leading out), else the errno (EXDEV for a way out).
    int beneath(const std::string& path) const;
    // The status as presented: the compressed flag and size from the
    // hidden attributes of `path`.
    void present(const std::string& path, FileStatus& status) const;

private:
    class Directories;
    class EmulatedFile;

    std::string m_root;
    int m_rootFd = -1;
    std::unique_ptr<Directories> m_directories;
    mutable std::atomic<long> m_calls{0};
    std::atomic<long> m_stopAfter{-1};
    mutable std::mutex m_mutex;
    std::map<std::pair<Call, std::string>, int> m_failures;  // guarded by m_mutex
    std::vector<std::tuple<Call, std::shared_ptr<const Matcher>, int>> m_matchedFailures;  // guarded by m_mutex
    std::function<std::optional<std::int64_t>(const std::string&)> m_freeSpace;  // guarded by m_mutex
};

}  // namespace dravik::test
