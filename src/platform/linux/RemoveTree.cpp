/*
 * Deletes an entry and everything beneath it without following links or leaving the parent's
 * volume. A stack of open folders replaces recursion: run handles the named entry, then repeats
 * step, which removes one listed entry, pushes a folder found there, or removes a folder whose
 * list is used up. Every deletion goes through unlinkOnce, and the first error is kept in the
 * outcome with its path. Depending on the caller's choice, an error ends the work or the remaining
 * entries are still tried.
 */
#include "platform/RemoveTree.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/FaultInjection.h"
#include "platform/FileFlags.h"
#include "platform/RelativeFileOperations.h"

namespace dravik {
namespace {

// A folder being emptied. names and typeHints grow together and share the index next, so an entry
// must be added to both.
struct Frame {
    DirectoryHandle folder;
    std::string nameInParent;
    std::vector<std::string> names;
    std::vector<FileType> typeHints;  // from the listing; unknown when the file system does not say
    std::size_t next = 0;
};

// Made for a single run, since neither the stack nor the outcome is reset.
class Remover {
public:
    Remover(const DirectoryHandle& parent, std::stop_token stop, RemoveTreeErrors onError, RemoveTreeLocks locks)
        : m_top(parent),
          m_stop(std::move(stop)),
          m_stopAtFirstError(onError == RemoveTreeErrors::stopAtFirst),
          m_clearLocks(locks == RemoveTreeLocks::clearFirst) {}

    RemoveTreeOutcome run(std::string_view name) {
        auto parentStatus = m_top.status(&m_outcome.error);
        if (!parentStatus) {
            m_outcome.errorPath = m_top.path();
            return m_outcome;
        }
        // Device and mount of the parent set the boundary that removeEntry checks, so they must be
        // known before the first entry.
        m_device = parentStatus->device;
        m_mount = parentStatus->mountID;
        if (m_stop.stop_requested()) {
            m_outcome.stopped = true;
            return m_outcome;
        }
        // For a folder this is false for now; step sets removed again once the last frame is
        // popped.
        m_outcome.removed = removeEntry(m_top, name);
        while (!m_stack.empty() && !m_outcome.stopped && !(m_stopAtFirstError && m_outcome.error != 0)) step();
        return m_outcome;
    }

private:
    // Removes a non-folder, or opens a folder and pushes it. True when the
    // entry is gone already. An entry listed as a non-folder is unlinked
    // without a look first: unlinking never follows a link nor enters
    // another volume, and one that became a folder since is refused
    // (EISDIR) and looked at.
    bool removeEntry(const DirectoryHandle& folder, std::string_view name, FileType typeHint = FileType::unknown) {
        if (typeHint != FileType::unknown && typeHint != FileType::directory) {
            int error = unlinkOnce(folder, name, 0);
            if (error == 0 || error == ENOENT) return true;
            // EISDIR and, when locks are to be cleared, EPERM are not final: the code below looks
            // at the entry, clears its flags if needed and tries again.
            if (error != EISDIR && !(m_clearLocks && error == EPERM)) {
                note(error, folder.childPath(name));
                return false;
            }
        }
        int error = 0;
        auto status = folder.statAt(name, &error);
        if (!status) {
            if (error == ENOENT) return true;
            note(error, folder.childPath(name));
            return false;
        }
        // Flags go before the type is considered, because a locked folder would also refuse the
        // removal of its own entries.
        if (m_clearLocks && (status->flags & (FileFlag::userImmutable | FileFlag::userAppend))) {
            if (int cleared = clearLockFlagsAt(folder, name)) {
                note(cleared, folder.childPath(name));
                return false;
            }
        }
        if (status->type != FileType::directory) return unlinkAt(folder, name, 0);
        // A mount id of 0 means that none was reported, and then only the device and isMountRoot
        // can tell a boundary. The mount id also catches another mount of the same device.
        if (status->device != m_device || (m_mount != 0 && status->mountID != 0 && status->mountID != m_mount) ||
            status->isMountRoot) {
            note(EXDEV, folder.childPath(name));
            return false;
        }
        auto child = DirectoryHandle::openAt(folder, name, &error);
        if (!child) {
            if (error == ENOENT) return true;
            note(error, folder.childPath(name));
            return false;
        }
        // The folder may have been swapped between the look and the open.
        auto opened = child->status(&error);
        if (!opened || opened->device != status->device || opened->inode != status->inode) {
            // EAGAIN stands for a folder that is no longer the one looked at; otherwise the failed
            // status gives the error.
            note(opened ? EAGAIN : error, child->path());
            return false;
        }
        Frame frame{std::move(*child), std::string(name), {}, {}, 0};
        std::vector<char> buffer;
        // The whole listing is read before anything is deleted, so removals cannot disturb the
        // reading. A listing that fails leaves the folder and its entries alone.
        int listError = frame.folder.readEntries(buffer, [&](const DirectoryHandle::Entry& e) {
            frame.names.emplace_back(e.name);
            frame.typeHints.push_back(e.typeHint);
            return true;
        });
        if (listError != 0) {
            note(listError, frame.folder.path());
            return false;
        }
        m_stack.push_back(std::move(frame));
        return false;  // decided when the frame is done
    }

