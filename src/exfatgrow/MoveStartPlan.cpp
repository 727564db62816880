/*
 * Moves the start of an exFAT partition while file data stays in its sectors. The constructor does
 * the planning in memory: it solves the layout, place() finds room for the bitmap and folders,
 * rewrite() renumbers directory entries, and the bitmap and boot region are built last, from those
 * results. writeVolume() then writes the new tables to space the old volume doesn't use and reads
 * them back, and commit() switches the partition table over. Data that stays put obeys one rule
 * throughout: new cluster number = old number + m_delta.
 */
#include "exfatgrow/MoveStartPlan.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "exfatgrow/GrowError.h"
#include "exfatgrow/Layout.h"
#include "platform/Sha256.h"

namespace dravik {
namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFF;
constexpr std::uint32_t kBadCluster = 0xFFFFFFF7;
constexpr std::uint64_t kFatChunkEntries = 1u << 20;  // 4 MiB of entries
constexpr std::size_t kEntry = 32;

const char* const kCantShrink = "The partition can’t shrink that far";
const char* const kNoRoom = "There isn’t enough free space for the new tables";

// Divides before adding, so a value near the 64-bit limit can't wrap as it would with value +
// divisor - 1. 7 / 4 gives 2, and 0 gives 0.
std::uint64_t ceilDivide(std::uint64_t value, std::uint64_t divisor) {
    return value / divisor + (value % divisor != 0 ? 1 : 0);
}

GrowError failedCheck(const std::string& label) {
    return GrowError("The new tables failed a check (" + label + "). Nothing was switched over");
}

std::uint64_t setBits(std::span<const std::uint8_t> bitmap) {
    std::uint64_t count = 0;
    for (std::uint8_t byte : bitmap) count += static_cast<std::uint64_t>(std::popcount(byte));
    return count;
}

// Cluster numbers begin at 2, so cluster 2 is bit 0 and cluster 11 is bit 9: byte 1, mask 2. There
// is no range check; callers pass clusters from 2 to the new count + 1.
void setBit(Bytes& bitmap, std::uint64_t cluster) {
    const std::uint64_t bit = cluster - 2;
    bitmap[bit / 8] = static_cast<std::uint8_t>(bitmap[bit / 8] | (1u << (bit % 8)));
}

}  // namespace

