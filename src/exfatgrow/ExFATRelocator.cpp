/*
 * Moves clusters out of a number range by working on in-memory copies of the volume's FAT, bitmap
 * and folder bytes, then writing the affected sectors. empty() drives it: prepare() chooses new
 * clusters and writes the copies, and finish() makes the volume use them. finish() has
 * pointAtCopy() edit the folder bytes or boot sector in memory, and may pull in further folder
 * moves before it writes. Its order is fixed: links and bitmap marks for the copies, a flush, the
 * switches, another flush, and only then the release of the old clusters.
 */
#include "exfatgrow/ExFATRelocator.h"

#include <algorithm>

#include "exfatgrow/GrowError.h"

namespace dravik {
namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFF;
// A cluster with this FAT value is unusable; takeFree() passes over it even when its bitmap bit is
// clear.
constexpr std::uint32_t kBadCluster = 0xFFFFFFF7;
constexpr std::uint16_t kVolumeDirty = 0x0002;
// Bit in the stream entry's flags that says the clusters are one consecutive run and their FAT
// entries mean nothing.
constexpr std::uint8_t kNoFatChain = 0x02;

constexpr const char* kDirty =
    "The volume wasn't cleanly ejected. Run First Aid on it from the Partitioning page, then try again";
constexpr const char* kNoRoom = "There isn’t enough free space to move the files out of the way";
constexpr const char* kNoRootEntry = "The volume's root folder is missing its allocation bitmap or case table";
constexpr const char* kBrokenChain = "A file's cluster chain is broken. Run First Aid on the Partitioning page first";

// Bounds one copy run in bytes too: 64 large clusters would take up to 2 GiB
// of memory, and copies through a buffer larger than the CPU's caches run
// at a fraction of the speed (256 KiB is 64 clusters of 4 KiB).
constexpr std::uint64_t kCopyRunBytes = 256u << 10;

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t cluster) {
    return std::find(list.begin(), list.end(), cluster) != list.end();
}

}  // namespace

// Reads the volume through ExFATVolume, which does the layout checks, then keeps its own copies
// because the moves edit them. A dirty volume is refused before anything is copied, as its bitmap
// and FAT may disagree.
ExFATRelocator::ExFATRelocator(BlockStore& store, std::uint64_t start) : m_store(store), m_start(start) {
    ExFATVolume volume(store, start);
    if (volume.boot().volumeFlags() & kVolumeDirty) throw GrowError(kDirty);
    m_boot = volume.boot();
    m_bootRegion = volume.bootRegion();
    m_fat.assign(volume.fat().begin(), volume.fat().end());
    m_bitmap = volume.bitmap;
    m_bitmapClusters = volume.bitmapClusters;
    m_upcaseClusters = volume.upcaseClusters;
    m_directories = volume.directories;
    // Folders are left out here because they move by their index in m_directories, after the
    // files.
    for (const FileRecord& record : volume.files)
        if (!record.isFolder()) m_files.push_back(record);
    // The root gets no entry in m_parents, and pointAtCopy() relies on that to tell that a folder
    // is reached through the boot sector instead of a stream entry.
    for (std::size_t parent = 0; parent < m_directories.size(); ++parent)
        for (const Directory::Child& child : m_directories[parent].subdirectories)
            m_parents[child.directory] = {parent, child.streamOffset};
    m_bytesPerSector = static_cast<std::uint64_t>(m_boot.bytesPerSector());
    m_sectorsPerCluster = static_cast<std::uint64_t>(m_boot.sectorsPerCluster());
    m_clusterBytes = m_bytesPerSector * m_sectorsPerCluster;
    m_clusterCount = m_boot.clusterCount();
    // Cluster numbers start at 2, so the highest is the count plus 1: with 1000 clusters the
    // search for free space starts at 1001.
    m_freeCursor = m_clusterCount + 1;
    // No cluster has the number 0, so nothing counts as in range until empty() sets a real one.
    m_range = {0, 0};
}

// Counts set bitmap bits, so partly filled clusters count in full. With 1000 clusters, a range of
// 0 to 5000 is cut to 2 to 1001; a range that ends below 2 runs the loop zero times.
std::uint64_t ExFATRelocator::bytesStored(ClusterRange range) const {
    const std::uint32_t first = std::max<std::uint32_t>(range.first, 2);
    const std::uint32_t last = std::min<std::uint32_t>(range.last, m_clusterCount + 1);
    std::uint64_t count = 0;
    for (std::uint64_t c = first; c <= last; ++c)
        if (isAllocated(static_cast<std::uint32_t>(c))) ++count;
    return count * m_clusterBytes;
}

