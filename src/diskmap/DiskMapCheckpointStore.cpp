/*
 * Keeps one checkpoint file per volume and decides whether a new record may replace it.
 * beginGeneration registers a scan's start; save then refuses records of older generations,
 * compares the rest with the outline of the present file, and writes the record alone or together
 * with the larger earlier map as preview. Generations and remembered outlines live in the
 * persistence queue's state and are used on that queue. load is the strict way back in: it checks
 * fit and consistency before handing out a record.
 */
#include "diskmap/DiskMapCheckpointStore.h"

#include <exception>
#include <set>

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
    // Planned branches may lack a saved entry, but each saved one must be planned, equal to its
    // plan entry and rooted at its own path.
    for (const auto& b : r.branches) {
        const auto it = planned.find(b.branch.path);
        if (it == planned.end() || !(*it->second == b.branch)) return false;
        if (b.progress.node.path != b.branch.path) return false;
        if (b.progress.readFailureCount < 0 || b.progress.node.size < 0) return false;
    }
    return true;
}

enum class Decision { refuse, writeAsItIs, carryPreview };

// Whether the record about to be written should carry the present file's
// map as its preview, by the rule that keeps the largest map of a chain.
bool offersPreview(const DiskMapCheckpointRecord& present, const DiskMapCheckpointRecord& record) {
    if (present.accessLevel != record.accessLevel) return false;
    // A scan still running, or one with incomplete planning, may show too little, so the earlier
    // map stays on offer.
    if (!(record.isTerminal && record.planningWasComplete)) return true;
    if (record.readFailureCount() == 0 && record.everyPlannedBranchFinished()) return false;
    // A terminal scan with failures yields only to a map with fewer: 2 against 5 offers the
    // preview, 5 against 5 does not.
    return present.readFailureCount() < record.readFailureCount();
}

// What to do with `record` given the file present (an outline suffices).
Decision decide(const std::optional<DiskMapCheckpointRecord>& present, const DiskMapCheckpointRecord& record) {
    // The order checks below apply only to the same map; a file for another root, depth or
    // revision is simply replaced.
    if (!present || present->root.path != record.root.path || present->maxDepth != record.maxDepth ||
        present->scannerRevision != record.scannerRevision)
        return Decision::writeAsItIs;
    if (present->generationStartedAt > record.generationStartedAt) return Decision::refuse;
    // Sequences compare only within one generation: after 4, another 4 or a 3 is refused and 5
    // goes on.
    if (present->generationStartedAt == record.generationStartedAt && present->sequence >= record.sequence)
        return Decision::refuse;
    if (!offersPreview(*present, record)) return Decision::writeAsItIs;
    // An earlier preview goes before the present root, so the largest map survives a chain: root
    // 40 with preview 100 passes 100 on to a record of size 70, while one of size 100 is written
    // alone.
    const DiskMapNode& preview = present->previewRoot ? *present->previewRoot : present->root;
    return record.root.size < preview.size ? Decision::carryPreview : Decision::writeAsItIs;
}

}  // namespace

std::string fileURL(const std::string& volumeID, const std::optional<std::string>& directory) {
    return DiskMapFiles::folder(directory) + "/" + DiskMapFiles::fileName(kFilePrefix, volumeID);
}

namespace {

// The file present before a save, its trees read only in outline, with the
// text of its two maps for passing one on as the next file's preview.
struct Present {
    // Owns the bytes that both views point into, so it has to stay alive and in place while they
    // are used.
    FileBytes text;
    std::optional<DiskMapCheckpointRecord> record;
    std::string_view rootText;
    std::string_view previewRootText;
};

bool belongsTo(const DiskMapCheckpointRecord& record, const std::string& volumeID) {
    return record.version == DiskMapCheckpointRecord::kVersion && record.volumeID == volumeID;
}

// Fills `present` in place: its views point into its own text.
void readPresent(const std::string& path, const std::string& volumeID, Present& present) {
    auto text = DiskMapFiles::readWhole(path);
    if (!text) return;
    present.text = std::move(*text);
    try {
        json::StreamReader in(present.text.view());
        // Trees are kept only as their top nodes; the outer values are noted so that the two map
        // texts can be picked out below.
        in.setOutline(true);
        in.setNotesOuterValues(true);
        DiskMapCheckpointRecord record;
        in.read(record);
        in.finish();
        if (!belongsTo(record, volumeID)) return;
        present.rootText = in.outerValue("root").value_or(std::string_view());
        present.previewRootText = in.outerValue("previewRoot").value_or(std::string_view());
        // Set last, so that a text that fails to decode or belongs to another volume leaves the
        // record empty.
        present.record = std::move(record);
    } catch (const std::exception&) {
    }
}

}  // namespace