MoveStartPlan::MoveStartPlan(BlockStore& store, int partitionIndex, std::optional<std::uint64_t> newStartLBA)
    : m_gpt(GPT::read(store)) {
    const std::vector<GPT::Partition> partitions = m_gpt.partitions();
    const auto found = std::find_if(partitions.begin(), partitions.end(),
                                    [&](const GPT::Partition& p) { return p.index == partitionIndex; });
    if (found == partitions.end())
        throw GrowError("Partition " + std::to_string(std::int64_t{partitionIndex} + 1) +
                        " isn't in the partition table");
    m_partition = *found;
    // Becomes the lowest sector the partition may grow down to: the one after the nearest
    // partition before it, or the table's first usable sector.
    std::uint64_t freeStart = m_gpt.firstUsableLBA();
    for (const GPT::Partition& other : partitions) {
        if (other.index == m_partition.index) continue;
        // Ends are inclusive, so sharing a single sector already counts as an overlap.
        if (other.startLBA <= m_partition.endLBA && other.endLBA >= m_partition.startLBA)
            throw GrowError("The partition table has overlapping partitions");
        if (other.endLBA < m_partition.startLBA) freeStart = std::max(freeStart, other.endLBA + 1);
    }
    // One MiB in sectors: 2048 at 512 bytes, 256 at 4096. With no start asked for, a free space
    // beginning at sector 34 gives a new start of 2048.
    const std::uint64_t align = std::max<std::uint64_t>(1, (1u << 20) / static_cast<std::uint64_t>(store.sectorSize()));
    m_newStartLBA = newStartLBA.value_or(ceilDivide(freeStart, align) * align);

    m_old = std::make_unique<ExFATVolume>(store, m_partition.startLBA);
    const BootSector& boot = m_old->boot();
    // The plan takes the allocation bitmap at its word about which clusters are free, so a volume
    // marked dirty is turned away before anything is built on it.
    if (boot.volumeFlags() & 0x02)
        throw GrowError("The volume wasn't cleanly ejected. Run First Aid on it from the Partitioning page, then try again");

    const std::uint64_t oldStart = m_partition.startLBA;
    if (m_newStartLBA >= oldStart) {
        // Asked to grow, a start at or past the partition's own is no growth:
        // never turn it into a shrink.
        if (!newStartLBA || m_newStartLBA == oldStart) throw GrowError(kCantShrink);
        const auto layout = ShrinkLayout::solve(oldStart, m_newStartLBA, boot.fatOffset(), boot.clusterHeapOffset(),
                                                boot.clusterCount(), boot.volumeLength(), boot.bytesPerSector(),
                                                boot.sectorsPerCluster());
        if (!layout) throw GrowError(kCantShrink);
        // These are the clusters cut from the front: a shift of 3 drops 2, 3 and 4. The bitmap,
        // the case table and folders hold allocated clusters too, so one of those lying here
        // refuses the shrink as a file does.
        for (std::uint64_t c = 2; c < std::uint64_t{layout->shift} + 2; ++c)
            if (m_old->isAllocated(static_cast<std::uint32_t>(c)))
                throw GrowError("Files are still stored where the volume would shrink. Move them first");
        // Negative in a shrink: with a shift of 241, old cluster 300 becomes 59.
        m_delta = -static_cast<std::int64_t>(layout->shift);
        m_fatLength = layout->fatLength;
        m_clusterHeapOffset = layout->clusterHeapOffset;
        m_clusterCount = layout->clusterCount;
        m_volumeLength = layout->volumeLength;
    } else {
        if (m_newStartLBA < freeStart) throw GrowError("There's no free space right before this partition");
        const auto layout = GrowLayout::solve(oldStart, m_newStartLBA, boot.fatOffset(), boot.clusterHeapOffset(),
                                              boot.clusterCount(), boot.volumeLength(), boot.bytesPerSector(),
                                              boot.sectorsPerCluster());
        if (!layout) throw GrowError("The free space before the partition is too small to grow into");
        m_delta = layout->shift;
        m_fatLength = layout->fatLength;
        m_clusterHeapOffset = layout->clusterHeapOffset;
        m_clusterCount = layout->clusterCount;
        m_volumeLength = layout->volumeLength;
    }

    // Must run before the folders are rewritten, because a parent's entries need the new first
    // cluster of its subfolders, which may come later in the list.
    place();
    std::vector<Metadata> folders;
    for (std::size_t i = 0; i < m_old->directories.size(); ++i) {
        const Directory& directory = m_old->directories[i];
        std::map<std::int64_t, std::uint32_t> links;
        for (const Directory::Child& child : directory.subdirectories)
            links[static_cast<std::int64_t>(child.streamOffset)] = m_folderFirst[child.directory];
        // Stream offsets are never negative, which leaves -1 free as the key for the bitmap. Only
        // the root, directory 0, gets its real first cluster.
        links[-1] = i == 0 ? m_bitmapFirst : 0;
        folders.push_back({m_folderFirst[i], rewrite(directory, m_delta, links, ceilDivide(m_clusterCount, 8),
                                                     m_clusterCount)});
    }
    buildBitmap();
    // Padded to whole clusters for writing, while the bitmap's directory entry keeps the unpadded
    // length in bytes.
    Bytes paddedBitmap = m_newBitmap;
    paddedBitmap.resize(ceilDivide(m_newBitmap.size(), static_cast<std::uint64_t>(clusterBytes())) *
                        static_cast<std::uint64_t>(clusterBytes()));
    // The bitmap has to be the first item: rollbackDigests() takes m_metadata.front() for it.
    m_metadata.push_back({m_bitmapFirst, std::move(paddedBitmap)});
    for (Metadata& folder : folders) m_metadata.push_back(std::move(folder));
    // Comes last because it stores the root's new cluster and the share of clusters in use,
    // counted from the finished bitmap.
    buildBootRegion();
}

