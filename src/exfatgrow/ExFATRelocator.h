#pragma once

// Empties a range of cluster numbers in one unmounted exFAT volume: the
// allocation bitmap, the case table, files and folders with clusters in it
// move to free clusters elsewhere in the volume (taken from the top down),
// and FAT links, folder entries and the root pointer are rewritten to match.
//
// Each move copies first and switches second, and every switch is one
// FAT-sector, folder-sector or boot-region write between two identical
// copies, so the volume reads the same after any prefix of the writes. The
// volume is marked dirty while the work runs and clean when it ends; a
// failure leaves it dirty so that nothing uses it before a disk check.
//
// Threads: used by one thread at a time; nothing else may read or write the
// volume meanwhile (the caller unmounts the disk and holds off mounts).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "exfatgrow/BlockStore.h"
#include "exfatgrow/Bytes.h"
#include "exfatgrow/ExFATVolume.h"

namespace dravik {

class ExFATRelocator {
public:
    // A closed range of cluster numbers.
    struct ClusterRange {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
    };
    // Bytes vacated so far.
    using Progress = std::function<void(std::uint64_t done)>;

    // Batches of file moves are finished at this many moves or past this many bytes.
    static constexpr std::size_t kBatchMoves = 500;
    static constexpr std::uint64_t kBatchBytes = 0xFFFFFFF;
    // Longest run copied by one read and one write.
    static constexpr std::size_t kCopyRunClusters = 64;

    // Opens the volume whose first sector is `start`; refuses one marked
    // dirty. `store` must outlive the relocator.
    ExFATRelocator(BlockStore& store, std::uint64_t start);

    // The allocated bytes in `range`, clamped to the cluster heap (0 when
    // nothing of it is inside).
    std::uint64_t bytesStored(ClusterRange range) const;
    // Moves everything out of `range`. Writes nothing when it holds no
    // allocated cluster.
    void empty(ClusterRange range, const Progress& progress);

private:
    struct Item {
        enum class Kind { file, directory, bitmap, upcase };
        Kind kind = Kind::file;
        std::size_t index = 0;  // into files or directories
    };
    struct PendingMove {
        Item item;
        std::vector<std::uint32_t> chain;     // before the move, in chain order
        std::vector<std::uint32_t> newChain;  // after it
        bool usesFatChain = true;             // of newChain
        std::vector<std::uint32_t> moved;     // clusters of chain being vacated
        std::vector<std::uint32_t> fresh;     // their copies, paired with moved
        std::vector<std::uint32_t> linked;    // clusters of newChain whose FAT entries are set
        std::vector<std::pair<std::uint32_t, std::uint32_t>> relinks;  // staying clusters to repoint
    };
    struct Switch {
        bool bootRegions = false;
        std::size_t directory = 0;
        std::size_t offset = 0;  // sector-aligned, within the folder's bytes
    };
    // Folder index → clusters of it that must be copied instead of written in place.
    using Rewrite = std::map<std::size_t, std::set<std::uint32_t>>;

    std::uint64_t move(Item item);
    std::optional<PendingMove> prepare(Item item, const std::set<std::uint32_t>& alsoMoving);
    std::uint64_t finish(std::vector<PendingMove> moves);
    std::pair<std::vector<std::uint32_t>, bool> current(Item item) const;
    std::vector<std::uint32_t> takeFree(std::size_t count);
    void writeClusters(const Bytes& bytes, const std::vector<std::uint32_t>& to, const std::vector<std::uint32_t>& only);
    Bytes paddedBitmap() const;
    void copy(const std::vector<std::uint32_t>& from, const std::vector<std::uint32_t>& to);
    std::optional<Switch> pointAtCopy(const PendingMove& move, Rewrite& rewrite);
    std::optional<Switch> pointStream(std::size_t directory, std::size_t setOffset, const PendingMove& move,
                                      Rewrite& rewrite);
    Switch pointRootEntry(EntryKind kind, std::uint32_t cluster);
    void writeFat(const std::vector<std::uint32_t>& clusters);
    void writeBitmap(const std::vector<std::uint32_t>& clusters);
    void writeDirectorySector(std::size_t directory, std::size_t offset);
    void writeBootRegions();
    std::vector<std::uint32_t> chain(std::uint32_t first, std::uint64_t length, bool usesFatChain) const;
    void setDirty(bool dirty);

    bool inRange(std::uint32_t cluster) const { return cluster >= m_range.first && cluster <= m_range.last; }
    bool isAllocated(std::uint32_t cluster) const;
    void setAllocated(std::uint32_t cluster, bool allocated);
    std::uint64_t sectorOf(std::uint32_t cluster) const;

    BlockStore& m_store;
    std::uint64_t m_start;
    BootSector m_boot;
    Bytes m_bootRegion;
    std::vector<std::uint32_t> m_fat;
    Bytes m_bitmap;
    std::vector<std::uint32_t> m_bitmapClusters;
    std::vector<std::uint32_t> m_upcaseClusters;
    std::vector<Directory> m_directories;
    std::vector<FileRecord> m_files;
    std::map<std::size_t, std::pair<std::size_t, std::size_t>> m_parents;  // folder → (parent, stream offset)
    std::uint32_t m_freeCursor = 0;
    ClusterRange m_range;

    // Geometry, read once.
    std::uint64_t m_bytesPerSector = 0;
    std::uint64_t m_sectorsPerCluster = 0;
    std::uint64_t m_clusterBytes = 0;
    std::uint32_t m_clusterCount = 0;
};

}  // namespace dravik
