#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "diskmap/DiskMapCheckpointRecord.h"
#include "diskmap/DiskMapFiles.h"
#include "diskmap/DiskMapPersistenceQueue.h"
#include "platform/Date.h"

namespace dravik {

// The scan checkpoint file of each volume: its scan generations, its
// validated loading and its saving rules. Stateless apart from the
// persistence queue's generation registry and memory of its own writes.
namespace DiskMapCheckpointStore {

inline constexpr std::string_view kFilePrefix = "disk-map-progress-v1-";

// The checkpoint file of `volumeID` (also the volume's key in the
// generation registry). Pure.
std::string fileURL(const std::string& volumeID, const std::optional<std::string>& directory);

// The record when the file reads, decodes, holds version 1 and exactly this
// volume identity; nothing otherwise (silently; the file stays). For the two
// stores, which may need only the outline of its trees: everyone else goes
// through load().
std::optional<DiskMapCheckpointRecord> read(const std::string& volumeID, const std::optional<std::string>& directory,
                                            DiskMapFiles::Detail detail = DiskMapFiles::Detail::whole);

// The same in outline, on the persistence queue (`state` is its own): what
// this process wrote to the file when it is still that one.
std::optional<DiskMapCheckpointRecord> readOutline(const std::string& volumeID,
                                                   const std::optional<std::string>& directory,
                                                   const DiskMapPersistenceQueue::State& state);

// Registers a scan generation of the volume: from now on writes of older
// generations are refused. A registered start is never moved back.
void beginGeneration(const std::string& volumeID, Date startedAt, const std::optional<std::string>& directory);

// The volume's checkpoint when it fits this root path (exact text), depth
// and scanner revision and is consistent in itself (unique branch paths,
// every branch planned as saved, node paths matching, no negative counts or
// sizes); nothing otherwise.
std::optional<DiskMapCheckpointRecord> load(const std::string& volumeID, const std::string& rootPath, int maxDepth,
                                            int scannerRevision, const std::optional<std::string>& directory);

// Writes `record` unless an older generation or an older (or equal)
// sequence of the same generation would replace a newer file; while the
// same map is scanned at the same access level, the largest map seen rides
// along as `previewRoot` until a complete terminal checkpoint arrives.
// True when the file was written. Runs on the persistence queue. Taken by
// value: what this process remembers of the file is `record` cut down in
// place, so a caller that moves it in saves a copy of its trees.
bool save(DiskMapCheckpointRecord record, const std::optional<std::string>& directory);

}  // namespace DiskMapCheckpointStore
}  // namespace dravik