// Needs a cluster of 2 or more, as a smaller one would wrap. With a new start of 2048, a heap
// offset of 144 and 8 sectors per cluster, cluster 272 lies at 2048 + 144 + 270 * 8 = 4352. That
// is where old cluster 2 lay for a volume at 4096 with its heap at 256, so m_delta = 270 leaves
// the data in place.
std::uint64_t MoveStartPlan::newSectorOf(std::uint32_t cluster) const {
    return m_newStartLBA + m_clusterHeapOffset +
           std::uint64_t{cluster - 2} * static_cast<std::uint64_t>(m_old->sectorsPerCluster());
}

// Tells whether a new cluster may be overwritten while the old volume must still work. Space
// wholly before the old start qualifies. Clusters that touch the old boot regions or FAT don't,
// even partly. From the old heap on, only clusters the old bitmap shows as free do; in a shrink
// this last case is the only one that can apply.
bool MoveStartPlan::isUsable(std::uint32_t cluster) const {
    const std::uint64_t sector = newSectorOf(cluster);
    const std::uint64_t spc = static_cast<std::uint64_t>(m_old->sectorsPerCluster());
    if (sector + spc <= m_partition.startLBA) return true;
    if (sector < m_old->heapStart()) return false;
    const std::int64_t old = static_cast<std::int64_t>(cluster) - m_delta;
    return old >= 2 && old <= std::int64_t{m_old->clusterCount()} + 1 &&
           !m_old->isAllocated(static_cast<std::uint32_t>(old));
}

void MoveStartPlan::place() {
    const std::uint64_t last = std::uint64_t{m_clusterCount} + 1;
    // The first run of `n` usable clusters at or after `from`, or nothing.
    auto firstRun = [&](std::uint64_t from, std::uint64_t n) -> std::optional<std::uint64_t> {
        std::uint64_t run = 0;
        for (std::uint64_t c = from; c <= last; ++c) {
            run = isUsable(static_cast<std::uint32_t>(c)) ? run + 1 : 0;
            // The run ends at c, so it began n - 1 clusters earlier: three usable clusters ending
            // at 12 start at 10.
            if (run == n) return c + 1 - n;
        }
        return std::nullopt;
    };
    // Records clusters under their new numbers. An unchained folder gets no links, and fatEntry()
    // later gives 0 for its clusters.
    auto take = [&](std::uint64_t first, std::uint64_t n, bool chained) {
        for (std::uint64_t c = first; c < first + n; ++c) {
            m_metadataClusters.insert(static_cast<std::uint32_t>(c));
            if (chained)
                m_metadataChains[static_cast<std::uint32_t>(c)] =
                    c + 1 < first + n ? static_cast<std::uint32_t>(c + 1) : kEndOfChain;
        }
    };

    // Rounded up twice, bits to bytes and bytes to clusters: 1270 clusters take 159 bytes, which
    // is one cluster of 4096.
    const std::uint64_t bitmapClusters =
        ceilDivide(ceilDivide(m_clusterCount, 8), static_cast<std::uint64_t>(clusterBytes()));
    const auto bitmap = firstRun(2, bitmapClusters);
    if (!bitmap) throw GrowError(kNoRoom);
    m_bitmapFirst = static_cast<std::uint32_t>(*bitmap);
    take(*bitmap, bitmapClusters, true);

    // The search only moves forward, so two runs can't overlap; a gap too short for one folder
    // isn't tried again for a later one. Folders are placed in the order of m_old->directories,
    // which keeps m_folderFirst[i] matched to directory i.
    std::uint64_t cursor = *bitmap + bitmapClusters;
    for (const Directory& directory : m_old->directories) {
        const auto run = firstRun(cursor, directory.clusters.size());
        if (!run) throw GrowError(kNoRoom);
        m_folderFirst.push_back(static_cast<std::uint32_t>(*run));
        take(*run, directory.clusters.size(), directory.usesFatChain);
        cursor = *run + directory.clusters.size();
    }
    // These are old numbers, unlike m_metadataClusters. The bitmap and folders get fresh copies,
    // so their former clusters become free in the new volume.
    m_relocated.insert(m_old->bitmapClusters.begin(), m_old->bitmapClusters.end());
    for (const Directory& directory : m_old->directories)
        m_relocated.insert(directory.clusters.begin(), directory.clusters.end());
}

