/*
 * Runs a compression action over folders on the shared parallel walk, and separately sweeps
 * folders for working copies an interrupted run left behind. In a run, the prepared exclusions and
 * the space ledger are made once and shared, while each worker thread rewrites files through a
 * writer of its own. The sweep has its own depth-first loop: it lists a directory, settles
 * doubtful entries by their status, queues subfolders and then clears the leftovers found.
 */
#include "compression/CompressionWriter.h"

#include "compression/CompressionLeftovers.h"
#include "compression/CompressionWork.h"

namespace dravik {

std::vector<CompressionRunItem> CompressionWriter::run(CompressionAction action,
                                                       const std::vector<CompressionFolder>& folders,
                                                       const std::vector<std::string>& exclusions,
                                                       Date leftoversBefore, const DiskScanCancellation& cancellation,
                                                       const Options& options,
                                                       const std::function<void(const CompressionRunItem&)>& progress,
                                                       const CompressionEnvironment& environment) {
    // The writers keep references to this and to the ledger below; both outlive them because walk
    // joins its threads before it returns.
    const SafePathPolicy::PreparedExclusions excluded(exclusions);
    CompressionSpace space(options.freeSpace);
    return CompressionEstimator::walk(
        folders, cancellation,
        [](const CompressionFolder& folder) {
            CompressionRunItem item;
            item.folder = folder;
            return item;
        },
        [&] {
            // Called on the worker's own thread, once per thread, so the writer's reader and
            // buffers are reused from directory to directory without locking.
            return std::make_unique<CompressionFileWriter>(action, excluded, space, leftoversBefore, cancellation,
                                                           options, environment);
        },
        [](std::unique_ptr<CompressionFileWriter>& writer, const std::string& path, const CompressionFolder& folder,
           std::uint64_t device, std::vector<std::string>& subdirectories) {
            return writer->process(path, folder, device, subdirectories);
        },
        [&](const CompressionRunItem& item) {
            // An empty std::function would throw when called, and an exception on a worker stops
            // the whole walk.
            if (progress) progress(item);
        },
        *environment.store, environment.workerCount());
}

// Folders are listed by name and type alone, and only subfolders, entries
// of no known type and leftovers are looked at: after an interrupted run
// this walks whole app folders at start-up, where a status per file would
// cost more than the listing.
std::vector<std::string> CompressionWriter::removeLeftovers(const std::vector<std::string>& folders, Date before,
                                                            const CompressedFileStore& store) {
    const DirectorySource& source = store.directories();
    std::vector<char> buffer(262144);  // one listing buffer for the whole call
    std::vector<std::string> kept;
    std::vector<std::string> stack;
    std::vector<std::string> leftovers;
    std::vector<std::string> doubtful;  // subfolders and entries whose type the listing did not give
    for (const auto& folder : folders) {
        // The root's device bounds the sweep: entries below it with another device number are
        // passed over.
        const auto root = store.statNoFollow(folder, nullptr);
        if (!root || root->type != FileType::directory) continue;
        const std::uint64_t device = root->device;
        stack.assign(1, folder);
        while (!stack.empty()) {
            const std::string path = std::move(stack.back());
            stack.pop_back();
            // Read again because the folder may have vanished since it was queued; it is also what
            // the mount test below compares its entries with.
            const auto here = store.statNoFollow(path, nullptr);
            if (!here) continue;
            leftovers.clear();
            doubtful.clear();
            // The callback only collects names. Clearing waits until the listing has ended, so no
            // entry is removed from a directory while it is being read.
            source.listTypedNames(path, buffer, [&](std::string_view name, std::uint32_t type) {
                // Some file systems give no type with a name. Such entries wait for a status, as
                // do directories, whose device must be known before they are entered.
                if (type == DirectoryObjectType::directory || type == DirectoryObjectType::none)
                    doubtful.emplace_back(name);
                else if (type == DirectoryObjectType::regular && name.starts_with(CompressionLeftovers::kWorkingPrefix))
                    leftovers.emplace_back(name);
                return true;
            });
            // Listing order is kept among the subfolders and among the
            // leftovers; an entry on another device is left alone.
            std::vector<std::string> subfolders;
            for (auto& name : doubtful) {
                const auto status = store.statNoFollow(path + "/" + name, nullptr);
                // An equal device number does not rule out a mount point, since a bind mount keeps
                // the number of its source; hence the separate mount test.
                if (!status || status->device != device || startsAnotherMount(*status, here)) continue;
                if (status->type == FileType::directory)
                    subfolders.push_back(path + "/" + name);
                else if (status->type == FileType::regular && name.starts_with(CompressionLeftovers::kWorkingPrefix))
                    leftovers.push_back(std::move(name));
            }
            // The stack is last in, first out: the subfolder listed last is swept next, with
            // everything below it, before its siblings.
            for (auto& subfolder : subfolders) stack.push_back(std::move(subfolder));
            for (const auto& name : leftovers) {
                // For a leftover the listing typed as regular this is the first status read, so
                // its device is checked here; one that has vanished meanwhile is passed over.
                const auto status = store.statNoFollow(path + "/" + name, nullptr);
                if (!status || status->device != device) continue;
                if (auto keptPath = CompressionLeftovers::clear(name, path, before, store)) kept.push_back(std::move(*keptPath));
            }
        }
    }
    return kept;
}

}  // namespace dravik