// Bitmap and case table go first, then files in batches, then folders. Files come before folders
// so that a folder's bytes already hold its files' new positions when the folder itself is copied.
// An exception from any step leaves before the final setDirty(false).
void ExFATRelocator::empty(ClusterRange range, const Progress& progress) {
    m_range = range;
    if (bytesStored(range) == 0) return;
    auto report = [&](std::uint64_t done) {
        if (progress) progress(done);
    };
    setDirty(true);
    std::uint64_t done = 0;
    if (std::any_of(m_bitmapClusters.begin(), m_bitmapClusters.end(), [&](std::uint32_t c) { return inRange(c); })) {
        done = move({Item::Kind::bitmap, 0}) * m_clusterBytes;
        report(done);
    }
    if (std::any_of(m_upcaseClusters.begin(), m_upcaseClusters.end(), [&](std::uint32_t c) { return inRange(c); })) {
        done += move({Item::Kind::upcase, 0}) * m_clusterBytes;
        report(done);
    }

    std::vector<PendingMove> batch;
    std::uint64_t batchBytes = 0;
    for (std::size_t k = 0; k < m_files.size(); ++k) {
        // The file's data is copied at this point, but its folder entry keeps naming the old
        // clusters until the batch goes through finish().
        std::optional<PendingMove> pending = prepare({Item::Kind::file, k}, {});
        if (!pending) continue;
        // Must be read before the next statement moves the contents out of `pending`.
        const std::uint64_t bytes = pending->moved.size() * m_clusterBytes;
        batch.push_back(std::move(*pending));
        done += bytes;
        batchBytes += bytes;
        report(done);
        // Batching lets many files share the flushes in finish(). The byte limit is tested after
        // adding a file, so a single large file can carry a batch well past it.
        if (batchBytes > kBatchBytes || batch.size() >= kBatchMoves) {
            // finish() returns only the in-range clusters of folders it had to move as well; the
            // files' own bytes were added to `done` above and must not be counted twice.
            done += finish(std::move(batch)) * m_clusterBytes;
            report(done);
            // The vector was moved from, which leaves its contents unspecified; clearing it gives
            // a known empty batch.
            batch.clear();
            batchBytes = 0;
        }
    }
    // Handles the last partial batch; finish() returns 0 for an empty one.
    done += finish(std::move(batch)) * m_clusterBytes;
    report(done);

    // Deepest and last-found folders first, the root last.
    for (std::size_t i = m_directories.size(); i-- > 0;) {
        std::optional<PendingMove> pending = prepare({Item::Kind::directory, i}, {});
        if (!pending) continue;
        done += pending->moved.size() * m_clusterBytes;
        report(done);
        std::vector<PendingMove> single;
        single.push_back(std::move(*pending));
        done += finish(std::move(single)) * m_clusterBytes;
        report(done);
    }
    // finish() ends with a bitmap write it doesn't flush. Flushing here keeps the clean mark from
    // reaching the disk ahead of that write.
    m_store.synchronize();
    setDirty(false);
}

// Moves one item on its own and returns the in-range clusters vacated: its own plus those of
// folders that finish() had to move with it.
std::uint64_t ExFATRelocator::move(Item item) {
    std::optional<PendingMove> pending = prepare(item, {});
    if (!pending) return 0;
    const std::uint64_t moved = pending->moved.size();
    std::vector<PendingMove> single;
    single.push_back(std::move(*pending));
    return finish(std::move(single)) + moved;
}

// Gives an item's present clusters and whether they are linked through the FAT. A file is read
// from its folder's bytes and not from its FileRecord, because pointStream() updates only the
// bytes. The stream entry starts 32 bytes into the set, so its flags are at 33, first cluster at
// 52 and length at 56.
std::pair<std::vector<std::uint32_t>, bool> ExFATRelocator::current(Item item) const {
    switch (item.kind) {
    case Item::Kind::file: {
        const FileRecord& record = m_files[item.index];
        const Bytes& bytes = m_directories[record.directory].bytes;
        const std::uint32_t first = u32(bytes, record.setOffset + 52);
        const std::uint64_t length = u64(bytes, record.setOffset + 56);
        const bool usesFatChain = (bytes.at(record.setOffset + 33) & kNoFatChain) == 0;
        return {chain(first, length, usesFatChain), usesFatChain};
    }
    case Item::Kind::directory:
        return {m_directories[item.index].clusters, m_directories[item.index].usesFatChain};
    case Item::Kind::bitmap:
        return {m_bitmapClusters, true};
    case Item::Kind::upcase:
        return {m_upcaseClusters, true};
    }
    return {};
}