// Returns a copy of a folder's bytes with its cluster numbers brought up to date. Sizes and
// offsets stay the same, so the entries can be edited in place while the sets are walked, and the
// keys in `links` remain valid.
Bytes MoveStartPlan::rewrite(const Directory& directory, std::int64_t delta,
                             const std::map<std::int64_t, std::uint32_t>& links, std::uint64_t bitmapLength,
                             std::uint32_t clusterCount) {
    const std::string folder = directory.path.empty() ? "/" : directory.path;
    // A number outside the new heap stops the plan here, in memory, rather than ending up in an
    // entry on the disk.
    auto moved = [&](std::uint32_t cluster) {
        const std::int64_t result = std::int64_t{cluster} + delta;
        if (result < 2 || result > std::int64_t{clusterCount} + 1)
            throw GrowError(folder +
                            " has an entry that points outside the resized volume. Run First Aid on the Partitioning page first");
        return static_cast<std::uint32_t>(result);
    };
    auto link = [&](std::int64_t key) {
        const auto found = links.find(key);
        return found == links.end() ? std::optional<std::uint32_t>() : std::optional(found->second);
    };

    Bytes bytes = directory.bytes;
    for (const EntrySet& set : entrySets(bytes, directory.path)) {
        switch (set.kind) {
            case EntryKind::bitmap:
                put32(bytes, link(-1).value_or(0), set.offset + 20);
                put64(bytes, bitmapLength, set.offset + 24);
                break;
            // The case table isn't relocated, so its number shifts like file data.
            case EntryKind::upcase: put32(bytes, moved(u32(bytes, set.offset + 20)), set.offset + 20); break;
            case EntryKind::file: {
                const std::size_t stream = set.offset + kEntry;
                const std::uint32_t first = u32(bytes, stream + 20);
                std::uint32_t updated = 0;
                // The order matters: a subfolder has moved to a place of its own and must not be
                // shifted by delta. An empty file keeps 0 rather than turning into a pointer to
                // cluster `delta`. Other files shift: first cluster 5 with a delta of 270 becomes
                // 275.
                if (auto child = link(static_cast<std::int64_t>(stream)))
                    updated = *child;
                else if (u64(bytes, stream + 24) == 0 || first == 0)
                    updated = 0;
                else
                    updated = moved(first);
                put32(bytes, updated, stream + 20);
                // The checksum covers the stream entry, so it is computed after the new cluster
                // number is in.
                put16(bytes, entrySetChecksum(bytes, set.offset, set.count), set.offset + 2);
                break;
            }
            case EntryKind::label:
            case EntryKind::benign: break;
        }
    }
    return bytes;
}