    // Does one unit of work per call, so run can check for a stop or an error in between. The stop
    // token is looked at only before an entry, not before an emptied folder is removed.
    void step() {
        Frame& frame = m_stack.back();
        if (frame.next < frame.names.size()) {
            if (m_stop.stop_requested()) {
                m_outcome.stopped = true;
                return;
            }
            const FileType hint = frame.typeHints[frame.next];
            // The name is copied and next advanced before removeEntry, because its push may move
            // the frames. The folder reference passed along points into the stack too, so
            // removeEntry must not use it after the push.
            std::string name = frame.names[frame.next++];
            removeEntry(frame.folder, name, hint);  // may push, invalidating `frame`
            return;
        }
        Frame done = std::move(m_stack.back());
        m_stack.pop_back();
        // After the pop, the frame now on top is the parent of the finished folder; with an empty
        // stack it is the folder given by the caller.
        const DirectoryHandle& parent = m_stack.empty() ? m_top : m_stack.back().folder;
        done.folder = DirectoryHandle();
        bool gone = unlinkAt(parent, done.nameInParent, AT_REMOVEDIR);
        // Only the outermost folder decides the result; the inner ones have left their errors in
        // the outcome.
        if (m_stack.empty()) m_outcome.removed = gone;
    }

    // One unlinkat through the fault seam: 0 or the errno.
    int unlinkOnce(const DirectoryHandle& folder, std::string_view name, int flags) {
        // Asking for a current fault plan first avoids building a path for every entry in normal
        // use.
        if (fault::current()) {
            if (int injected = fault::check(fault::Operation::remove, folder.childPath(name))) return injected;
        }
        std::string n(name);
        if (::unlinkat(folder.descriptor(), n.c_str(), flags) != 0) return errno;
        // Counts entries removed here, not those found to be gone already.
        ++m_outcome.removedEntries;
        return 0;
    }

    bool unlinkAt(const DirectoryHandle& folder, std::string_view name, int flags) {
        const int error = unlinkOnce(folder, name, flags);
        // The goal is that the entry is absent, so one removed by someone else counts as a
        // success.
        if (error == 0 || error == ENOENT) return true;
        std::string full = folder.childPath(name);
        // A folder that kept an entry we could not remove is not worth a second report.
        if (!(error == ENOTEMPTY && m_outcome.error != 0)) note(error, full);
        return false;
    }

    void note(int error, const std::string& path) {
        // The first error wins, so error and errorPath always describe the same failure.
        if (m_outcome.error != 0) return;
        m_outcome.error = error;
        m_outcome.errorPath = path;
    }

    // Held by reference, so the parent must outlive the Remover. removeTreeNoFollow keeps to this
    // by using the Remover only within its own call.
    const DirectoryHandle& m_top;
    std::stop_token m_stop;
    bool m_stopAtFirstError;
    bool m_clearLocks;
    std::uint64_t m_device = 0;
    std::uint64_t m_mount = 0;
    std::vector<Frame> m_stack;
    RemoveTreeOutcome m_outcome;
};

}  // namespace

RemoveTreeOutcome removeTreeNoFollow(const DirectoryHandle& parent, std::string_view name, std::stop_token stop,
                                     RemoveTreeErrors onError, RemoveTreeLocks locks) {
    return Remover(parent, std::move(stop), onError, locks).run(name);
}

}  // namespace dravik