// Lists the clusters that hold `length` bytes, rounded up: 5000 bytes in 4096-byte clusters need
// 2. With a highest cluster of 100, a consecutive run from 95 may hold 6 clusters and throws at 7.
std::vector<std::uint32_t> ExFATRelocator::chain(std::uint32_t first, std::uint64_t length, bool usesFatChain) const {
    if (length == 0) return {};
    const std::uint64_t count = (length + m_clusterBytes - 1) / m_clusterBytes;
    const std::uint64_t last = std::uint64_t{m_clusterCount} + 1;
    std::vector<std::uint32_t> clusters;
    if (!usesFatChain) {
        // A contiguous run that leaves the heap would send copies past the volume.
        if (first < 2 || count > last - first + 1) throw GrowError(kBrokenChain);
        for (std::uint64_t j = 0; j < count; ++j) clusters.push_back(static_cast<std::uint32_t>(first + j));
        return clusters;
    }
    std::uint32_t cluster = first;
    for (std::uint64_t j = 0; j < count; ++j) {
        // Tested before the number is used as an index, since m_fat ends at the highest cluster.
        if (cluster < 2 || cluster > last) throw GrowError(kBrokenChain);
        clusters.push_back(cluster);
        cluster = m_fat[cluster];
    }
    return clusters;
}

// Reserves `count` free clusters outside the range, in memory only. The cursor only goes down, so
// a cluster it has passed isn't offered again even if it is freed later. Throws when the cursor
// drops below cluster 2.
std::vector<std::uint32_t> ExFATRelocator::takeFree(std::size_t count) {
    std::vector<std::uint32_t> taken;
    while (taken.size() < count) {
        if (m_freeCursor < 2) throw GrowError(kNoRoom);
        const std::uint32_t cluster = m_freeCursor--;
        // A cluster the FAT marks bad keeps no data, free or not.
        if (inRange(cluster) || isAllocated(cluster) || m_fat[cluster] == kBadCluster) continue;
        setAllocated(cluster, true);
        taken.push_back(cluster);
    }
    // Clusters are found from the top down, say 90, 89, 88. Ascending order lets a consecutive
    // source stay consecutive, so copy() can join clusters into runs and the item may do without
    // FAT links.
    std::sort(taken.begin(), taken.end());
    return taken;
}