void MoveStartPlan::buildBitmap() {
    m_newBitmap.assign(ceilDivide(m_clusterCount, 8), 0);
    const std::int64_t lastNew = std::int64_t{m_clusterCount} + 1;
    const Bytes& oldBitmap = m_old->bitmap;
    for (std::uint64_t c = 2; c <= std::uint64_t{m_old->clusterCount()} + 1; ++c) {
        // Skips a whole zero byte: at cluster 10, bit 8, the 7 added here and the loop's own step
        // lead to cluster 18.
        if ((c - 2) % 8 == 0 && oldBitmap[(c - 2) / 8] == 0) {  // eight free clusters at once
            c += 7;
            continue;
        }
        const auto cluster = static_cast<std::uint32_t>(c);
        // Clusters the bitmap and folders used to occupy are left out, because only their new
        // copies belong to the new volume.
        if (!m_old->isAllocated(cluster) || m_relocated.contains(cluster)) continue;
        const std::int64_t moved = static_cast<std::int64_t>(c) + m_delta;
        if (moved >= 2 && moved <= lastNew) setBit(m_newBitmap, static_cast<std::uint64_t>(moved));
    }
    // place() chose only clusters that hold no kept data, so no bit is set twice; the allocation
    // count in verify() depends on that.
    for (std::uint32_t cluster : m_metadataClusters) setBit(m_newBitmap, cluster);
}

void MoveStartPlan::buildBootRegion() {
    const std::size_t bps = static_cast<std::size_t>(bytesPerSector());
    Bytes boot = m_old->boot().bytes;
    // Zero in this field tells exFAT readers to ignore the partition offset, so it is kept.
    if (u64(boot, 64) != 0) put64(boot, m_newStartLBA, 64);
    put64(boot, m_volumeLength, 72);
    put32(boot, m_fatLength, 84);
    put32(boot, m_clusterHeapOffset, 88);
    put32(boot, m_clusterCount, 92);
    put32(boot, m_folderFirst.at(0), 96);
    // 0xFF means the percentage isn't available and is left alone. Otherwise it rounds down: 900
    // of 1270 clusters give 70.
    if (boot[112] != 0xFF)
        boot[112] = static_cast<std::uint8_t>(std::min<std::uint64_t>(100, setBits(m_newBitmap) * 100 / m_clusterCount));
    m_newBootRegion = m_old->bootRegion();
    std::copy(boot.begin(), boot.end(), m_newBootRegion.begin());
    // Computed after the new boot sector is copied in, then repeated through the region's twelfth
    // sector, 128 times at 512 bytes.
    const std::uint32_t checksum = bootChecksum(m_newBootRegion, static_cast<std::int64_t>(bps));
    for (std::size_t at = 11 * bps; at < 12 * bps; at += 4) put32(m_newBootRegion, checksum, at);
}

// Works out one entry of the new FAT from the old FAT and the placed metadata, so the table
// needn't be stored. `index` is a new cluster number.
std::uint32_t MoveStartPlan::fatEntry(std::uint32_t index) const {
    const std::span<const std::uint32_t> oldFat = m_old->fat();
    if (index < 2) return oldFat[index];
    if (index > std::uint64_t{m_clusterCount} + 1) return 0;
    // The two comparisons with the ends of the ordered set spare most lookups. The set is never
    // empty, since the bitmap takes at least one cluster.
    if (index >= *m_metadataClusters.begin() && index <= *m_metadataClusters.rbegin() &&
        m_metadataClusters.contains(index)) {
        const auto chained = m_metadataChains.find(index);
        return chained == m_metadataChains.end() ? 0 : chained->second;
    }
    const std::int64_t oldLast = std::int64_t{m_old->clusterCount()} + 1;
    const std::int64_t old = std::int64_t{index} - m_delta;
    if (old < 2 || old > oldLast) return 0;
    const auto oldCluster = static_cast<std::uint32_t>(old);
    const std::uint32_t entry = oldFat[oldCluster];
    // Tested before the allocation check, or a bad cluster that the bitmap shows as free would
    // lose its mark.
    if (entry == kBadCluster) return kBadCluster;
    if (!m_old->isAllocated(oldCluster) || m_relocated.contains(oldCluster)) return 0;
    if (entry == kEndOfChain) return kEndOfChain;
    if (entry < 2 || entry > oldLast) return 0;
    // The link shifts along with its position: with m_delta 270, entry 5 pointing to 6 becomes
    // entry 275 pointing to 276.
    const std::int64_t moved = std::int64_t{entry} + m_delta;
    return moved < 2 || moved > std::int64_t{m_clusterCount} + 1 ? 0 : static_cast<std::uint32_t>(moved);
}

