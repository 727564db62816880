/*
 * Decides which finished-map file may be used for a volume and when it may be replaced. Reads pass
 * through acceptedRecord(), which turns a mismatched file into no result. Writes run on the
 * persistence queue, where refused() looks for newer work before the file is put in place and its
 * outline is remembered for later outline reads. save() does all of this in one queue step, while
 * prepare() writes the new file beforehand and place() needs the queue only for the check and the
 * placing.
 */
#include "diskmap/DiskMapCacheStore.h"

#include <exception>

#include "core/PathRules.h"
#include "diskmap/DiskMapCheckpointStore.h"
#include "diskmap/DiskMapFiles.h"
#include "diskmap/DiskMapInventorySnapshot.h"
#include "diskmap/DiskMapPersistenceQueue.h"

namespace dravik::DiskMapCacheStore {
namespace {
// Stands in for a missing depth both when a file is accepted and when a save is judged, so the two
// must share it.
constexpr int kDefaultDepth = 4;
}

std::string fileURL(const std::string& volumeID, const std::optional<std::string>& directory) {
    return DiskMapFiles::folder(directory) + "/" + DiskMapFiles::fileName(kFilePrefix, volumeID);
}

void eraseContained(std::set<std::string>& paths, const std::optional<std::string>& directory) {
    const std::string folder = PathRules::standardize(DiskMapFiles::folder(directory));
    // The folder's own path has no trailing slash and so lies outside the range erased below.
    paths.erase(folder);
    // What lies inside sorts together: from "folder/" up to, not including, "folder0".
    const std::string inside = folder == "/" ? folder : folder + "/";
    std::string after = inside;
    // '0' is the character right after '/'. For "/a/maps" the range removes "/a/maps/x" but keeps
    // "/a/maps-old" and "/a/maps0".
    after.back() = static_cast<char>('/' + 1);
    paths.erase(paths.lower_bound(inside), paths.lower_bound(after));
}

namespace {

// `found` when it passes the acceptance rule for this volume, root and depth.
std::optional<DiskMapCacheRecord> acceptedRecord(std::optional<DiskMapCacheRecord> found, const std::string& volumeID,
                                                 const std::string& rootPath, int maxDepth) {
    if (!found) return std::nullopt;
    DiskMapCacheRecord& record = *found;
    if (record.version != DiskMapCacheRecord::kVersion || record.volumeID != volumeID) return std::nullopt;
    // An absent revision compares unequal and is rejected, unlike an absent depth, which gets a
    // default on the next line.
    if (record.scannerRevision != DiskMapInventorySnapshot::kScannerRevision) return std::nullopt;
    if (record.maxDepth.value_or(kDefaultDepth) != maxDepth) return std::nullopt;
    if (PathRules::standardize(record.root.path) != PathRules::standardize(rootPath)) return std::nullopt;
    return found;
}

// `record` with every tree cut to its top node, as an outline read keeps it.
DiskMapCacheRecord outlineOf(const DiskMapCacheRecord& record) {
    // Works on a copy, so the caller's trees stay whole. The branch entries themselves remain,
    // each with its top node and its other fields.
    DiskMapCacheRecord outline = record;
    outline.root.children.clear();
    for (auto& b : outline.branches) b.node.children.clear();
    return outline;
}

}  // namespace

std::optional<DiskMapCacheRecord> accepted(const std::string& volumeID, const std::string& rootPath, int maxDepth,
                                           const std::optional<std::string>& directory, DiskMapFiles::Detail detail) {
    const std::string path = fileURL(volumeID, directory);
    // The remembered maps belong to the queue's state and are looked up there. A remembered
    // outline that fails the acceptance rule ends the call with nothing; only when none is
    // remembered is the file read.
    if (detail == DiskMapFiles::Detail::outline)
        if (auto recalled = DiskMapPersistenceQueue::run(
                [&](const DiskMapPersistenceQueue::State& state) { return DiskMapFiles::recall(path, state.maps); }))
            return acceptedRecord(std::move(recalled), volumeID, rootPath, maxDepth);
    return acceptedRecord(DiskMapFiles::read<DiskMapCacheRecord>(path, detail), volumeID, rootPath, maxDepth);
}

namespace {

// Whether save()'s rules keep `record` (an outline suffices) from its file;
// on the queue.
bool refused(const DiskMapPersistenceQueue::State& state, const DiskMapCacheRecord& record,
             const std::optional<std::string>& directory, std::optional<Date> generationStartedAt) {
    const int depth = record.maxDepth.value_or(kDefaultDepth);
    // Without a start date the generation checks are skipped, and only the finishing dates below
    // can refuse the record.
    if (generationStartedAt) {
        // Generations are keyed by the path of the checkpoint file, not by that of the cache file.
        const std::string key = DiskMapCheckpointStore::fileURL(record.volumeID, directory);
        // Only a strictly later start refuses: a scan begun at 10:00 yields to one begun at 10:05,
        // but not to an entry with its own start time.
        if (auto it = state.generations.find(key); it != state.generations.end() && it->second > *generationStartedAt)
            return true;
        const auto checkpoint = DiskMapCheckpointStore::readOutline(record.volumeID, directory, state);
        // A checkpoint counts only if it describes the same root, depth and scanner revision; one
        // for another depth doesn't hold this record back.
        if (checkpoint && checkpoint->root.path == record.root.path && checkpoint->maxDepth == depth &&
            record.scannerRevision && checkpoint->scannerRevision == *record.scannerRevision &&
            checkpoint->generationStartedAt > *generationStartedAt)
            return true;
    }
    // A present file that fails the acceptance rule counts as absent and can be replaced. Equal
    // finishing dates don't refuse either.
    const auto present = acceptedRecord(DiskMapFiles::readOutline(fileURL(record.volumeID, directory), state.maps),
                                        record.volumeID, record.root.path, depth);
    return present && present->createdAt > record.createdAt;
}

}  // namespace

void save(const DiskMapCacheRecord& record, const std::optional<std::string>& directory,
          std::optional<Date> generationStartedAt) {
    // The check and the write share one queue step, so no other work on the queue can come between
    // them.
    DiskMapPersistenceQueue::run([&](DiskMapPersistenceQueue::State& state) {
        if (refused(state, record, directory, generationStartedAt)) return;
        const std::string path = fileURL(record.volumeID, directory);
        DiskMapFiles::remember(state.maps, path, DiskMapFiles::writeRecord(path, record), outlineOf(record));
    });
}

Prepared prepare(const DiskMapCacheRecord& record, const std::optional<std::string>& directory) {
    Prepared prepared;
    // The outline is enough for the later check, so the finished file can wait for place() without
    // a second copy of the full trees.
    prepared.outline = outlineOf(record);
    prepared.directory = directory;
    prepared.file = DiskMapFiles::prepare(fileURL(record.volumeID, directory),
                                          [&](json::StreamWriter& out) { out.write(record); });
    return prepared;
}

void place(Prepared prepared, std::optional<Date> generationStartedAt) {
    // When writing failed in prepare() there is nothing to place, and the queue isn't entered.
    if (!prepared.file) return;
    DiskMapPersistenceQueue::run([&](DiskMapPersistenceQueue::State& state) {
        // The rules are applied here and not in prepare(), because a newer generation may have
        // started while the file was being written.
        if (refused(state, prepared.outline, prepared.directory, generationStartedAt)) return;
        DiskMapFiles::remember(state.maps, fileURL(prepared.outline.volumeID, prepared.directory),
                               DiskMapFiles::place(*prepared.file), prepared.outline);
    });
}

}  // namespace dravik::DiskMapCacheStore