// Copies the item's clusters that are in the range or in `alsoMoving`, and works out its new
// chain. On disk only the freshly taken clusters are written, so the item still reads from its old
// place. Returns nothing, and takes no space, when no cluster has to move.
std::optional<ExFATRelocator::PendingMove> ExFATRelocator::prepare(Item item,
                                                                   const std::set<std::uint32_t>& alsoMoving) {
    auto [chain, oldUsesFatChain] = current(item);
    PendingMove move;
    move.item = item;
    for (std::uint32_t c : chain)
        if (inRange(c) || alsoMoving.contains(c)) move.moved.push_back(c);
    if (move.moved.empty()) return std::nullopt;
    move.fresh = takeFree(move.moved.size());
    // Swaps moved clusters for their copies in place, keeping chain order: for chain 10, 11, 12
    // with range 10 to 11 and copies 98, 99, the new chain is 98, 99, 12.
    std::map<std::uint32_t, std::uint32_t> partner;
    for (std::size_t j = 0; j < move.moved.size(); ++j) partner[move.moved[j]] = move.fresh[j];
    move.newChain = chain;
    for (std::uint32_t& c : move.newChain)
        if (auto found = partner.find(c); found != partner.end()) c = found->second;

    switch (item.kind) {
    case Item::Kind::directory:
        // Written from memory, not copied from disk, because the bytes may hold new pointers that
        // the disk doesn't have yet.
        writeClusters(m_directories[item.index].bytes, move.newChain, move.fresh);
        break;
    case Item::Kind::bitmap:
        // The bitmap's copy has to show its own new clusters as allocated, so their bits are set
        // before it is written.
        for (std::uint32_t c : move.fresh) setAllocated(c, true);
        writeClusters(paddedBitmap(), move.newChain, move.fresh);
        break;
    case Item::Kind::file:
    case Item::Kind::upcase:
        copy(move.moved, move.fresh);
        break;
    }

    bool isRun = true;
    for (std::size_t j = 1; j < move.newChain.size(); ++j)
        if (move.newChain[j] != move.newChain[j - 1] + 1) isRun = false;
    // An item that used the FAT keeps using it, even if its new chain is consecutive. One that
    // didn't has to start when the move splits its run, as in 98, 99, 12.
    move.usesFatChain = oldUsesFatChain || !isRun;
    if (move.usesFatChain) {
        const std::set<std::uint32_t> fresh(move.fresh.begin(), move.fresh.end());
        for (std::size_t j = 0; j < move.newChain.size(); ++j) {
            const std::uint32_t c = move.newChain[j];
            const std::uint32_t next = j + 1 < move.newChain.size() ? move.newChain[j + 1] : kEndOfChain;
            // An item without FAT links needs every entry set, and none is read while its flag
            // still says so. For a linked item only the copies' entries may be set now.
            if (!oldUsesFatChain || fresh.contains(c)) {
                m_fat[c] = next;
                move.linked.push_back(c);
            } else if (m_fat[c] != next) {
                // A staying cluster's link is live, so the change is only noted. writeFat() writes
                // whole sectors from m_fat, and an early change there could reach the disk before
                // the copies are flushed. For 12, 10, 13 with 10 copied to 99, entry 99 is set to
                // 13 now and 12 to 99 is kept for finish().
                move.relinks.emplace_back(c, next);
            }
        }
    }
    for (std::uint32_t c : move.fresh) setAllocated(c, true);
    move.chain = std::move(chain);
    return move;
}

// Makes the volume use the prepared copies, then frees the old clusters. Returns the in-range
// clusters of folder moves it added itself, since callers have counted the ones they passed in.
std::uint64_t ExFATRelocator::finish(std::vector<PendingMove> moves) {
    if (moves.empty()) return 0;
    const std::size_t given = moves.size();
    std::vector<Switch> switches;
    Rewrite rewrite;
    // Pointing an item at its copy can demand that a folder be copied, and that folder then has to
    // be pointed at too. The loop ends because each added folder can only demand its parent, which
    // has a lower index, and the root has none.
    for (std::size_t next = 0;;) {
        for (; next < moves.size(); ++next)
            if (auto made = pointAtCopy(moves[next], rewrite)) switches.push_back(*made);
        if (rewrite.empty()) break;
        // Deeper folders first: their pointing may name their parent next.
        const auto deepest = std::prev(rewrite.end());
        // The highest index goes first because children are listed after their parents. By the
        // time a folder is copied, the changes from the folders below it are in its bytes.
        const std::size_t index = deepest->first;
        const std::set<std::uint32_t> clusters = std::move(deepest->second);
        rewrite.erase(deepest);
        if (auto pending = prepare({Item::Kind::directory, index}, clusters)) moves.push_back(std::move(*pending));
    }

    std::vector<std::uint32_t> linked, fresh;
    for (const PendingMove& move : moves) {
        linked.insert(linked.end(), move.linked.begin(), move.linked.end());
        fresh.insert(fresh.end(), move.fresh.begin(), move.fresh.end());
    }
    // Nothing in use refers to the copies yet, so their links and bitmap bits can be written in
    // any order. The flush that follows puts them on disk before anything leads to them.
    writeFat(linked);
    // m_bitmapClusters still names the old clusters, so a bitmap being moved gets the new bits in
    // its old place too, and both copies agree.
    writeBitmap(fresh);
    m_store.synchronize();

    std::vector<std::uint32_t> relinked;
    for (const PendingMove& move : moves)
        for (const auto& [cluster, next] : move.relinks) {
            m_fat[cluster] = next;
            relinked.push_back(cluster);
        }
    writeFat(relinked);

    // Folder clusters copied in this finish already hold their changes.
    std::set<std::pair<std::size_t, std::uint32_t>> copiedFolderClusters;
    for (const PendingMove& move : moves)
        if (move.item.kind == Item::Kind::directory)
            for (std::uint32_t c : move.moved) copiedFolderClusters.insert({move.item.index, c});
    for (const Switch& change : switches) {
        if (change.bootRegions) {
            writeBootRegions();
            continue;
        }
        // Looks up the folder's old clusters, so m_directories must not be updated until this loop
        // is done.
        const std::uint32_t cluster = m_directories[change.directory].clusters.at(change.offset / m_clusterBytes);
        // Writing such a cluster in its old place could put half of a changed entry set on disk,
        // the very case the copy was made for.
        if (copiedFolderClusters.contains({change.directory, cluster})) continue;
        writeDirectorySector(change.directory, change.offset);
    }

    // From here on the in-memory state names the new clusters, so later sector writes go to the
    // copies.
    for (const PendingMove& move : moves) {
        switch (move.item.kind) {
        case Item::Kind::directory:
            m_directories[move.item.index].clusters = move.newChain;
            m_directories[move.item.index].usesFatChain = move.usesFatChain;
            break;
        case Item::Kind::bitmap:
            m_bitmapClusters = move.newChain;
            break;
        case Item::Kind::upcase:
            m_upcaseClusters = move.newChain;
            break;
        case Item::Kind::file:
            break;  // read afresh from its folder's bytes
        }
    }
    // The switches must be on disk before the old clusters are marked free, or a cluster could be
    // free while something on disk still uses it.
    m_store.synchronize();

    std::vector<std::uint32_t> vacated;
    std::uint64_t appendedInRange = 0;
    for (std::size_t i = 0; i < moves.size(); ++i)
        for (std::uint32_t c : moves[i].moved) {
            setAllocated(c, false);
            vacated.push_back(c);
            // Moves from index `given` on were added above. They may also vacate clusters outside
            // the range, which don't count as progress.
            if (i >= given && inRange(c)) ++appendedInRange;
        }
    writeBitmap(vacated);
    return appendedInRange;
}