// Produces the FAT in order, in pieces of at most 4 MiB, and passes each with its first sector to
// `consume`. The buffer is reused, so a consumer must finish with the bytes before it returns.
template <class Consume>
void MoveStartPlan::forEachFatChunk(Consume&& consume) const {
    const std::uint64_t bps = static_cast<std::uint64_t>(bytesPerSector());
    // Fills whole sectors: 10 sectors of 512 bytes are 1280 entries, while 1270 clusters need
    // 1272, so the last 8 stay zero.
    const std::uint64_t entries = std::uint64_t{m_fatLength} * bps / 4;
    const std::uint64_t fatStart = m_newStartLBA + m_old->boot().fatOffset();
    constexpr std::uint64_t kMaxIndex = 0xFFFFFFFF;
    // Most entries of a large volume are free clusters carried over: an old
    // entry of 0 gives 0 by every rule but the metadata one, so those skip
    // fatEntry's lookups.
    const std::span<const std::uint32_t> oldFat = m_old->fat();
    const std::uint64_t firstMeta = *m_metadataClusters.begin();
    const std::uint64_t lastMeta = *m_metadataClusters.rbegin();
    const std::int64_t oldLast = std::int64_t{m_old->clusterCount()} + 1;
    const std::uint64_t newLast = std::uint64_t{m_clusterCount} + 1;
    Bytes chunk;
    for (std::uint64_t first = 0; first < entries; first += kFatChunkEntries) {
        const std::uint64_t count = std::min(kFatChunkEntries, entries - first);
        chunk.assign(count * 4, 0);
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t index = first + i;
            const std::int64_t old = static_cast<std::int64_t>(index) - m_delta;
            // Padding can run past the 32-bit range, where the cast below would wrap round to a
            // low cluster.
            if (index > kMaxIndex ||
                (index >= 2 && index <= newLast && (index < firstMeta || index > lastMeta) && old >= 2 &&
                 old <= oldLast && oldFat[static_cast<std::size_t>(old)] == 0))
                continue;  // stays 0
            const std::uint32_t entry = fatEntry(static_cast<std::uint32_t>(index));
            // FAT entries are little-endian, whatever the byte order of the machine.
            std::uint8_t* out = chunk.data() + i * 4;
            out[0] = static_cast<std::uint8_t>(entry);
            out[1] = static_cast<std::uint8_t>(entry >> 8);
            out[2] = static_cast<std::uint8_t>(entry >> 16);
            out[3] = static_cast<std::uint8_t>(entry >> 24);
        }
        consume(std::span<const std::uint8_t>(chunk), fatStart + first * 4 / bps);
    }
}

// Throws unless the sectors lie wholly between the new and the old start, or wholly in clusters
// the old volume has free. In a shrink the first range is empty. The count is compared by
// subtraction, so a huge one can't wrap past the limit.
void MoveStartPlan::guard(std::uint64_t sector, std::uint64_t count) const {
    const std::uint64_t oldStart = m_partition.startLBA;
    if (sector >= m_newStartLBA && sector < oldStart && count <= oldStart - sector) return;
    const std::uint64_t heap = m_old->heapStart();
    const std::uint64_t spc = static_cast<std::uint64_t>(m_old->sectorsPerCluster());
    bool allowed = sector >= heap && count > 0;
    if (allowed) {
        // A cluster touched in part counts as a whole: with the heap at 4352 and 8 sectors per
        // cluster, 8 sectors from 4370 reach old clusters 4 and 5, and both must be free.
        const std::uint64_t firstOld = (sector - heap) / spc + 2;
        const std::uint64_t lastOld = (sector + count - 1 - heap) / spc + 2;
        allowed = lastOld <= std::uint64_t{m_old->clusterCount()} + 1;
        for (std::uint64_t c = firstOld; allowed && c <= lastOld; ++c)
            allowed = !m_old->isAllocated(static_cast<std::uint32_t>(c));
    }
    if (!allowed)
        throw GrowError("Refused a write onto space the old volume uses (sector " + std::to_string(sector) + ")");
}

