#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Environment.h"
#include "FakeVolumeInfoProvider.h"
#include "FaultFs.h"
#include "TempTree.h"
#include "cleanup/FileSystemCleanupExecutor.h"
#include "core/CleanupPlan.h"
#include "core/FileInspection.h"
#include "core/PathRules.h"
#include "platform/DirectoryEnumerator.h"
#include "platform/FileSystem.h"
#include "platform/TrashLocations.h"
#include "platform/TrashService.h"

namespace dravik::test {

// The reasons the executor writes, as the person reads them.
namespace reason {
inline const std::string unsafe = "Dravik can\u2019t clean this location.";
inline const std::string missing = "The item moved or no longer exists.";
inline const std::string notAllowed = "The system did not allow this item to be moved.";
inline const std::string notApproved =
    "The item at this location is not the one that was approved. Scan again before cleaning it.";
inline const std::string changedWhileValidating =
    "The item changed while Dravik was validating it. Scan again before cleaning it.";
inline const std::string changedAfterScan = "The item changed after the scan. Scan again before cleaning it.";
inline const std::string crossesLink =
    "The path now crosses a link or another mounted volume, so Dravik left it alone.";
inline const std::string containsVolume = "This item contains another mounted volume, so Dravik left it alone.";
inline const std::string notConfirmed = "The system did not confirm the move to Trash.";
inline const std::string cancelled = "Cleanup was cancelled before this item was moved.";
inline const std::string stopped = "Dravik stopped before this item was moved.";
inline const std::string planMismatch =
    "The cleanup plan no longer matches this volume. Reconnect it and scan again.";
inline const std::string mountedElsewhere =
    "This volume mounted at a different location after the scan. Scan it again before cleaning.";
inline const std::string putBack =
    "Something else took this item's place just before it moved. Dravik put it back. Scan again before cleaning it.";
inline const std::string leftInTrash =
    "Something else took this item's place just before it moved, and couldn't go back. It's in Trash; restore it "
    "from this receipt.";
inline const std::string ioError = "The operation couldn\u2019t be completed. Input/output error.";
}  // namespace reason

// A plan item for what is at `path` now, as the planner would make it from
// a fresh scan.
inline CleanupPlanItem planItemFor(const std::string& path, ScanCategory category, const std::string& displayName) {
    const FileMetrics measured = FileInspection::metrics(path);
    CleanupPlanItem item;
    item.id = Uuid::random();
    item.candidateID = Uuid::random();
    item.displayName = displayName;
    item.path = path;
    item.category = category;
    item.expectedSize = measured.allocatedSize;
    item.expectedItemCount = measured.itemCount;
    item.expectedModifiedAt = measured.newestModificationDate;
    item.fileSystemIdentity = FileInspection::quickStamp(path).identity;
    item.impact = "Rebuilt when needed.";
    return item;
}

inline CleanupPlan planOf(std::vector<CleanupPlanItem> items, std::optional<std::string> volumeID = std::nullopt,
                          std::optional<std::string> volumeRootPath = std::nullopt) {
    CleanupPlan plan;
    plan.id = Uuid::random();
    plan.snapshotID = Uuid::random();
    plan.createdAt = Date::now();
    plan.items = std::move(items);
    plan.volumeID = std::move(volumeID);
    plan.volumeName = plan.volumeID ? std::optional<std::string>("Stick") : std::nullopt;
    plan.volumeRootPath = std::move(volumeRootPath);
    return plan;
}

// Every entry below `root` as "path inode type size", links not followed:
// two equal lists mean nothing there was touched. Read past any installed
// fault injector, whose hooks count the executor's own calls.
inline std::vector<std::string> diskState(const std::string& root) {
    fault::Injector* injector = fault::current();
    fault::install(nullptr);
    std::vector<std::string> lines;
    DirectoryEnumerator walk(root, {}, [](const std::string&, int) { return true; });
    while (const auto* entry = walk.next()) {
        if (!entry->status) continue;
        lines.push_back(walk.path() + " " + std::to_string(entry->status->inode) + " " +
                        std::to_string(static_cast<int>(entry->status->type)) + " " +
                        std::to_string(entry->status->size));
    }
    fault::install(injector);
    std::sort(lines.begin(), lines.end());
    return lines;
}

inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    auto handle = DirectoryHandle::open(folder);
    if (!handle) return names;
    std::vector<char> buffer;
    handle->readEntries(buffer, [&](const DirectoryHandle::Entry& e) {
        names.emplace_back(e.name);
        return true;
    });
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `action` right before the `nth` (from 1) operation `op` on exactly `path`.
inline void beforeNth(FaultFs& faults, fault::Operation op, const std::string& path, int nth,
                      std::function<void()> action) {
    if (nth <= 1) {
        faults.before(op, path, std::move(action));
        return;
    }
    faults.before(op, path, [&faults, op, path, nth, action] { beforeNth(faults, op, path, nth - 1, action); });
}

// Puts another folder where `path` was; the original goes aside.
inline void swapForAnotherFolder(const std::string& path) {
    renamePath(path, path + ".aside");
    createDirectories(path);
}

// What the callbacks of one run saw.
struct RunLog {
    std::vector<CleanupProgressState> progress;
    std::vector<CleanupRecord> checkpoints;

