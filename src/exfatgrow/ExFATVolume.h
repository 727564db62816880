#pragma once

// One exFAT volume read end to end from a raw disk: the main boot region,
// the FAT (whole, or only the parts its chains need), the allocation bitmap, the chains of the bitmap and the
// case table, and the content of every folder. Anything the resizer could
// not carry over to a new layout is refused with a sentence for the person.
// It never writes.
//
// Threads: a volume is used by one thread at a time, like its store.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "exfatgrow/BlockStore.h"
#include "exfatgrow/Bytes.h"

namespace dravik {

// The volume's first sector with the fields the resizer reads.
struct BootSector {
    Bytes bytes;

    // 2 to the stored shift; a shift of 64 or more gives 0.
    std::int64_t bytesPerSector() const { return power(108); }
    std::int64_t sectorsPerCluster() const { return power(109); }

    std::uint64_t partitionOffset() const { return u64(bytes, 64); }
    std::uint64_t volumeLength() const { return u64(bytes, 72); }
    std::uint32_t fatOffset() const { return u32(bytes, 80); }
    std::uint32_t fatLength() const { return u32(bytes, 84); }
    std::uint32_t clusterHeapOffset() const { return u32(bytes, 88); }
    std::uint32_t clusterCount() const { return u32(bytes, 92); }
    std::uint32_t rootCluster() const { return u32(bytes, 96); }
    std::uint16_t volumeFlags() const { return u16(bytes, 106); }
    std::uint8_t numberOfFats() const { return bytes.at(110); }
    std::uint8_t percentInUse() const { return bytes.at(112); }

private:
    std::int64_t power(std::size_t offset) const {
        const unsigned shift = bytes.at(offset);
        return shift >= 63 ? 0 : std::int64_t{1} << shift;
    }
};

enum class EntryKind { bitmap, upcase, label, file, benign };

// A primary directory entry and its secondaries, as found in a folder.
struct EntrySet {
    EntryKind kind = EntryKind::file;
    std::size_t offset = 0;  // of the first entry within the folder's bytes
    std::size_t count = 0;   // 32-byte entries, primary included
    bool operator==(const EntrySet&) const = default;
};

struct Directory {
    struct Child {
        std::size_t streamOffset = 0;  // of the child's stream extension within this folder's bytes
        std::size_t directory = 0;     // the child's index in the volume's folder list
        bool operator==(const Child&) const = default;
    };
    std::string path;  // "" for the root, else "/a/b"
    std::vector<std::uint32_t> clusters;
    bool usesFatChain = true;
    Bytes bytes;  // whole clusters
    std::vector<Child> subdirectories;
};

struct FileRecord {
    std::string path;
    std::uint16_t attributes = 0;
    std::uint32_t firstCluster = 0;
    std::uint64_t dataLength = 0;
    std::uint64_t validDataLength = 0;
    bool usesFatChain = true;
    std::size_t directory = 0;
    std::size_t setOffset = 0;

    bool isFolder() const { return (attributes & 0x10) != 0; }
    bool operator==(const FileRecord&) const = default;
};

// The boot checksum of the first 11 sectors of `bytes`.
std::uint32_t bootChecksum(std::span<const std::uint8_t> bytes, std::int64_t bytesPerSector);
// The set checksum of `entries` 32-byte entries from `offset`.
std::uint16_t entrySetChecksum(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t entries);
// The entry sets of a folder's bytes, in order; `path` names the folder in messages.
std::vector<EntrySet> entrySets(std::span<const std::uint8_t> bytes, const std::string& path);
// The record of one accepted file set.
FileRecord fileRecord(std::span<const std::uint8_t> bytes, const EntrySet& set, const std::string& parentPath,
                      std::size_t directory);

// Whole: the FAT is read once and held. OnDemand: only the FAT windows that
// chains reach are read, a few held at a time, so a volume read back to be
// checked does not hold a second whole FAT.
enum class FatLoading { whole, onDemand };

class ExFATVolume {
public:
    // Reads and checks the volume whose first sector is `start`. `store`
    // must outlive the volume. Failures are GrowErrors; the store's pass through.
    ExFATVolume(BlockStore& store, std::uint64_t start, FatLoading loading = FatLoading::whole);
    ExFATVolume(const ExFATVolume&) = delete;
    ExFATVolume& operator=(const ExFATVolume&) = delete;

    BlockStore& store() const { return *m_store; }
    std::uint64_t start() const { return m_start; }
    const Bytes& bootRegion() const { return m_bootRegion; }
    const BootSector& boot() const { return m_boot; }
    // ClusterCount + 2 entries; empty when read on demand.
    std::span<const std::uint32_t> fat() const { return {m_fat.get(), m_fatSize}; }
    // FAT entry `index`, from 0 to ClusterCount + 1, however the FAT is loaded.
    std::uint32_t fatEntry(std::uint32_t index) const;

    // The owner may replace these.
    Bytes bitmap;  // ceil(ClusterCount / 8) bytes
    std::vector<std::uint32_t> bitmapClusters;
    std::vector<std::uint32_t> upcaseClusters;
    std::vector<Directory> directories;  // breadth first, the root first
    std::vector<FileRecord> files;       // folders too, in the order met

    // An object's clusters: through the FAT to its end mark when `length`
    // is absent, else as many as `length` bytes take.
    std::vector<std::uint32_t> chain(std::uint32_t first, std::optional<std::uint64_t> length,
                                     bool usesFatChain) const;
    // The same clusters handed to `visit` one by one, with the same checks,
    // holding none of them: a file's chain can be as long as the volume.
    void forEachInChain(std::uint32_t first, std::optional<std::uint64_t> length, bool usesFatChain,
                        const std::function<void(std::uint32_t)>& visit) const;
    // The clusters' content, in list order.
    Bytes read(std::span<const std::uint32_t> clusters) const;
    // The cluster's bit; `cluster` from 2 to ClusterCount + 1.
    bool isAllocated(std::uint32_t cluster) const;

    std::uint32_t clusterCount() const { return m_boot.clusterCount(); }
    std::int64_t sectorsPerCluster() const { return m_boot.sectorsPerCluster(); }
    std::int64_t clusterBytes() const { return m_boot.bytesPerSector() * m_boot.sectorsPerCluster(); }
    // The disk sector of a valid cluster.
    std::uint64_t sectorOf(std::uint32_t cluster) const;
    // The disk sector where the cluster heap begins.
    std::uint64_t heapStart() const { return m_start + m_boot.clusterHeapOffset(); }

private:
    struct FatWindow {
        std::uint64_t number = UINT64_MAX;  // none yet
        std::uint64_t lastUse = 0;
        std::vector<std::uint32_t> entries;
    };

    BlockStore* m_store;
    std::uint64_t m_start;
    Bytes m_bootRegion;
    BootSector m_boot;
    // Not zeroed first: the read fills every entry, and touching 4 bytes per
    // cluster twice is most of the time a large volume takes to read.
    std::unique_ptr<std::uint32_t[]> m_fat;
    std::size_t m_fatSize = 0;
    // On demand: windows of whole sectors; the least recently used one is
    // reloaded, so a chain that hops between a few far regions keeps them all.
    std::uint64_t m_windowSectors = 0;
    mutable std::vector<FatWindow> m_windows;
    mutable std::uint64_t m_uses = 0;
    mutable FatWindow* m_recent = nullptr;  // the last one used, looked at first
};

}  // namespace dravik