void MoveStartPlan::writeVolume(BlockStore& store) const {
    const std::uint64_t bps = static_cast<std::uint64_t>(bytesPerSector());
    // The main boot region and its backup are identical and lie next to each other, so they go out
    // as one write.
    Bytes bootRegions = m_newBootRegion;
    bootRegions.insert(bootRegions.end(), m_newBootRegion.begin(), m_newBootRegion.end());

    // Every write is checked before the first one, so a refusal leaves the
    // disk exactly as it was, not only the old volume's part of it.
    auto check = [&](std::uint64_t byteCount, std::uint64_t sector) {
        guard(sector, byteCount / bps);
        store.checkWrite(byteCount, sector);
    };
    for (const Metadata& item : m_metadata) check(item.bytes.size(), newSectorOf(item.firstCluster));
    // The FAT's range is known without its contents, so it is checked in one piece before any of
    // it is generated.
    check(std::uint64_t{m_fatLength} * bps, m_newStartLBA + m_old->boot().fatOffset());
    check(bootRegions.size(), m_newStartLBA);

    auto guardedWrite = [&](std::span<const std::uint8_t> bytes, std::uint64_t sector) {
        guard(sector, bytes.size() / bps);
        store.write(bytes, sector);
    };
    // Metadata and FAT come before the boot regions that describe them. The guard runs again here,
    // so the actual writes are tested, not just the planned ranges.
    for (const Metadata& item : m_metadata) guardedWrite(item.bytes, newSectorOf(item.firstCluster));
    forEachFatChunk(guardedWrite);
    guardedWrite(bootRegions, m_newStartLBA);
    // The new tables are durable before verify() passes them and so before commit() can point the
    // partition at them.
    store.synchronize();
    verify(store);
}