// Changes the item's pointer in memory only and returns the write that will switch it. Returns
// nothing when the pointer stays the same or when the folder holding it has to be copied instead.
std::optional<ExFATRelocator::Switch> ExFATRelocator::pointAtCopy(const PendingMove& move, Rewrite& rewrite) {
    switch (move.item.kind) {
    case Item::Kind::file: {
        const FileRecord& record = m_files[move.item.index];
        return pointStream(record.directory, record.setOffset, move, rewrite);
    }
    case Item::Kind::directory: {
        // m_parents holds the stream entry's offset; the set begins one 32-byte entry earlier.
        if (auto parent = m_parents.find(move.item.index); parent != m_parents.end())
            return pointStream(parent->second.first, parent->second.second - 32, move, rewrite);
        // When the root's first cluster stays, changed FAT links are enough and the boot regions
        // needn't be written.
        if (m_boot.rootCluster() == move.newChain.front()) return std::nullopt;
        put32(m_boot.bytes, move.newChain.front(), 96);
        return Switch{.bootRegions = true};
    }
    case Item::Kind::bitmap:
        return pointRootEntry(EntryKind::bitmap, move.newChain.front());
    case Item::Kind::upcase:
        return pointRootEntry(EntryKind::upcase, move.newChain.front());
    }
    return std::nullopt;
}

// Updates first cluster, chain flag and set checksum. The checksum is in the set's first entry and
// the rest in its second, so both must reach the disk together. With 512-byte sectors a set at 448
// fits in sector 0, while one at 480 has its second entry at 512 and needs its cluster copied.
std::optional<ExFATRelocator::Switch> ExFATRelocator::pointStream(std::size_t directory, std::size_t setOffset,
                                                                  const PendingMove& move, Rewrite& rewrite) {
    Directory& folder = m_directories[directory];
    Bytes& bytes = folder.bytes;
    const Bytes before(bytes.begin() + static_cast<std::ptrdiff_t>(setOffset),
                       bytes.begin() + static_cast<std::ptrdiff_t>(setOffset + 64));
    put32(bytes, move.newChain.front(), setOffset + 52);
    std::uint8_t& flags = bytes.at(setOffset + 33);
    flags = static_cast<std::uint8_t>(move.usesFatChain ? flags & ~kNoFatChain : flags | kNoFatChain);
    // Comes after the cluster and flag changes, since the checksum covers them.
    put16(bytes, entrySetChecksum(bytes, setOffset, std::size_t{bytes.at(setOffset + 1)} + 1), setOffset + 2);
    if (std::equal(before.begin(), before.end(), bytes.begin() + static_cast<std::ptrdiff_t>(setOffset)))
        return std::nullopt;
    if (setOffset / m_bytesPerSector == (setOffset + 32) / m_bytesPerSector)
        return Switch{.directory = directory, .offset = setOffset / m_bytesPerSector * m_bytesPerSector};
    // No single write switches both entries: the folder's clusters holding them are copied.
    std::set<std::uint32_t>& clusters = rewrite[directory];
    clusters.insert(folder.clusters.at(setOffset / m_clusterBytes));
    clusters.insert(folder.clusters.at((setOffset + 32) / m_clusterBytes));
    return std::nullopt;
}

