#include "partitioning/conversion/VolumeWalk.h"

#include <algorithm>
#include <deque>
#include <optional>

#include "core/TextRules.h"
#include "partitioning/conversion/FormatConversion.h"
#include "platform/RelativeFileOperations.h"

namespace dravik::FormatConversion {
namespace {

// An entry, or a folder as it was opened, on the volume of the top: the same
// device, no mount root, and the same mount where the kernel tells mounts.
bool onVolume(const FileStatus& status, const FileStatus& top) {
    if (status.device != top.device || status.isMountRoot) return false;
    return status.mountID == 0 || top.mountID == 0 || status.mountID == top.mountID;
}

// One open folder of the walk and how far its entries have been visited.
struct Frame {
    std::string path;
    std::string name;
    DirectoryHandle handle;
    std::vector<std::string> names;
    std::size_t next = 0;
};

// Lists `handle` into `names`; the error number, or 0.
int list(const DirectoryHandle& handle, NameOrder order, std::vector<std::string>& names) {
    int error = 0;
    names = entryNames(handle, &error);
    if (error == 0 && order == NameOrder::sorted) std::sort(names.begin(), names.end());
    return error;
}

std::string shown(const std::string& path) { return path.empty() ? "/" : repairedUTF8(path); }

}  // namespace

std::vector<UnreadableFolder> walkVolume(const std::string& mountPoint, VolumeWalkVisitor& visitor,
                                         const ConversionCancellation& cancellation, NameOrder order) {
    using Folder = VolumeWalkVisitor::Folder;
    std::vector<UnreadableFolder> unreadable;
    int error = 0;
    auto top = DirectoryHandle::open(mountPoint, &error);
    std::optional<FileStatus> topStatus;
    if (top) topStatus = top->status(&error);
    std::vector<std::string> names;
    if (top && topStatus) error = list(*top, order, names);
    if (!top || !topStatus || error != 0) return {{"", error}};

    // A deque: adding a frame leaves the folders of the frames above it in place.
    std::deque<Frame> frames;
    frames.push_back(Frame{"", "", std::move(*top), std::move(names)});
    visitor.enter(Folder{frames.back().path, frames.back().handle, nullptr, {}});
    std::string path;  // reused: most entries need no path of their own
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next == frame.names.size()) {
            const DirectoryHandle* parent = frames.size() >= 2 ? &frames[frames.size() - 2].handle : nullptr;
            visitor.leave(Folder{frame.path, frame.handle, parent, frame.name});
            frames.pop_back();
            continue;
        }
        const std::string& name = frame.names[frame.next++];
        if (frames.size() == 1 && systemFolders().contains(name)) continue;
        cancellation.throwIfCancelled();
        path.assign(frame.path).append("/").append(name);
        const auto status = frame.handle.statAt(name);
        if (status && !onVolume(*status, *topStatus)) continue;  // a mount inside: not this volume's
        const bool into =
            visitor.visit(VolumeWalkVisitor::Entry{path, frame.handle, name, status ? &*status : nullptr});
        if (!into || !status || status->type != FileType::directory) continue;

        // Opened without following: a folder swapped for a link since its
        // lstat is refused, and one that became a mount is not entered.
        int openError = 0;
        auto child = DirectoryHandle::openAt(frame.handle, name, &openError);
        std::optional<FileStatus> opened;
        if (child) opened = child->status(&openError);
        if (child && opened && !onVolume(*opened, *topStatus)) openError = EXDEV;
        if (child && opened && openError == 0) openError = list(*child, order, names);
        if (!child || !opened || openError != 0) {
            unreadable.push_back({path, openError});
            continue;
        }
        frames.push_back(Frame{path, name, std::move(*child), std::move(names)});
        visitor.enter(Folder{frames.back().path, frames.back().handle, &frame.handle, frames.back().name});
    }
    return unreadable;
}

std::string unreadableProblem(std::size_t count, const std::string& first) {
    return "Dravik can’t read " + std::to_string(count) + " items, such as " + first +
           ". Fix their permissions, then try again.";
}

GrowError unreadableFolders(const std::vector<UnreadableFolder>& folders) {
    const UnreadableFolder& first = folders.front();
    const std::string reason = errnoText(first.error);
    if (folders.size() == 1)
        return GrowError("Dravik can’t read the folder " + shown(first.path) + ": " + reason +
                         ". Nothing more was deleted. Make it readable, then carry on");
    return GrowError("Dravik can’t read " + std::to_string(folders.size()) + " folders, such as " + shown(first.path) +
                     ": " + reason + ". Nothing more was deleted. Make them readable, then carry on");
}

void requireReadable(const std::vector<UnreadableFolder>& folders) {
    if (!folders.empty()) throw unreadableFolders(folders);
}

}  // namespace dravik::FormatConversion
