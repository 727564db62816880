#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"

namespace dravik {

// Walks a folder tree depth first: each entry is given before what lies in
// it, every entry read with one statx relative to its open folder, links
// never followed. Folders are opened relative to their parent's descriptor,
// so a folder swapped for a link during the walk is refused (ELOOP), never
// entered. Owned and used by one thread.
class DirectoryEnumerator {
public:
    struct Options {
        bool skipsPackageDescendants = false;  // give a package folder but not its contents
        bool skipsHiddenFiles = false;         // leave out names beginning with "." (and what is in them)
        // Read the status of folders only (and of entries whose kind the
        // folder listing does not tell); other entries come with their kind
        // alone, which spares one statx per file for walks that need no more.
        bool readsStatusOfFoldersOnly = false;
    };
    // Told of a folder that could not be opened or listed (the root
    // included), with its full path and the errno; answers whether to go on.
    using ErrorHandler = std::function<bool(const std::string& path, int error)>;

    struct Entry {
        std::string_view name;     // valid until the next call of next()
        int level = 0;             // 1 for what lies directly in the root
        const FileStatus* status;  // nullptr when the entry could not be read, or was not read
        int error = 0;             // errno of that failed read, else 0
        FileType type = FileType::unknown;  // the status's kind, or the listing's when not read

        bool isHidden() const { return !name.empty() && name.front() == '.'; }
        bool isDirectory() const { return type == FileType::directory; }
        bool isPackage() const { return isDirectory() && isPackageName(name); }
    };

    DirectoryEnumerator(std::string root, Options options, ErrorHandler onError);
    ~DirectoryEnumerator();
    DirectoryEnumerator(const DirectoryEnumerator&) = delete;
    DirectoryEnumerator& operator=(const DirectoryEnumerator&) = delete;

    // The next entry, or nullptr when the walk is over (or the error handler
    // stopped it). The entry stays valid until the next call.
    const Entry* next();
    // Do not go into the folder last given.
    void skipDescendants() { m_descend = false; }
    // The full path of the entry last given (built on demand).
    std::string path() const;

    // A folder whose lower-cased extension names a bundle-like package
    // ("Big.app", "Notes.rtfd", "Disk.sparsebundle", ...).
    static bool isPackageName(std::string_view name);

private:
    struct Frame;
    bool push(std::optional<DirectoryHandle> handle, const std::string& path, int level, int openError);

    std::string m_root;
    Options m_options;
    ErrorHandler m_onError;
    std::vector<std::unique_ptr<Frame>> m_stack;
    Entry m_entry;
    FileStatus m_status;
    bool m_started = false;
    bool m_stopped = false;
    bool m_descend = false;  // the entry last given is a folder to go into
};

// The calling thread's buffer for DirectoryHandle::readEntries. A listing
// copies its names out before it returns, so the walks and listings of one
// thread share it instead of each paying for a fresh 256 KiB.
std::vector<char>& listingBuffer();

}  // namespace dravik