    FileSystemCleanupExecutor::Progress onProgress() {
        return [this](const CleanupProgressState& s) { progress.push_back(s); };
    }
    FileSystemCleanupExecutor::Checkpoint onCheckpoint() {
        return [this](const CleanupRecord& r) { checkpoints.push_back(r); };
    }
};

// A Trash that receives something other than the item it is asked to take
// (the decoy), the way a racing process would make it happen: either the
// decoy takes the item's place first (the item goes aside), or the decoy is
// taken from where it lies and the item stays.
class SubstitutingTrashService final : public TrashService {
public:
    enum class Mode { takesThePlace, takenInstead };
    SubstitutingTrashService(std::string decoy, Mode mode) : m_decoy(std::move(decoy)), m_mode(mode) {}

    std::optional<std::string> trashItem(const std::string& item,
                                         const std::optional<std::string>& volumeRoot) override {
        if (m_mode == Mode::takenInstead) return TrashService::system().trashItem(m_decoy, volumeRoot);
        renamePath(item, item + ".aside");
        renamePath(m_decoy, item);
        return TrashService::system().trashItem(item, volumeRoot);
    }

private:
    std::string m_decoy;
    Mode m_mode;
};

// A Trash that moves nothing and tells no place.
class SilentTrashService final : public TrashService {
public:
    std::optional<std::string> trashItem(const std::string&, const std::optional<std::string>&) override {
        return std::nullopt;
    }
};

// A home folder with a few application caches, fresh for each test.
struct CacheHome {
    TempTree tree;
    EnvironmentGuard environment{tree.root()};
    std::string home = environment.home();
    TrashLocations::Trash trash = TrashLocations::home();

    // "<home>/Library/Caches/<name>" with two files and a nested folder.
    std::string makeCache(const std::string& name, std::int64_t bytes = 8192) const {
        const std::string relative = "home/Library/Caches/" + name;
        tree.makeAllocatedFile(relative + "/a.bin", bytes);
        tree.makeAllocatedFile(relative + "/sub/b.bin", 4096);
        tree.writeFile(relative + "/sub/deeper/c.txt", "c");
        return tree.path(relative);
    }
    std::string cachePath(const std::string& name) const { return tree.path("home/Library/Caches/" + name); }
};

// A volume other than the startup volume, mounted at a folder of the test.
struct ExternalVolume {
    TempTree tree;
    EnvironmentGuard environment{tree.root()};
    std::string root = tree.makeDir("Stick");
    FakeVolumeInfoProvider volumes;
    std::string trashFiles = root + "/.Trash-" + std::to_string(TrashLocations::currentUserID()) + "/files";

    ExternalVolume() { volumes.identities[root] = VolumeIdentityValues{std::string("5A1D-UUID"), std::nullopt}; }

    std::string makeItem(const std::string& name) const {
        tree.makeAllocatedFile("Stick/" + name + "/video.mov", 32768);
        return tree.path("Stick/" + name);
    }
    FileSystemCleanupExecutor executor() {
        return {root, FileSystemScanScope::volume("Stick"), TrashService::system(), volumes};
    }
    CleanupPlan plan(std::vector<CleanupPlanItem> items) const { return planOf(std::move(items), "5A1D-UUID", root); }
    // The same volume mounted again at "<tree>/<folder>".
    void remountAt(const std::string& folder) {
        const std::string moved = tree.path(folder);
        renamePath(root, moved);
        volumes.identities.erase(root);
        root = moved;
        trashFiles = root + "/.Trash-" + std::to_string(TrashLocations::currentUserID()) + "/files";
        volumes.identities[root] = VolumeIdentityValues{std::string("5A1D-UUID"), std::nullopt};
    }
};

}  // namespace dravik::test
