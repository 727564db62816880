// The pieces of copying in rounds that the driver and the verification
// share: which files wait, and deleting originals whose copies were checked.
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "exfatgrow/GrowError.h"
#include "partitioning/conversion/FormatConversion.h"
#include "partitioning/conversion/TreeCopier.h"
#include "partitioning/conversion/VolumeWalk.h"
#include "platform/FileFlags.h"
#include "platform/RelativeFileOperations.h"
#include "platform/RemoveTree.h"

namespace dravik::FormatConversion {
namespace {

constexpr std::uint32_t kLockFlags = FileFlag::userImmutable | FileFlag::userAppend;

// The folder holding the relative path `path` below the open top `root`,
// never through a link or into another mount, and the last name.
std::optional<DirectoryHandle> folderOf(const DirectoryHandle& root, const std::string& path, std::string& name,
                                        int* error = nullptr) {
    auto [folder, last] = splitRelativePath(path);
    name = std::move(last);
    if (name.empty() || !isPlainRelativePath(name)) {
        if (error) *error = EINVAL;
        return std::nullopt;
    }
    return openDirectoryBeneath(root, folder, error, MountCrossing::refused);
}

// The same through a cursor that keeps the last folder open.
const DirectoryHandle* folderOf(FolderCursor& folders, const std::string& path, std::string& name) {
    auto [folder, last] = splitRelativePath(path);
    name = std::move(last);
    if (name.empty() || !isPlainRelativePath(name)) return nullptr;
    return folders.at(folder);
}

// Deletes `name` in `folder` (at `full`) unless it changed after its check.
bool deleteOriginalAt(const DirectoryHandle& folder, const std::string& name, const std::string& full,
                      const FileStamp& stamp) {
    const auto status = folder.statAt(name);
    // Changed after its check: it stays.
    if (!status || FileStamp::of(*status) != stamp) return false;
    if (status->flags & kLockFlags) clearLockFlagsAt(folder, name);
    int error = removeFileAt(folder, name);
    if (error == 0) return true;
    if (error == EPERM && folder.status()) {
        clearLockFlagsAt(folder, ".");
        error = removeFileAt(folder, name);
        if (error == 0) return true;
    }
    throw GrowError("Couldn’t delete " + full + " after copying it: " + errnoText(error));
}

// What deleting a round's originals did.
struct Deletion {
    std::vector<char> deleted;   // per file; bytes, not bits: threads write neighbours at once
    std::exception_ptr failure;  // the first GrowError
    std::exception_ptr other;    // the first other exception
};

// Eight took about 40 % off a round's unlinks on ext4, four about 30 %.
constexpr std::size_t kDeletingThreads = 8;

// Deletes `files` (relative to the open `top`, at `source`) unless they
// changed after their check. Runs of one folder go to one thread, several
// folders at once: an unlink mostly waits on the file system's journal, and
// the unlinks of one folder queue on its lock anyway. The first failure
// stops every thread before its next file.
Deletion deleteInFolders(const DirectoryHandle& top, const std::string& source,
                         const std::vector<std::pair<std::string, FileStamp>>& files) {
    // Runs of consecutive files in one folder, as the checked list holds them.
    const auto folderOfFile = [&](std::size_t i) {
        const std::string_view path = files[i].first;
        return path.substr(0, path.rfind('/') + 1);
    };
    std::vector<std::pair<std::size_t, std::size_t>> runs;  // [first, end)
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!runs.empty() && folderOfFile(runs.back().first) == folderOfFile(i))
            runs.back().second = i + 1;
        else
            runs.emplace_back(i, i + 1);
    }

    Deletion out;
    out.deleted.assign(files.size(), 0);
    std::mutex failureLock;
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> nextRun{0};
    const auto work = [&] {
        // Each file's flag is written by the one thread that takes its run.
        try {
            FolderCursor folders(top);
            for (std::size_t run; !stop.load() && (run = nextRun.fetch_add(1)) < runs.size();) {
                for (std::size_t i = runs[run].first; i < runs[run].second && !stop.load(); ++i) {
                    std::string name;
                    const DirectoryHandle* folder = folderOf(folders, files[i].first, name);
                    if (folder && deleteOriginalAt(*folder, name, source + files[i].first, files[i].second))
                        out.deleted[i] = 1;
                }
            }
        } catch (const GrowError&) {
            std::lock_guard guard(failureLock);
            if (!out.failure && !out.other) out.failure = std::current_exception();
            stop = true;
        } catch (...) {
            // Not handled here: deleteOriginals throws it again on the
            // calling thread once every helper is joined.
            std::lock_guard guard(failureLock);
            if (!out.other) out.other = std::current_exception();
            stop = true;
        }
    };
    {
        std::vector<std::jthread> helpers;
        const std::size_t wanted = std::min(kDeletingThreads, runs.size());
        for (std::size_t t = 1; t < wanted; ++t) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // no more threads: those that started do the work
            }
        }
        work();
    }  // joins the helpers
    return out;
}

}  // namespace