// Bitmap and case table entries stand alone with no set checksum, so changing the first cluster is
// enough and one sector write switches it.
ExFATRelocator::Switch ExFATRelocator::pointRootEntry(EntryKind kind, std::uint32_t cluster) {
    Bytes& bytes = m_directories.at(0).bytes;
    for (const EntrySet& set : entrySets(bytes, m_directories[0].path)) {
        if (set.kind != kind) continue;
        put32(bytes, cluster, set.offset + 20);
        return Switch{.directory = 0, .offset = set.offset / m_bytesPerSector * m_bytesPerSector};
    }
    throw GrowError(kNoRootEntry);
}

// `to` is the whole chain and gives each cluster its position in `bytes`; only those also in
// `only` are written. Space after the end of `bytes` is zeroed.
void ExFATRelocator::writeClusters(const Bytes& bytes, const std::vector<std::uint32_t>& to,
                                   const std::vector<std::uint32_t>& only) {
    Bytes cluster(m_clusterBytes);
    for (std::size_t j = 0; j < to.size(); ++j) {
        if (!contains(only, to[j])) continue;
        std::fill(cluster.begin(), cluster.end(), 0);
        const std::uint64_t from = j * m_clusterBytes;
        if (from < bytes.size()) {
            const std::uint64_t length = std::min<std::uint64_t>(m_clusterBytes, bytes.size() - from);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), length, cluster.begin());
        }
        m_store.write(cluster, sectorOf(to[j]));
    }
}

Bytes ExFATRelocator::paddedBitmap() const {
    Bytes padded = m_bitmap;
    padded.resize(std::max<std::size_t>(padded.size(), m_bitmapClusters.size() * m_clusterBytes), 0);
    return padded;
}

// Joins clusters into one transfer only while source and target both run on. The limit is 64
// clusters at 4 KiB, 2 at 128 KiB, and at least 1 for clusters above 256 KiB.
void ExFATRelocator::copy(const std::vector<std::uint32_t>& from, const std::vector<std::uint32_t>& to) {
    const std::size_t maxRun = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(kCopyRunBytes / m_clusterBytes, 1, kCopyRunClusters));
    Bytes buffer;
    for (std::size_t j = 0; j < from.size();) {
        std::size_t run = 1;
        while (j + run < from.size() && run < maxRun && from[j + run] == from[j + run - 1] + 1 &&
               to[j + run] == to[j + run - 1] + 1)
            ++run;
        buffer.resize(run * m_clusterBytes);
        m_store.readInto(buffer, sectorOf(from[j]));
        m_store.write(buffer, sectorOf(to[j]));
        j += run;
    }
}

// Writes each FAT sector holding one of the clusters once, in full, from m_fat. With 512-byte
// sectors there are 128 entries in each, so cluster 300 rewrites sector 2, entries 256 to 383.
void ExFATRelocator::writeFat(const std::vector<std::uint32_t>& clusters) {
    const std::uint64_t perSector = m_bytesPerSector / 4;
    const std::set<std::uint64_t> sectors = [&] {
        std::set<std::uint64_t> found;
        for (std::uint32_t c : clusters) found.insert(c / perSector);
        return found;
    }();
    Bytes sector(m_bytesPerSector);
    for (std::uint64_t index : sectors) {
        for (std::uint64_t e = 0; e < perSector; ++e) {
            const std::uint64_t entry = index * perSector + e;
            put32(sector, entry < m_fat.size() ? m_fat[entry] : 0, e * 4);
        }
        m_store.write(sector, m_start + m_boot.fatOffset() + index);
    }
}

