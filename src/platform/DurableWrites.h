#pragma once

// The calls behind records that must reach stable storage in a known order:
// an open descriptor to sync (a folder too) or to append to, single writes,
// and the full sync with its lighter fallback as separate steps, so that a
// caller decides when to fall back. Every call asks the fault seam first
// (open, write, sync), with the path it was given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravik {

// Owns one open descriptor and closes it once, on every path.
class SyncedFile {
public:
    // Opens `path` read-only (a folder too), only to sync it. Nothing on
    // failure, with the errno in `error`.
    static std::optional<SyncedFile> forSync(const std::string& path, int& error);
    // Opens `path` write-only for appending, created with `mode` (less the umask)
    // when missing. Nothing on failure, with the errno in `error`.
    static std::optional<SyncedFile> forAppending(const std::string& path, std::uint32_t mode, int& error);

    SyncedFile(SyncedFile&& other) noexcept;
    SyncedFile& operator=(SyncedFile&& other) noexcept;
    SyncedFile(const SyncedFile&) = delete;
    SyncedFile& operator=(const SyncedFile&) = delete;
    ~SyncedFile();

    int descriptor() const { return m_descriptor; }
    const std::string& path() const { return m_path; }

private:
    SyncedFile(int descriptor, std::string path) : m_descriptor(descriptor), m_path(std::move(path)) {}
    int m_descriptor = -1;
    std::string m_path;
};

// One write(2) of `bytes`: the count written (possibly short), or -1 with
// the errno in `error` (EINTR included: the caller decides to go on).
long writeSome(int descriptor, const std::string& path, std::string_view bytes, int& error);

// fsync(2): data and metadata to the medium. 0, or the errno.
int syncFully(int descriptor, const std::string& path);
// fdatasync(2): the lighter flush tried when the full one is refused. 0, or the errno.
int syncData(int descriptor, const std::string& path);
// syncfs(2): every file of the file system holding `descriptor` to the
// medium. 0, or the errno.
int syncFileSystem(int descriptor, const std::string& path);

}  // namespace dravik
