#include "diskmap/DiskMapCacheStore.h"

#include <exception>

#include "core/StandardizedPath.h"
#include "core/json/JsonStream.h"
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
    const std::string folder = standardizedPath(DiskMapFiles::folder(directory));
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

std::optional<DiskMapCacheRecord> accepted(const std::string& volumeID, const std::string& rootPath, int maxDepth,
                                           const std::optional<std::string>& directory) {
    const auto text = DiskMapFiles::readWhole(fileURL(volumeID, directory));
    if (!text) return std::nullopt;
    DiskMapCacheRecord record;
    try {
        record = json::decodeStreamed<DiskMapCacheRecord>(*text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (record.version != DiskMapCacheRecord::kVersion || record.volumeID != volumeID) return std::nullopt;
    if (record.scannerRevision != DiskMapInventorySnapshot::kScannerRevision) return std::nullopt;
    if (record.maxDepth.value_or(kDefaultDepth) != maxDepth) return std::nullopt;
    if (standardizedPath(record.root.path) != standardizedPath(rootPath)) return std::nullopt;
    return record;
}

void save(const DiskMapCacheRecord& record, const std::optional<std::string>& directory,
          std::optional<Date> generationStartedAt) {
    DiskMapPersistenceQueue::run([&](DiskMapPersistenceQueue::State& state) {
        const int depth = record.maxDepth.value_or(kDefaultDepth);
        if (generationStartedAt) {
            const std::string key = DiskMapCheckpointStore::fileURL(record.volumeID, directory);
            if (auto it = state.generations.find(key); it != state.generations.end() && it->second > *generationStartedAt)
                return;
            const auto checkpoint = DiskMapCheckpointStore::read(record.volumeID, directory);
            if (checkpoint && checkpoint->root.path == record.root.path && checkpoint->maxDepth == depth &&
                record.scannerRevision && checkpoint->scannerRevision == *record.scannerRevision &&
                checkpoint->generationStartedAt > *generationStartedAt)
                return;
        }
        const auto present = accepted(record.volumeID, record.root.path, depth, directory);
        if (present && present->createdAt > record.createdAt) return;
        std::string text;
        try {
            text = json::encodeStreamed(record);
        } catch (const std::exception&) {
            return;
        }
        DiskMapFiles::writeWhole(fileURL(record.volumeID, directory), text);
    });
}

}  // namespace dravik::DiskMapCacheStore
