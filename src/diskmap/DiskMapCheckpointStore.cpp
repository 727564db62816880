#include "diskmap/DiskMapCheckpointStore.h"

#include <exception>
#include <set>

#include "core/json/JsonStream.h"
#include "diskmap/DiskMapFiles.h"
#include "diskmap/DiskMapPersistenceQueue.h"

namespace dravik::DiskMapCheckpointStore {
namespace {

bool isConsistent(const DiskMapCheckpointRecord& r, const std::string& rootPath) {
    if (r.root.path != rootPath) return false;
    if (r.previewRoot && r.previewRoot->path != rootPath) return false;
    std::set<std::string_view> saved;
    for (const auto& b : r.branches)
        if (!saved.insert(b.branch.path).second) return false;
    std::map<std::string_view, const NativeDiskUsageScanner::Branch*> planned;
    for (const auto& b : r.plannedBranches)
        if (!planned.emplace(b.path, &b).second) return false;
    for (const auto& b : r.branches) {
        const auto it = planned.find(b.branch.path);
        if (it == planned.end() || !(*it->second == b.branch)) return false;
        if (b.progress.node.path != b.branch.path) return false;
        if (b.progress.readFailureCount < 0 || b.progress.node.size < 0) return false;
    }
    return true;
}

// Whether the record about to be written should carry the present file's
// map as its preview, by the rule that keeps the largest map of a chain.
bool offersPreview(const DiskMapCheckpointRecord& present, const DiskMapCheckpointRecord& record) {
    if (present.accessLevel != record.accessLevel) return false;
    if (!(record.isTerminal && record.planningWasComplete)) return true;
    if (record.readFailureCount() == 0 && record.everyPlannedBranchFinished()) return false;
    return present.readFailureCount() < record.readFailureCount();
}

}  // namespace

std::string fileURL(const std::string& volumeID, const std::optional<std::string>& directory) {
    return DiskMapFiles::folder(directory) + "/" + DiskMapFiles::fileName(kFilePrefix, volumeID);
}

std::optional<DiskMapCheckpointRecord> read(const std::string& volumeID, const std::optional<std::string>& directory) {
    const auto text = DiskMapFiles::readWhole(fileURL(volumeID, directory));
    if (!text) return std::nullopt;
    try {
        auto record = json::decodeStreamed<DiskMapCheckpointRecord>(*text);
        if (record.version != DiskMapCheckpointRecord::kVersion || record.volumeID != volumeID) return std::nullopt;
        return record;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void beginGeneration(const std::string& volumeID, Date startedAt, const std::optional<std::string>& directory) {
    const std::string key = fileURL(volumeID, directory);
    DiskMapPersistenceQueue::run([&](DiskMapPersistenceQueue::State& state) {
        auto [it, added] = state.generations.try_emplace(key, startedAt);
        if (!added && it->second < startedAt) it->second = startedAt;
    });
}

std::optional<DiskMapCheckpointRecord> load(const std::string& volumeID, const std::string& rootPath, int maxDepth,
                                            int scannerRevision, const std::optional<std::string>& directory) {
    auto record = read(volumeID, directory);
    if (!record || record->scannerRevision != scannerRevision || record->maxDepth != maxDepth) return std::nullopt;
    if (!isConsistent(*record, rootPath)) return std::nullopt;
    return record;
}

bool save(DiskMapCheckpointRecord record, const std::optional<std::string>& directory) {
    const std::string path = fileURL(record.volumeID, directory);
    return DiskMapPersistenceQueue::run([&](DiskMapPersistenceQueue::State& state) {
        if (auto it = state.generations.find(path);
            it != state.generations.end() && it->second > record.generationStartedAt)
            return false;
        auto present = read(record.volumeID, directory);
        if (present && present->root.path == record.root.path && present->maxDepth == record.maxDepth &&
            present->scannerRevision == record.scannerRevision) {
            if (present->generationStartedAt > record.generationStartedAt) return false;
            if (present->generationStartedAt == record.generationStartedAt && present->sequence >= record.sequence)
                return false;
            if (offersPreview(*present, record)) {
                const Date capturedAt = present->previewCapturedAt.value_or(present->createdAt);
                DiskMapNode preview = present->previewRoot ? std::move(*present->previewRoot) : std::move(present->root);
                if (record.root.size < preview.size) {
                    record.previewRoot = std::move(preview);
                    record.previewCapturedAt = capturedAt;
                }
            }
        }
        std::string text;
        try {
            text = json::encodeStreamed(record);
        } catch (const std::exception&) {
            return false;
        }
        return DiskMapFiles::writeWhole(path, text);
    });
}

}  // namespace dravik::DiskMapCheckpointStore
