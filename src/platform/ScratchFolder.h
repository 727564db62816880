#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/DirectoryHandle.h"

namespace dravik {

// One open file descriptor, closed once.
class OpenFile {
public:
    OpenFile() = default;
    OpenFile(OpenFile&& other) noexcept;
    OpenFile& operator=(OpenFile&& other) noexcept;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { close(); }

    int descriptor() const { return m_fd; }
    // The file's size from fstat; nothing when fstat fails.
    std::optional<std::int64_t> size() const;
    // Closes the descriptor, ignoring any error.
    void close() noexcept;

private:
    friend class ScratchFolder;
    explicit OpenFile(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

// A private folder for one job: made anew (an entry already under its name
// is an error, never reused) and removed with everything in it when the
// object goes away. Entries inside are made relative to the open folder and
// never through a link.
class ScratchFolder {
public:
    // Makes `parent`/`name` with mode 0700, after the missing folders of
    // `parent` (also 0700). Throws std::system_error.
    ScratchFolder(const std::string& parent, const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string path() const { return m_folder.path(); }

    // Creates the file `name` in the folder, write-only, exclusively, never
    // through a link, closed on exec, with `mode`. Throws PosixError.
    OpenFile createFile(std::string_view name, std::uint32_t mode) const;
    // The bytes of the regular file `name` in the folder (never through a
    // link), at most `maxBytes`; `truncated` tells whether there were more.
    // Throws PosixError.
    std::string readFile(std::string_view name, std::size_t maxBytes, bool* truncated = nullptr) const;

private:
    DirectoryHandle m_parent;
    std::string m_name;
    DirectoryHandle m_folder;
};

}  // namespace dravik
