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
// entered. Each folder's names are read in one go before any of them is
// given, and the walk holds one descriptor per level it is inside. Walks
// that sum sizes over a tree ask for `measuring` and `staysOnDevice`.
// Owned and used by one thread.
class DirectoryEnumerator {
public:
    struct Options {
        bool skipsPackageDescendants = false;  // give a package folder but not its contents
        bool skipsHiddenFiles = false;         // leave out names beginning with "." (and what is in them)
        // Read the status of folders only (and of entries whose kind the
        // folder listing does not tell); other entries come with their kind
        // alone, which spares one statx per file for walks that need no more.
        bool readsStatusOfFoldersOnly = false;
        // Leave out every entry (a folder with all below it) whose status
        // shows another device than the root's: the walk stays on the root's
        // file system. Entries whose status is not read are given as listed.
        bool staysOnDevice = false;
        // The walk of a sum over the tree: the root is given first (level 0;
        // a root that is not a folder is all the walk gives); a folder is
        // opened and its names read before it is given, so a folder that
        // cannot be is only told to the error handler and nothing of it is
        // given; each folder is given again after its contents, with
        // `afterContents` set; a folder swapped for something else between
        // its status and its opening is given as what it is now.
        bool measuring = false;
    };
    // Told of a folder that could not be opened or listed (the root
    // included; in a measuring walk also a root whose status cannot be
    // read), with its full path and the errno; answers whether to go on.
    using ErrorHandler = std::function<bool(const std::string& path, int error)>;

    struct Entry {
        std::string_view name;     // valid until the next call of next()
        int level = 0;             // 1 for what lies directly in the root
        const FileStatus* status;  // nullptr when the entry could not be read, or was not read
        int error = 0;             // errno of that failed read, else 0
        FileType type = FileType::unknown;  // the status's kind, or the listing's when not read
        bool afterContents = false;         // a measuring walk's second visit of a folder

        bool isHidden() const { return !name.empty() && name.front() == '.'; }
        bool isDirectory() const { return type == FileType::directory; }
        bool isPackage() const { return isDirectory() && isPackageName(name); }
    };

    DirectoryEnumerator(std::string root, Options options, ErrorHandler onError);
    // The walk of the entry `name` of `parent`, which must outlive the walk.
    DirectoryEnumerator(const DirectoryHandle& parent, std::string_view name, Options options, ErrorHandler onError);
    ~DirectoryEnumerator();
    DirectoryEnumerator(const DirectoryEnumerator&) = delete;
    DirectoryEnumerator& operator=(const DirectoryEnumerator&) = delete;

    // The next entry, or nullptr when the walk is over (or the error handler
    // stopped it). The entry stays valid until the next call.
    const Entry* next();
    // Do not go into the folder last given (in a measuring walk: give none
    // of its contents and no second visit).
    void skipDescendants();
    // A measuring walk's folder last given, taken out of this walk: this
    // walk goes on past it as after skipDescendants, and the walk returned
    // gives its contents and then its second visit, telling `onError` of
    // what it cannot read. The two walks share nothing, so the returned one
    // may run on another thread. Null when no folder was just entered.
    std::unique_ptr<DirectoryEnumerator> splitOff(ErrorHandler onError);
    // The full path of the entry last given (built on demand).
    std::string path() const;

    // A folder whose lower-cased extension names a bundle-like package
    // ("Big.app", "Notes.rtfd", "Disk.sparsebundle", ...).
    static bool isPackageName(std::string_view name);

private:
    struct Frame;
    // Tells the error handler; false (and the walk stopped) when it says so.
    bool report(const std::string& path, int error);
    // A frame of the open folder with its names read; null with `*error`
    // set when the listing failed (a frame is then made only when `partial`).
    std::unique_ptr<Frame> read(DirectoryHandle dir, int level, bool partial, int* error);
    bool push(std::optional<DirectoryHandle> handle, const std::string& path, int level, int openError);
    const Entry* start();
    const Entry* startMeasuring();
    // Opens and reads the folder entry just met, for a measuring walk; false
    // when it is not to be given (unreadable, or now on another device).
    bool enterMeasured(Frame& parent);
    const Entry* give(const Frame* parent);

    std::string m_root;  // full path, for errors and path()
    const DirectoryHandle* m_rootParent = nullptr;  // non-owning; set when the root is named inside it
    std::string m_rootName;
    Options m_options;
    ErrorHandler m_onError;
    std::vector<std::unique_ptr<Frame>> m_stack;
    const Frame* m_parentOfEntry = nullptr;  // the frame the entry last given was listed in; null for the root
    Entry m_entry;
    FileStatus m_status;
    std::string m_name;  // the name of a measuring walk's root or second visit
    std::uint64_t m_device = 0;
    bool m_started = false;
    bool m_stopped = false;
    bool m_descend = false;  // the entry last given is a folder to go into
    bool m_entered = false;  // a measuring walk's folder last given is open on top of the stack
};

// The calling thread's buffer for DirectoryHandle::readEntries. A listing
// copies its names out before it returns, so the walks and listings of one
// thread share it instead of each paying for a fresh 256 KiB.
std::vector<char>& listingBuffer();

}  // namespace dravik
