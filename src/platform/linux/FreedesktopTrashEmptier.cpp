/*
 * Empties the Trash folders it is given and counts what is still in them afterwards. The system
 * instance looks up the home Trash and those of local mounts anew for each emptying. emptyTrash
 * takes the folders one after another and hands each to emptyOne, which deletes what "files" holds
 * and then the matching records in "info". One TrashRun gathers the count, the first read error
 * and the stop flag across the folders, and the reply is built from it at the end.
 */
#include <cerrno>
#include <set>
#include <vector>

#include "platform/DirectoryHandle.h"
#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/MountTable.h"
#include "platform/RemoveTree.h"
#include "platform/TrashEmptier.h"
#include "platform/TrashLocations.h"

#include <unistd.h>

namespace dravik {
namespace {

struct TrashRun {
    std::int64_t left = 0;
    int error = 0;  // the first folder that could not be read
    std::string errorPath;
    bool stopped = false;

    // Only the first error is kept, together with its path, so the message never pairs one folder
    // with another's errno. Zero stands for "no error yet", so `e` must not be zero.
    void note(int e, const std::string& path) {
        if (error != 0) return;
        error = e;
        errorPath = path;
    }
};

// The names are copied out before the caller acts on them, so entries can be removed without
// disturbing a listing in progress. With a nonzero `error` the names may be incomplete.
std::vector<std::string> entryNames(const DirectoryHandle& folder, int& error) {
    std::vector<std::string> names;
    std::vector<char> buffer;
    error = folder.readEntries(buffer, [&](const DirectoryHandle::Entry& e) {
        names.emplace_back(e.name);
        return true;
    });
    return names;
}

void removeRecord(const std::optional<DirectoryHandle>& info, const std::string& name) {
    if (!info) return;
    const std::string record = name + ".trashinfo";
    if (fault::check(fault::Operation::remove, info->childPath(record)) != 0) return;
    ::unlinkat(info->descriptor(), record.c_str(), 0);  // a missing record is fine
}

// A missing base or "files" folder counts as an empty Trash. Any other failure to open or list is
// noted, and the folder then adds nothing to `left`.
void emptyOne(const TrashLocations::Trash& trash, const std::stop_token& stop, TrashRun& run) {
    int error = 0;
    auto base = DirectoryHandle::open(trash.base, &error);
    if (!base) {
        if (error != ENOENT) run.note(error, trash.base);
        return;
    }
    auto files = DirectoryHandle::openAt(*base, "files", &error);
    if (!files) {
        if (error != ENOENT) run.note(error, trash.files());
        return;
    }
    auto info = DirectoryHandle::openAt(*base, "info");
    auto names = entryNames(*files, error);
    if (error != 0) {
        run.note(error, trash.files());
        return;
    }
    for (const auto& name : names) {
        if (run.stopped || stop.stop_requested()) {
            run.stopped = true;
            break;
        }
        RemoveTreeOutcome outcome = removeTreeNoFollow(*files, name, stop);
        if (outcome.stopped) run.stopped = true;
        // The record goes only after its entry is gone, so an entry that stays keeps its record.
        if (outcome.removed) removeRecord(info, name);
    }
    // Count what is left from the folder itself: entries that stayed, and any
    // that arrived while we worked.
    auto remaining = entryNames(*files, error);
    if (error != 0) {
        run.note(error, trash.files());
        return;
    }
    // With ten entries listed, two that would not go and one that arrived meanwhile, this adds 3.
    run.left += static_cast<std::int64_t>(remaining.size());
}

class FreedesktopTrashEmptier final : public TrashEmptier {
public:
    explicit FreedesktopTrashEmptier(std::function<std::vector<TrashLocations::Trash>()> folders)
        : m_folders(std::move(folders)) {}

    TrashEmptierReply emptyTrash(std::stop_token stop) override {
        TrashRun run;
        for (const auto& trash : m_folders()) {
            if (stop.stop_requested()) run.stopped = true;
            // After a stop the other folders are still counted but not emptied; one that cannot be
            // opened adds nothing.
            if (run.stopped) {
                int error = 0;
                if (auto files = DirectoryHandle::open(trash.files()))
                    run.left += static_cast<std::int64_t>(entryNames(*files, error).size());
                continue;
            }
            emptyOne(trash, stop, run);
        }
        TrashEmptierReply reply;
        reply.itemsLeft = run.left;
        // A stop outranks a read error, and itemsLeft is set in either case.
        if (run.stopped) {
            reply.kind = TrashEmptierReply::Kind::failed;
            reply.errorNumber = kStoppedErrorNumber;
            reply.errorMessage = "The emptying was stopped.";
        } else if (run.error != 0) {
            reply.kind = TrashEmptierReply::Kind::failed;
            reply.errorMessage = "The Trash folder " + run.errorPath + " could not be read: " + errnoText(run.error) + ".";
        } else {
            // Entries that stayed are no failure here: the answer is their number, "0" when all
            // went.
            reply.answer = std::to_string(run.left);
        }
        return reply;
    }

private:
    std::function<std::vector<TrashLocations::Trash>()> m_folders;
};

}  // namespace

std::vector<TrashLocations::Trash> TrashEmptier::existingTrashFolders(const std::vector<MountEntry>& mounts) {
    std::vector<TrashLocations::Trash> all{TrashLocations::home()};
    const std::uint32_t uid = TrashLocations::currentUserID();
    for (const auto& mount : mounts) {
        if (!mount.isLocal()) continue;  // a network share may hang, and its Trash is its server's business
        for (auto& trash : TrashLocations::allForVolume(mount.mountPoint, uid)) all.push_back(std::move(trash));
    }
    std::vector<TrashLocations::Trash> existing;
    std::set<std::string> seen;
    for (auto& trash : all) {
        // Two mounts can lead to the same base; a second visit would count its items twice.
        if (!seen.insert(trash.base).second) continue;
        auto status = statNoFollow(trash.base);
        if (status && status->type == FileType::directory) existing.push_back(std::move(trash));
    }
    return existing;
}

std::unique_ptr<TrashEmptier> TrashEmptier::overFolders(std::function<std::vector<TrashLocations::Trash>()> folders) {
    return std::make_unique<FreedesktopTrashEmptier>(std::move(folders));
}

TrashEmptier& TrashEmptier::system() {
    static FreedesktopTrashEmptier emptier([] {
        // With an unreadable mount table only the home Trash is considered.
        return existingTrashFolders(MountTable::current().value_or(std::vector<MountEntry>{}));
    });
    return emptier;
}

}  // namespace dravik
