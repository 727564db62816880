// The driver that execute_vs_mv.sh times: moving a plan of cache folders to
// the Trash with the cleanup executor, against `du -s` plus `mv` of the same
// folders. Everything lives under one bench root:
//   <root>/home/Library/Caches/cache-NNN   the items
//   <root>/data/Trash                      the Trash (XDG_DATA_HOME=<root>/data)
//   <root>/moved                           where the mv baseline puts them
//   <root>/plan.json                       the plan, measured afresh by `plan`
//
//   execute_driver make <root> <folders> <files>
//   execute_driver plan <root>      puts every item back, then measures the plan
//   execute_driver execute <root> [journal|checkpoints]
//                                   runs the plan; exit 0 only when every item moved.
//                                   With "journal" it keeps the journal as the
//                                   model does (<root>/support): each item named
//                                   before it moves, then marked moved. With
//                                   "checkpoints" it writes the journal only
//                                   after each move, as before items were named.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "cleanup/FileSystemCleanupExecutor.h"
#include "cleanup/HistoryStore.h"
#include "core/FileInspection.h"
#include "core/json/JsonCoding.h"
#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"
#include "platform/TrashService.h"

using namespace dravik;

namespace {

std::string caches(const std::string& root) { return root + "/home/Library/Caches"; }

void useRoot(const std::string& root) {
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
}

std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    auto handle = DirectoryHandle::open(folder);
    if (!handle) return out;
    std::vector<char> buffer;
    handle->readEntries(buffer, [&](const DirectoryHandle::Entry& e) {
        out.emplace_back(e.name);
        return true;
    });
    std::sort(out.begin(), out.end());
    return out;
}

int make(const std::string& root, int folders, int files) {
    const int perSub = 50;
    for (int f = 0; f < folders; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "cache-%03d", f);
        const std::string item = caches(root) + "/" + name;
        for (int i = 0; i < files; ++i) {
            const std::string sub = item + "/d" + std::to_string(i / perSub);
            if (i % perSub == 0) createDirectories(sub, 0755);
            std::ofstream(sub + "/f" + std::to_string(i)) << std::string(700 + (i % 5) * 300, 'x');
        }
    }
    createDirectories(root + "/moved", 0755);
    return 0;
}

int plan(const std::string& root) {
    useRoot(root);
    const std::string files = root + "/data/Trash/files";
    for (const auto& name : names(files)) {
        renamePath(files + "/" + name, caches(root) + "/" + name);
        removeTrashRecord(files + "/" + name);
    }
    for (const auto& name : names(root + "/moved")) renamePath(root + "/moved/" + name, caches(root) + "/" + name);

    CleanupPlan plan;
    plan.id = Uuid::random();
    plan.createdAt = Date::now();
    for (const auto& name : names(caches(root))) {
        const std::string path = caches(root) + "/" + name;
        const FileMetrics measured = FileInspection::metrics(path);
        CleanupPlanItem item;
        item.id = Uuid::random();
        item.candidateID = Uuid::random();
        item.displayName = name;
        item.path = path;
        item.expectedSize = measured.allocatedSize;
        item.expectedItemCount = measured.itemCount;
        item.expectedModifiedAt = measured.newestModificationDate;
        item.fileSystemIdentity = FileInspection::quickStamp(path).identity;
        plan.items.push_back(std::move(item));
    }
    std::ofstream(root + "/plan.json") << json::encodeCompact(Json(plan));
    return 0;
}

enum class Journal { none, checkpoints, namedAhead };

int execute(const std::string& root, Journal journal) {
    useRoot(root);
    std::ifstream in(root + "/plan.json");
    std::stringstream text;
    text << in.rdbuf();
    const auto plan = json::decodeText<CleanupPlan>(text.str());
    FileSystemCleanupExecutor executor(root + "/home", FileSystemScanScope::home());
    HistoryStore store(root + "/support");
    FileSystemCleanupExecutor::Checkpoint checkpoint;
    FileSystemCleanupExecutor::WriteAhead ahead;
    if (journal != Journal::none)
        checkpoint = [&](const CleanupRecord& record) { store.saveJournal(CleanupJournal::cleanup(record)); };
    if (journal == Journal::namedAhead)
        ahead = [&](const CleanupRecord& record, const PendingTrashMove& pending) {
            store.saveJournal(CleanupJournal::cleanup(record, pending));
        };
    const CleanupRecord receipt = executor.execute(plan, Uuid::random(), {}, {}, checkpoint, {}, ahead).record;
    store.clearJournal();
    if (!receipt.failures.empty()) {
        std::fprintf(stderr, "%s: %s\n", receipt.failures[0].displayName.c_str(), receipt.failures[0].reason.c_str());
        return 1;
    }
    std::printf("%zu items, %lld files, %lld bytes\n", receipt.recoveryItems.size(),
                static_cast<long long>(receipt.movedItemCount), static_cast<long long>(receipt.movedBytes));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make" && argc == 5) return make(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (command == "plan" && argc == 3) return plan(argv[2]);
    const std::string mode = argc == 4 ? argv[3] : "";
    if (command == "execute" && argc == 3) return execute(argv[2], Journal::none);
    if (command == "execute" && argc == 4 && mode == "checkpoints") return execute(argv[2], Journal::checkpoints);
    if (command == "execute" && argc == 4 && mode == "journal") return execute(argv[2], Journal::namedAhead);
    std::fprintf(stderr, "usage: %s make ROOT FOLDERS FILES | plan ROOT | execute ROOT [journal|checkpoints]\n",
                 argv[0]);
    return 2;
}