FilesToCopy filesToCopy(const std::string& source, const std::string& target,
                        const ConversionCancellation& cancellation) {
    // The target folder of each source folder on the walk's way down, and the
    // names it lists: only a name the target folder lists can have a copy,
    // so the rest wait without a look at the target each (most files wait,
    // every pass).
    struct Listing final : VolumeWalkVisitor {
        struct There {
            std::optional<DirectoryHandle> folder;
            std::vector<std::string> names;  // sorted
        };
        explicit Listing(std::optional<DirectoryHandle> top) : targetTop(std::move(top)) {}

        void enter(const Folder& folder) override {
            There there;
            if (!folder.parent) {
                if (targetTop) there.folder = openDirectoryBeneath(*targetTop, "", nullptr, MountCrossing::refused);
            } else if (targets.back().folder) {
                there.folder = DirectoryHandle::openAt(*targets.back().folder, folder.name);
            }
            if (there.folder) {
                int error = 0;
                there.names = entryNames(*there.folder, &error);
                // Unlistable: nothing there counts as copied, and the copier
                // itself skips a copy it finds complete.
                if (error != 0) there.names.clear();
                std::sort(there.names.begin(), there.names.end());
            }
            targets.push_back(std::move(there));
        }
        void leave(const Folder&) override { targets.pop_back(); }

        bool visit(const Entry& entry) override {
            const FileStatus* status = entry.status;
            if (!status) return false;
            if (status->type == FileType::directory) return true;
            if (status->type != FileType::regular) return false;
            const There& there = targets.back();
            std::optional<FileStatus> copy;
            if (there.folder && std::binary_search(there.names.begin(), there.names.end(), entry.name))
                copy = there.folder->statAt(entry.name);
            if (!copy || copy->size != status->size || copy->modifiedTime.seconds != status->modifiedTime.seconds)
                result.waiting.emplace_back(entry.path, status->size);
            else
                result.copied.push_back(entry.path);
            return false;
        }

        std::optional<DirectoryHandle> targetTop;
        std::vector<There> targets;
        FilesToCopy result;
    } listing(DirectoryHandle::open(target));
    listing.result.unreadable = walkVolume(source, listing, cancellation, NameOrder::sorted);
    return std::move(listing.result);
}

void discardMismatchedCopies(const std::vector<std::string>& paths, const std::string& target,
                             const std::string& source, const MovedFiles::Map& moved) {
    const auto sourceTop = DirectoryHandle::open(source);
    const auto targetTop = DirectoryHandle::open(target);
    if (!targetTop) return;
    for (const std::string& path : paths) {
        std::string name;
        if (const auto it = moved.find(path); it != moved.end()) {
            // Its original is gone or was replaced: the copy may be the only one left.
            std::optional<FileStatus> original;
            if (sourceTop) {
                if (auto folder = folderOf(*sourceTop, path, name)) original = folder->statAt(name);
            }
            if (!original || original->inode != it->second) continue;
        }
        auto folder = folderOf(*targetTop, path, name);
        if (!folder) continue;
        const auto copy = folder->statAt(name);
        if (!copy || copy->type != FileType::regular) continue;
        if (const auto status = folder->status(); status && (status->flags & kLockFlags)) clearLockFlagsAt(*folder, ".");
        // A copy that stays is checked again, and copied again, by a later pass.
        removeTreeNoFollow(*folder, name, {}, RemoveTreeErrors::stopAtFirst, RemoveTreeLocks::clearFirst);
    }
}

bool deleteOriginal(const std::string& root, const std::string& relative, const FileStamp& stamp) {
    const auto top = DirectoryHandle::open(root);
    if (!top) return false;
    std::string name;
    auto folder = folderOf(*top, relative, name);
    if (!folder) return false;
    return deleteOriginalAt(*folder, name, root + relative, stamp);
}

void deleteOriginals(const std::vector<std::pair<std::string, FileStamp>>& matched, const std::string& source,
                     const MovedFiles& movedFiles, MovedFiles::Map& moved) {
    std::vector<std::pair<std::string, FileStamp>> unchanged;
    const auto top = DirectoryHandle::open(source);
    if (top) {
        FolderCursor folders(*top);
        for (const auto& entry : matched) {
            std::string name;
            const DirectoryHandle* folder = folderOf(folders, entry.first, name);
            if (!folder) continue;
            const auto status = folder->statAt(name);
            if (status && FileStamp::of(*status) == entry.second) unchanged.push_back(entry);
        }
    }
    if (unchanged.empty()) return;
    std::vector<MovedFile> records;
    for (const auto& [path, stamp] : unchanged) records.push_back({path, stamp.inode});
    movedFiles.add(records);  // durable before anything is deleted

    const Deletion deletion = deleteInFolders(*top, source, unchanged);
    for (std::size_t i = 0; i < unchanged.size(); ++i)
        if (deletion.deleted[i]) moved[unchanged[i].first] = unchanged[i].second.inode;
    // Any exception but a failed deletion ends the call as a crash would:
    // nothing more is written.
    if (deletion.other) std::rethrow_exception(deletion.other);
    movedFiles.save(moved);  // the record is saved first, then the failure is passed on
    if (deletion.failure) std::rethrow_exception(deletion.failure);
}

}  // namespace dravik::FormatConversion
