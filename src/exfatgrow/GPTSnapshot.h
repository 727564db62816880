#pragma once

// A partition table's sectors exactly as they were on the disk, kept in
// memory and saved to a file before the resizer writes a new volume, so
// that the old table can be put back. It carries enough identity to refuse
// the wrong disk, and optionally digests of the resized volume that prove,
// before a restore, that the volume has not been used since.
//
// Stored as one compact JSON object: "sectorSize", "sectorCount",
// "diskGUID", "primaryLBA", "primary", "backupLBA", "backup" and, when
// there are digests, "volumeDigests" (a null reads as none); byte blobs in
// Base64, numbers exact to 64 bits.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/json/JsonFwd.h"
#include "exfatgrow/Bytes.h"
#include "platform/BlockIO.h"

namespace dravik {

class BlockStore;

// The SHA-256 of `count` sectors from `lba`: {"lba", "count", "sha256"}.
struct SectorDigest {
    std::uint64_t lba = 0;
    std::uint64_t count = 0;
    Bytes sha256;  // 32 bytes

    // The digest of a run of bytes that starts at `lba`; count = bytes ÷ sectorSize.
    static SectorDigest of(std::uint64_t lba, std::span<const std::uint8_t> bytes, int sectorSize);

    bool operator==(const SectorDigest&) const = default;
};

struct GPTSnapshot {
    int sectorSize = 0;
    std::uint64_t sectorCount = 0;
    Bytes diskGUID;  // 16 bytes of the primary header
    std::uint64_t primaryLBA = 0;
    Bytes primary;  // sector 0 through the primary entry array
    std::uint64_t backupLBA = 0;
    Bytes backup;  // the backup entry array through the backup header
    std::optional<std::vector<SectorDigest>> volumeDigests;

    // Writes the snapshot to a new file at `path` (mode 0600; missing folders
    // are made) and makes the file and its folder entry durable. Never
    // replaces a file: an existing one fails before anything else is
    // written. Errors of making folders and writing pass through; failures
    // to make it durable are GrowErrors.
    void save(const std::string& path, BlockIO& io = BlockIO::system()) const;
    // Puts both regions back, the backup first, each made durable. Refuses,
    // before writing anything, a disk of another size, one whose headers
    // carry neither the disk GUID, and regions that are not whole sectors.
    void restore(BlockStore& store) const;
    // Whether both regions are on the disk byte for byte; a read error gives false.
    bool isInPlace(BlockStore& store) const;
    // True when every recorded digest still matches (an empty list too,
    // without reading); false when none were recorded. A changed volume or a
    // disk of another size throws GrowError, read errors pass through.
    bool checkResizedVolumeUnused(BlockStore& store) const;

    bool operator==(const GPTSnapshot&) const = default;
};

void to_json(Json& j, const SectorDigest& digest);
void from_json(const Json& j, SectorDigest& digest);
void to_json(Json& j, const GPTSnapshot& snapshot);
// Refuses a sector size below 1 and blobs that are not Base64.
void from_json(const Json& j, GPTSnapshot& snapshot);

}  // namespace dravik