std::optional<DiskMapCheckpointRecord> read(const std::string& volumeID, const std::optional<std::string>& directory,
                                            DiskMapFiles::Detail detail) {
    auto record = DiskMapFiles::read<DiskMapCheckpointRecord>(fileURL(volumeID, directory), detail);
    if (!record || !belongsTo(*record, volumeID)) return std::nullopt;
    return record;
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

namespace {

DiskMapNode topOf(const DiskMapNode& node) {
    return DiskMapNode{node.id, node.name, node.path, node.size, node.candidate, {}};
}

// `record` with every tree cut to its top node, as an outline read keeps it.
void cutToOutline(DiskMapCheckpointRecord& record) {
    record.root.children.clear();
    if (record.previewRoot) record.previewRoot->children.clear();
    for (auto& b : record.branches) b.progress.node.children.clear();
}

}  // namespace

std::optional<DiskMapCheckpointRecord> readOutline(const std::string& volumeID,
                                                   const std::optional<std::string>& directory,
                                                   const DiskMapPersistenceQueue::State& state) {
    auto record = DiskMapFiles::readOutline(fileURL(volumeID, directory), state.checkpoints);
    if (!record || !belongsTo(*record, volumeID)) return std::nullopt;
    return record;
}

bool save(DiskMapCheckpointRecord record, const std::optional<std::string>& directory) {
    const std::string path = fileURL(record.volumeID, directory);
    return DiskMapPersistenceQueue::run([&](DiskMapPersistenceQueue::State& state) {
        // A registered newer start refuses the record even before that newer scan has written a
        // file; an equal start passes.
        if (auto it = state.generations.find(path);
            it != state.generations.end() && it->second > record.generationStartedAt)
            return false;
        // The present file's figures decide (its trees are only checked),
        // taken from what this process wrote there when nobody replaced it
        // since; a map it passes on as the preview is copied as its text
        // stands, so that one is read.
        Present present;
        present.record = DiskMapFiles::recall(path, state.checkpoints);
        if (present.record && !belongsTo(*present.record, record.volumeID)) present.record.reset();
        Decision decision = decide(present.record, record);
        // A remembered outline has no text to pass on, so carrying a preview needs the file
        // itself, and the decision is taken again on what was read. If that read fails,
        // present.record is empty and the record is written as it is.
        if (!present.record || decision == Decision::carryPreview) {
            present = Present{};
            readPresent(path, record.volumeID, present);
            decision = decide(present.record, record);
        }
        if (decision == Decision::refuse) return false;
        std::optional<AtomicFile::Version> written;
        if (decision == Decision::writeAsItIs) {
            written = DiskMapFiles::writeRecord(path, record);
            // Only after the write, as the file needs the full trees.
            cutToOutline(record);
        } else {
            // The date travels with the map: a preview passed on again keeps its first capture
            // date.
            const Date capturedAt = present.record->previewCapturedAt.value_or(present.record->createdAt);
            const std::string_view preview = present.record->previewRoot ? present.previewRootText : present.rootText;
            written = DiskMapFiles::write(
                path, [&](json::StreamWriter& out) { encodeStream(out, record, preview, capturedAt); });
            cutToOutline(record);
            // The remembered outline has to show the preview as the file does, or the next decide
            // would weigh a new record against the wrong map.
            record.previewRoot = topOf(present.record->previewRoot ? *present.record->previewRoot : present.record->root);
            record.previewCapturedAt = capturedAt;
        }
        DiskMapFiles::remember(state.checkpoints, path, written, record);
        return written.has_value();
    });
}

}  // namespace dravik::DiskMapCheckpointStore
