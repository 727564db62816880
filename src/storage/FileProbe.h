#pragma once

#include <optional>
#include <string>

namespace dravik {

// Whether an item is at a path now, and whether it is a folder: one status
// read that follows a last link, as the Story's rows need it. The
// application's reads the file system; tests may count or fail the reads.
// Safe from any thread.
class FileProbe {
public:
    virtual ~FileProbe() = default;
    // Absent when nothing can be found at `path` (missing, unreadable
    // parent, dangling link); else whether it is a directory.
    virtual std::optional<bool> isDirectory(const std::string& path) const = 0;
    bool exists(const std::string& path) const { return isDirectory(path).has_value(); }

    static const FileProbe& system();
};

}  // namespace dravik