// Opens the new volume from the disk and compares it with the old one in memory. Files are matched
// by position, which works because rewrite() keeps the entries of a folder in their order.
void MoveStartPlan::verify(BlockStore& store) const {
    const ExFATVolume fresh(store, m_newStartLBA, FatLoading::onDemand);
    const ExFATVolume& old = *m_old;
    if (fresh.clusterCount() != m_clusterCount || fresh.boot().volumeLength() != m_volumeLength)
        throw failedCheck("size");
    if (fresh.files.size() != old.files.size()) throw failedCheck("file count");
    for (std::size_t i = 0; i < old.files.size(); ++i) {
        const FileRecord& was = old.files[i];
        const FileRecord& now = fresh.files[i];
        if (now.path != was.path || now.attributes != was.attributes || now.dataLength != was.dataLength ||
            now.validDataLength != was.validDataLength || now.usesFatChain != was.usesFatChain)
            throw failedCheck(was.path);
        // Folders have been relocated, so their first cluster follows no fixed shift.
        if (was.isFolder()) continue;
        const std::uint32_t expectedFirst =
            was.dataLength == 0 ? 0 : static_cast<std::uint32_t>(std::int64_t{was.firstCluster} + m_delta);
        if (now.firstCluster != expectedFirst) throw failedCheck(was.path);
        // Both chains walked, never held: one file may span the volume. The
        // old walk first, so that its own errors come as the reader gives them.
        old.forEachInChain(was.firstCluster, was.dataLength, was.usesFatChain, [](std::uint32_t) {});
        std::uint64_t walked = 0;
        std::uint32_t oldCluster = was.firstCluster;
        fresh.forEachInChain(now.firstCluster, now.dataLength, now.usesFatChain, [&](std::uint32_t cluster) {
            // The old chain advances only from the second cluster on, so the entry after the last
            // cluster is never followed.
            if (walked++ > 0) oldCluster = was.usesFatChain ? old.fatEntry(oldCluster) : oldCluster + 1;
            if (std::int64_t{cluster} != std::int64_t{oldCluster} + m_delta || !fresh.isAllocated(cluster))
                throw failedCheck(was.path);
        });
    }
    if (fresh.directories.size() != old.directories.size()) throw failedCheck("folder count");
    for (const Directory& directory : fresh.directories)
        for (std::uint32_t cluster : directory.clusters)
            if (!fresh.isAllocated(cluster)) throw failedCheck("folders");
    for (std::uint32_t cluster : fresh.bitmapClusters)
        if (!fresh.isAllocated(cluster)) throw failedCheck("bitmap");
    // The case table must sit in the same sectors, which means its old clusters shifted by
    // m_delta.
    std::vector<std::uint32_t> upcase = old.upcaseClusters;
    for (std::uint32_t& cluster : upcase) cluster = static_cast<std::uint32_t>(std::int64_t{cluster} + m_delta);
    if (fresh.upcaseClusters != upcase) throw failedCheck("case table");
    // Only relocated clusters that the old bitmap counted may be subtracted. With 900 in use, 3 of
    // them relocated and 4 taken for new metadata, the new bitmap must show 901.
    std::uint64_t relocatedInUse = 0;
    for (std::uint32_t cluster : m_relocated) relocatedInUse += old.isAllocated(cluster) ? 1 : 0;
    if (setBits(fresh.bitmap) != setBits(old.bitmap) - relocatedInUse + m_metadataClusters.size())
        throw failedCheck("allocation count");
}

void MoveStartPlan::commit(BlockStore& store) const {
    // Compares the boot region with the copy read when the plan was made, so a volume whose boot
    // sectors were altered in between isn't switched over.
    if (store.read(m_partition.startLBA, 12) != m_old->bootRegion())
        throw GrowError("The old volume changed while resizing. Nothing was switched over");
    // This is the moment of the switch: until the table is written, the partition still starts at
    // the old volume.
    m_gpt.movingStart(m_partition.index, m_newStartLBA).write(store);
}

// Digests the new boot regions, FAT and bitmap, and the old boot region. They come from the plan's
// own bytes, without reading the disk. The old boot region is included because a restored table
// points to it again, and after a grow it lies in clusters the new volume counts as free and may
// fill.
std::vector<SectorDigest> MoveStartPlan::rollbackDigests() const {
    const int bps = static_cast<int>(bytesPerSector());
    Bytes bootRegions = m_newBootRegion;
    bootRegions.insert(bootRegions.end(), m_newBootRegion.begin(), m_newBootRegion.end());
    Sha256 fat;
    // The FAT is generated anew and hashed in pieces, which gives the same digest as its sectors
    // read in one run.
    forEachFatChunk([&](std::span<const std::uint8_t> chunk, std::uint64_t) { fat.update(chunk.data(), chunk.size()); });
    const Sha256::Digest fatDigest = fat.finish();
    return {
        SectorDigest::of(m_newStartLBA, bootRegions, bps),
        SectorDigest{m_newStartLBA + m_old->boot().fatOffset(), m_fatLength, Bytes(fatDigest.begin(), fatDigest.end())},
        SectorDigest::of(newSectorOf(m_metadata.front().firstCluster), m_metadata.front().bytes, bps),
        SectorDigest::of(m_partition.startLBA, m_old->bootRegion(), bps),
    };
}

// The volume's file list holds folders too, so they are left out of the count.
std::size_t MoveStartPlan::fileCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_old->files.begin(), m_old->files.end(), [](const FileRecord& f) { return !f.isFolder(); }));
}

}  // namespace dravik
