#pragma once

// Moves the first sector of an exFAT partition on a GUID-partitioned disk
// without moving any file data: every data cluster stays where it lies and
// is renumbered by `delta`. Earlier grows the volume into the free space in
// front of it; later gives up the (empty) front of its cluster heap.
//
// Safe to stop anywhere: until the partition table is switched the old
// volume is untouched, because the new boot regions, FAT, bitmap and
// folders go only into the free space in front of it or into clusters it
// does not use, and a guard refuses every other write. The new volume is
// read back and compared with the old one before commit() switches the
// table, primary copy first.
//
// The caller runs: build, save a snapshot with rollbackDigests(),
// writeVolume() (which ends with verify()), commit().
//
// Threads: a plan is used by one thread at a time, like its store.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "exfatgrow/BlockStore.h"
#include "exfatgrow/ExFATVolume.h"
#include "exfatgrow/GPT.h"
#include "exfatgrow/GPTSnapshot.h"

namespace dravik {

class MoveStartPlan {
public:
    struct Metadata {
        std::uint32_t firstCluster = 0;
        Bytes bytes;  // whole clusters, consecutive from firstCluster
    };

    // Reads the table and the old volume and works out everything that will
    // be written; writes nothing. No `newStartLBA`: the first 1 MiB boundary
    // in the free space right before the partition. `store` must outlive the plan.
    MoveStartPlan(BlockStore& store, int partitionIndex, std::optional<std::uint64_t> newStartLBA);
    MoveStartPlan(const MoveStartPlan&) = delete;
    MoveStartPlan& operator=(const MoveStartPlan&) = delete;

    // Writes the new tables (every write through the guard), makes them
    // durable and verifies them. The partition table is not touched.
    void writeVolume(BlockStore& store) const;
    // Reads the new volume back and compares it with the old one.
    void verify(BlockStore& store) const;
    // Switches both partition-table copies to the new start, once the old
    // boot region is found unchanged.
    void commit(BlockStore& store) const;
    // What a later undo must find unchanged: both new boot regions, the new
    // FAT, the new bitmap and the old main boot region.
    std::vector<SectorDigest> rollbackDigests() const;
    // The new FAT's entry `index`.
    std::uint32_t fatEntry(std::uint32_t index) const;

    // A folder's bytes with every cluster number moved by `delta`; `links`
    // maps a subfolder's stream offset (and -1 for the bitmap) to its new
    // first cluster.
    static Bytes rewrite(const Directory& directory, std::int64_t delta, const std::map<std::int64_t, std::uint32_t>& links,
                         std::uint64_t bitmapLength, std::uint32_t clusterCount);

    const GPT::Partition& partition() const { return m_partition; }
    std::uint64_t newStartLBA() const { return m_newStartLBA; }
    std::int64_t delta() const { return m_delta; }
    std::uint32_t fatLength() const { return m_fatLength; }
    std::uint32_t clusterHeapOffset() const { return m_clusterHeapOffset; }
    std::uint32_t clusterCount() const { return m_clusterCount; }
    std::uint64_t volumeLength() const { return m_volumeLength; }
    const GPT& gpt() const { return m_gpt; }
    const ExFATVolume& old() const { return *m_old; }
    const Bytes& newBootRegion() const { return m_newBootRegion; }
    const Bytes& newBitmap() const { return m_newBitmap; }
    const std::vector<Metadata>& metadata() const { return m_metadata; }
    const std::set<std::uint32_t>& metadataClusters() const { return m_metadataClusters; }
    const std::map<std::uint32_t, std::uint32_t>& metadataChains() const { return m_metadataChains; }
    const std::set<std::uint32_t>& relocated() const { return m_relocated; }

    std::size_t fileCount() const;
    std::size_t folderCount() const { return m_old->directories.size(); }
    std::uint64_t newBytes() const { return m_volumeLength * static_cast<std::uint64_t>(bytesPerSector()); }
    std::uint64_t oldBytes() const {
        return m_old->boot().volumeLength() * static_cast<std::uint64_t>(bytesPerSector());
    }
    std::int64_t clusterBytes() const { return m_old->clusterBytes(); }

private:
    std::int64_t bytesPerSector() const { return m_old->boot().bytesPerSector(); }
    std::uint64_t newSectorOf(std::uint32_t cluster) const;
    bool isUsable(std::uint32_t cluster) const;
    void place();
    void buildBitmap();
    void buildBootRegion();
    // Refuses a write that could touch anything the old volume uses.
    void guard(std::uint64_t sector, std::uint64_t count) const;
    // The new FAT in chunks of whole sectors, in order.
    template <class Consume>
    void forEachFatChunk(Consume&& consume) const;

    GPT::Partition m_partition;
    std::uint64_t m_newStartLBA = 0;
    std::int64_t m_delta = 0;
    std::uint32_t m_fatLength = 0;
    std::uint32_t m_clusterHeapOffset = 0;
    std::uint32_t m_clusterCount = 0;
    std::uint64_t m_volumeLength = 0;
    GPT m_gpt;
    std::unique_ptr<ExFATVolume> m_old;
    Bytes m_newBootRegion;
    Bytes m_newBitmap;
    std::vector<Metadata> m_metadata;
    std::set<std::uint32_t> m_metadataClusters;
    std::map<std::uint32_t, std::uint32_t> m_metadataChains;
    std::set<std::uint32_t> m_relocated;

    // Where placement put the bitmap and each folder (old folder order).
    std::uint32_t m_bitmapFirst = 0;
    std::vector<std::uint32_t> m_folderFirst;
};

}  // namespace dravik
