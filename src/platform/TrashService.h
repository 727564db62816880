#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace dravik {

// A Trash folder that is a link, not a folder, or belongs to someone else:
// items are never moved into it.
class TrashFolderRefused : public std::runtime_error {
public:
    explicit TrashFolderRefused(const std::string& folder)
        : std::runtime_error("The Trash folder \u201c" + folder +
                             "\u201d is a link or belongs to someone else, so Dravik didn\u2019t use it."),
          m_folder(folder) {}
    const std::string& folder() const { return m_folder; }

private:
    std::string m_folder;
};

// Moves items into a Trash the freedesktop.org way: the record
// "info/<name>.trashinfo" is claimed first (created exclusively, the original
// path percent-encoded, the deletion date in local time), then the item is
// renamed into "files/<name>" without replacing anything; when that rename
// fails the record is removed again. An item is never copied: one on another
// device than its Trash fails with EXDEV and stays where it is. Missing Trash
// folders are made with mode 0700. Implementations are stateless and may be
// used from any thread.
class TrashService {
public:
    virtual ~TrashService() = default;

    // Moves `item` (an absolute, standardized path; a link is moved as the
    // link) into the home Trash when `volumeRoot` is absent, else into the
    // Trash of the volume mounted at `volumeRoot` ("<root>/.Trash/<uid>" when
    // "<root>/.Trash" is a real sticky folder, else "<root>/.Trash-<uid>").
    // Returns the path the item was given in the Trash, or nothing when the
    // move cannot be confirmed. Throws PosixError when the item or a Trash
    // folder cannot be reached or the move fails (the item stays where it
    // was), and TrashFolderRefused.
    virtual std::optional<std::string> trashItem(const std::string& item,
                                                 const std::optional<std::string>& volumeRoot) = 0;

    // Told where an item will land ("<trash>/files/<name>", nothing when the
    // Trash cannot say) before anything of the move is written, again for
    // each name tried after a clash. What it throws ends the move before
    // the record is claimed, leaving the item in place.
    using Intent = std::function<void(const std::optional<std::string>& landing)>;

    // `trashItem`, telling `intent` first. The Trash that cannot say where an
    // item will land tells nothing, then moves it.
    virtual std::optional<std::string> trashItemWithIntent(const std::string& item,
                                                           const std::optional<std::string>& volumeRoot,
                                                           const Intent& intent);

    // The freedesktop.org Trash of the person running the process.
    static TrashService& system();
};

// The ".trashinfo" record of an item in a Trash's "files" folder
// ("<trash>/info/<name>.trashinfo"); nothing for any other path.
std::optional<std::string> trashRecordPath(const std::string& trashedItem);

// The original path a ".trashinfo" record names, percent-decoding undone:
// absolute, or relative to its volume's root in a volume's Trash. An empty
// string for an empty record (claimed, never written); nothing when it cannot
// be read or names no path.
std::optional<std::string> trashRecordOriginalPath(const std::string& recordPath);

// When an item arrived in its Trash: the modification time (seconds since
// 1970, nanoseconds kept) of its ".trashinfo" record. Nothing when the path
// does not lie directly in a Trash's "files" folder or has no record. Read
// afresh at every call.
std::optional<double> trashArrivalTime(const std::string& trashedItem);

// Removes the ".trashinfo" record of an item that left its Trash's "files"
// folder again (put back or restored), so the Trash lists no ghost. A
// missing record is fine; other failures are ignored (the record only
// names a path).
void removeTrashRecord(const std::string& trashedItem);

}  // namespace dravik