// Writes the bitmap sectors that hold these clusters' bits. Cluster 5000 is bit 4998 in byte 624,
// so sector 1 with 512-byte sectors. The sector is then found through m_bitmapClusters, as the
// bitmap may be fragmented.
void ExFATRelocator::writeBitmap(const std::vector<std::uint32_t>& clusters) {
    std::set<std::uint64_t> sectors;
    for (std::uint32_t c : clusters) sectors.insert((c - 2) / 8 / m_bytesPerSector);
    Bytes sector(m_bytesPerSector);
    for (std::uint64_t index : sectors) {
        std::fill(sector.begin(), sector.end(), 0);
        const std::uint64_t from = index * m_bytesPerSector;
        if (from < m_bitmap.size())
            std::copy_n(m_bitmap.begin() + static_cast<std::ptrdiff_t>(from),
                        std::min<std::uint64_t>(m_bytesPerSector, m_bitmap.size() - from), sector.begin());
        const std::uint32_t cluster = m_bitmapClusters.at(index / m_sectorsPerCluster);
        m_store.write(sector, sectorOf(cluster) + index % m_sectorsPerCluster);
    }
}

// `offset` must be a multiple of the sector size. With 4096-byte clusters and 512-byte sectors,
// 5120 is sector 2 of the folder's second cluster.
void ExFATRelocator::writeDirectorySector(std::size_t directory, std::size_t offset) {
    const Directory& folder = m_directories[directory];
    const std::span<const std::uint8_t> sector(folder.bytes.data() + offset, m_bytesPerSector);
    m_store.write(sector, sectorOf(folder.clusters.at(offset / m_clusterBytes)) +
                              (offset % m_clusterBytes) / m_bytesPerSector);
}

// Puts the changed boot sector into the 12-sector region and fills the last sector with the new
// checksum, repeated every 4 bytes. The same region goes to both places.
void ExFATRelocator::writeBootRegions() {
    std::copy(m_boot.bytes.begin(), m_boot.bytes.end(), m_bootRegion.begin());
    const std::uint32_t sum = bootChecksum(m_bootRegion, static_cast<std::int64_t>(m_bytesPerSector));
    for (std::uint64_t at = 11 * m_bytesPerSector; at < 12 * m_bytesPerSector; at += 4) put32(m_bootRegion, sum, at);
    // The backup first: a stop between the two leaves a main region that
    // still checks out.
    m_store.write(m_bootRegion, m_start + 12);
    m_store.synchronize();
    m_store.write(m_bootRegion, m_start);
}

// Rewrites just the main boot sector. The checksum skips the flag bytes at 106 and 107, so it
// stays valid. The flush puts the dirty mark on disk before the first move.
void ExFATRelocator::setDirty(bool dirty) {
    const std::uint16_t flags = m_boot.volumeFlags();
    put16(m_boot.bytes, static_cast<std::uint16_t>(dirty ? flags | kVolumeDirty : flags & ~kVolumeDirty), 106);
    std::copy(m_boot.bytes.begin(), m_boot.bytes.end(), m_bootRegion.begin());
    m_store.write(std::span<const std::uint8_t>(m_bootRegion.data(), m_bytesPerSector), m_start);
    m_store.synchronize();
}

bool ExFATRelocator::isAllocated(std::uint32_t cluster) const {
    const std::uint32_t bit = cluster - 2;
    return (m_bitmap.at(bit / 8) >> (bit % 8)) & 1;
}

// Changes only the copy in memory; writeBitmap() has to follow for the disk to match. Cluster 2 is
// bit 0, so cluster 13 is bit 3 of byte 1.
void ExFATRelocator::setAllocated(std::uint32_t cluster, bool allocated) {
    const std::uint32_t bit = cluster - 2;
    std::uint8_t& byte = m_bitmap.at(bit / 8);
    byte = static_cast<std::uint8_t>(allocated ? byte | (1u << (bit % 8)) : byte & ~(1u << (bit % 8)));
}

// Widened to 64 bits before multiplying so that high clusters don't overflow. With 8 sectors per
// cluster, cluster 5 begins 24 sectors into the heap.
std::uint64_t ExFATRelocator::sectorOf(std::uint32_t cluster) const {
    return m_start + m_boot.clusterHeapOffset() + std::uint64_t{cluster - 2} * m_sectorsPerCluster;
}

}  // namespace dravik
