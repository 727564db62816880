#include "diskmap/DiskMapCacheStore.h"

#include <exception>

#include "core/PathRules.h"
#include "diskmap/DiskMapCheckpointStore.h"
#include "diskmap/DiskMapFiles.h"
#include "diskmap/DiskMapInventorySnapshot.h"
#include "diskmap/DiskMapPersistenceQueue.h"

namespace dravik::DiskMapCacheStore {
namespace {
constexpr int kDefaultDepth = 4;
}

std::string fileURL(const std::string& volumeID, const std::optional<std::string>& directory) {
    return DiskMapFiles::folder(directory) + "/" + DiskMapFiles::fileName(kFilePrefix, volumeID);
}

bool contains(const std::string& path, const std::optional<std::string>& directory) {
    const std::string folder = PathRules::standardize(DiskMapFiles::folder(directory));
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

namespace {

std::optional<DiskMapCacheRecord> acceptedRecord(const std::string& volumeID, const std::string& rootPath,
                                                 int maxDepth, const std::optional<std::string>& directory,
                                                 DiskMapFiles::Detail detail) {
    auto found = DiskMapFiles::read<DiskMapCacheRecord>(fileURL(volumeID, directory), detail);
    if (!found) return std::nullopt;
    DiskMapCacheRecord& record = *found;
    if (record.version != DiskMapCacheRecord::kVersion || record.volumeID != volumeID) return std::nullopt;
    if (record.scannerRevision != DiskMapInventorySnapshot::kScannerRevision) return std::nullopt;
    if (record.maxDepth.value_or(kDefaultDepth) != maxDepth) return std::nullopt;
    if (PathRules::standardize(record.root.path) != PathRules::standardize(rootPath)) return std::nullopt;
    return found;
}

}  // namespace

std::optional<DiskMapCacheRecord> accepted(const std::string& volumeID, const std::string& rootPath, int maxDepth,
                                           const std::optional<std::string>& directory, DiskMapFiles::Detail detail) {
    return acceptedRecord(volumeID, rootPath, maxDepth, directory, detail);
}

void save(const DiskMapCacheRecord& record, const std::optional<std::string>& directory,
          std::optional<Date> generationStartedAt) {
    DiskMapPersistenceQueue::run([&](DiskMapPersistenceQueue::State& state) {
        const int depth = record.maxDepth.value_or(kDefaultDepth);
        if (generationStartedAt) {
            const std::string key = DiskMapCheckpointStore::fileURL(record.volumeID, directory);
            if (auto it = state.generations.find(key); it != state.generations.end() && it->second > *generationStartedAt)
                return;
            const auto checkpoint =
                DiskMapCheckpointStore::read(record.volumeID, directory, DiskMapFiles::Detail::outline);
            if (checkpoint && checkpoint->root.path == record.root.path && checkpoint->maxDepth == depth &&
                record.scannerRevision && checkpoint->scannerRevision == *record.scannerRevision &&
                checkpoint->generationStartedAt > *generationStartedAt)
                return;
        }
        const auto present = acceptedRecord(record.volumeID, record.root.path, depth, directory,
                                            DiskMapFiles::Detail::outline);
        if (present && present->createdAt > record.createdAt) return;
        DiskMapFiles::writeRecord(fileURL(record.volumeID, directory), record);
    });
}

}  // namespace dravik::DiskMapCacheStore
