// The driver that remove_vs_rm.sh times: deleting a cleanup's copy in the
// Trash for good with the cleanup executor, against `rm -rf` of an equal
// copy. Everything lives under one bench root:
//   <root>/home/Library/Caches/item   the item, before its cleanup
//   <root>/home/.local/share/Trash    the Trash, where it is by default
//   <root>/receipt.json               the receipt of the cleanup that trashed it
//   <root>/copy                       the equal copy that rm -rf deletes
//
//   remove_driver stage <root> <files>
//       makes the item and moves it to the Trash through the executor (its
//       receipt is kept), then makes the copy for rm
//   remove_driver remove <root>
//       removes the receipt's items for good; exit 0 only when all went
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "cleanup/FileSystemCleanupExecutor.h"
#include "core/FileInspection.h"
#include "core/json/JsonCoding.h"
#include "platform/FileSystem.h"

using namespace dravik;

namespace {

void useRoot(const std::string& root) {
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/home/.local/share").c_str(), 1);
}

// `files` small files in folders of 50, as a cache folder would hold them.
void makeTree(const std::string& top, int files) {
    const int perFolder = 50;
    for (int i = 0; i < files; ++i) {
        const std::string folder = top + "/d" + std::to_string(i / perFolder);
        if (i % perFolder == 0) createDirectories(folder, 0755);
        std::ofstream(folder + "/f" + std::to_string(i)) << std::string(700 + (i % 5) * 300, 'x');
    }
}

int stage(const std::string& root, int files) {
    useRoot(root);
    const std::string item = root + "/home/Library/Caches/item";
    makeTree(item, files);
    const FileMetrics measured = FileInspection::metrics(item);
    CleanupPlanItem planned;
    planned.id = Uuid::random();
    planned.candidateID = Uuid::random();
    planned.displayName = "item";
    planned.path = item;
    planned.expectedSize = measured.allocatedSize;
    planned.expectedItemCount = measured.itemCount;
    planned.expectedModifiedAt = measured.newestModificationDate;
    planned.fileSystemIdentity = FileInspection::quickStamp(item).identity;
    CleanupPlan plan;
    plan.id = Uuid::random();
    plan.createdAt = Date::now();
    plan.items.push_back(planned);

    FileSystemCleanupExecutor executor(root + "/home", FileSystemScanScope::home());
    const CleanupRecord receipt = executor.execute(plan, Uuid::random(), {}).record;
    if (receipt.recoveryItems.size() != 1) {
        std::fprintf(stderr, "the item did not reach the Trash: %s\n",
                     receipt.failures.empty() ? "?" : receipt.failures[0].reason.c_str());
        return 1;
    }
    std::ofstream(root + "/receipt.json") << json::encodeCompact(Json(receipt));
    makeTree(root + "/copy", files);
    return 0;
}

int removeForGood(const std::string& root) {
    useRoot(root);
    std::ifstream in(root + "/receipt.json");
    std::stringstream text;
    text << in.rdbuf();
    const auto receipt = json::decodeText<CleanupRecord>(text.str());
    FileSystemCleanupExecutor executor(root + "/home", FileSystemScanScope::home());
    const PermanentRemovalExecution result = executor.permanentlyRemove(receipt);
    if (result.removedItemIDs.size() != receipt.recoveryItems.size()) {
        std::fprintf(stderr, "not removed: %s\n", result.failures.empty() ? "?" : result.failures[0].reason.c_str());
        return 1;
    }
    std::printf("%lld bytes, %lld files\n", static_cast<long long>(result.removedBytes),
                static_cast<long long>(result.removedItemCount));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "stage" && argc == 4) return stage(argv[2], std::atoi(argv[3]));
    if (command == "remove" && argc == 3) return removeForGood(argv[2]);
    std::fprintf(stderr, "usage: %s stage ROOT FILES | remove ROOT\n", argv[0]);
    return 2;
}
