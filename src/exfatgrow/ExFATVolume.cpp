/*
 * Reads an exFAT volume's structure from a sector store and refuses it with a GrowError when
 * something doesn't add up. The constructor checks the boot region, makes the FAT available, then
 * walks the folders from the root, collecting files, folders and the two system tables.
 * entrySets() splits a folder's bytes into checked groups, fileRecord() turns a file's group into
 * a record, and forEachInChain() follows clusters through fatEntry(). Later steps rely on earlier
 * checks: chains need the checked geometry, and fileRecord() needs a group that entrySets()
 * accepted.
 */
#include "exfatgrow/ExFATVolume.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <limits>
#include <unordered_set>

#include "core/TextRules.h"
#include "exfatgrow/GrowError.h"

namespace dravik {
namespace {

// Size in bytes of one directory entry; sets are made of whole entries.
constexpr std::size_t kEntry = 32;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFF;
// exFAT's own ceiling on a cluster's size.
constexpr std::int64_t kMaxClusterBytes = 32 << 20;
// A FAT read on demand: at most this many windows of this many bytes held.
constexpr std::uint64_t kFatWindowBytes = 64 << 10;
// Together at most 1 MiB. One 64 KiB window holds the entries of 16,384 clusters.
constexpr std::size_t kFatWindows = 16;

const char* const kNotExFAT = "The partition isn't exFAT";
const char* const kBootDamaged = "The volume's boot region is damaged. Run First Aid on the Partitioning page first";
const char* const kTwoFats = "Volumes with two FATs (TexFAT) aren't supported";
const char* const kInconsistent = "The volume's layout is inconsistent. Run First Aid on the Partitioning page first";
const char* const kTablesMissing =
    "The volume's allocation bitmap or case table is missing. Run First Aid on the Partitioning page first";
const char* const kOutside = "A file points outside the volume. Run First Aid on the Partitioning page first";
const char* const kPastEnd = "A file runs past the end of the volume. Run First Aid on the Partitioning page first";
const char* const kWrongCount =
    "A file's cluster chain doesn't match its size. Run First Aid on the Partitioning page first";
const char* const kBroken = "A file's cluster chain is broken. Run First Aid on the Partitioning page first";

// The root's path is stored empty so that child paths come out as "/name"; messages need something
// to show for it.
std::string folderName(const std::string& path) { return path.empty() ? "/" : path; }

GrowError damaged(const std::string& folder) {
    return GrowError("An entry in " + folder + " is damaged. Run First Aid on the Partitioning page first");
}

GrowError unknownType(const std::string& folder, std::uint8_t type) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", type);
    return GrowError(folder + " has a directory entry type this tool doesn't know (" + hex + ")");
}

GrowError vendorData(const std::string& folder) {
    return GrowError(folder + " holds vendor data this tool can't move");
}

// A sum that must not wrap; wrapping means the layout is nonsense.
std::uint64_t checkedAdd(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum;
    if (__builtin_add_overflow(a, b, &sum)) throw GrowError(kInconsistent);
    return sum;
}

// Rounds up without adding to `value` first, which could wrap for a huge length read from disk.
// 5000 by 4096 gives 2.
std::uint64_t ceilDivide(std::uint64_t value, std::uint64_t divisor) {
    return value / divisor + (value % divisor != 0 ? 1 : 0);
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string decodeUtf16(const std::vector<std::uint16_t>& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step of `i` then skips the second half.
            appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUTF8(out, 0xFFFD);
        } else {
            appendUTF8(out, unit);
        }
    }
    return out;
}

std::uint32_t rotateRight32(std::uint32_t value) { return (value >> 1) | (value << 31); }
std::uint16_t rotateRight16(std::uint16_t value) { return static_cast<std::uint16_t>((value >> 1) | (value << 15)); }

}  // namespace

// Sums the first 11 sectors of a boot region; the twelfth holds the result. Bytes 106, 107 and 112
// are the volume flags and the percentage in use, which may change without a new checksum.
std::uint32_t bootChecksum(std::span<const std::uint8_t> bytes, std::int64_t bytesPerSector) {
    const std::size_t length = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(11 * bytesPerSector));
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (i == 106 || i == 107 || i == 112) continue;
        sum = rotateRight32(sum) + bytes[i];
    }
    return sum;
}

// Skips bytes 2 and 3, where the checksum itself is stored. The caller must make sure that
// `entries` whole entries exist from `offset` on.
std::uint16_t entrySetChecksum(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t entries) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < entries * kEntry; ++i) {
        if (i == 2 || i == 3) continue;
        sum = static_cast<std::uint16_t>(rotateRight16(sum) + bytes[offset + i]);
    }
    return sum;
}

// Splits a folder's bytes into entry sets and throws on what it can't account for, since an
// unknown entry could own clusters that would be overlooked. Stops at a type byte of 0 or when
// less than one entry is left. The returned sets hold offsets, not pointers into `bytes`.
std::vector<EntrySet> entrySets(std::span<const std::uint8_t> bytes, const std::string& path) {
    const std::string folder = folderName(path);
    std::vector<EntrySet> sets;
    std::size_t cursor = 0;
    while (bytes.size() - cursor >= kEntry && bytes[cursor] != 0x00) {
        const std::uint8_t type = bytes[cursor];
        // The top bit marks an entry in use; without it the entry is deleted or unused, and is
        // skipped on its own.
        if (type < 0x80) {
            cursor += kEntry;
            continue;
        }
        // Types from 0xC0 up continue a set, so one found where a set should begin has lost its
        // first entry.
        if (type >= 0xC0) throw GrowError(folder + " has a stray directory entry. Run First Aid on the Partitioning page first");
        EntrySet set{EntryKind::file, cursor, 1};
        switch (type) {
            case 0x81: set.kind = EntryKind::bitmap; break;
            case 0x82: set.kind = EntryKind::upcase; break;
            case 0x83: set.kind = EntryKind::label; break;
            case 0x85:
                set.kind = EntryKind::file;
                // Byte 1 holds the number of entries that follow, so a value of 2 makes a set of
                // 3.
                set.count = std::size_t{bytes[cursor + 1]} + 1;
                break;
            default:
                // Bit 0x20 marks an entry that may be ignored by software that doesn't know it.
                // Without the bit it has to be understood, so the folder is refused.
                if ((type & 0x20) == 0) throw unknownType(folder, type);
                // This flag means the entry may own clusters. Nothing here would track them, so
                // they could not be moved along.
                if (bytes[cursor + 4] & 0x01) throw vendorData(folder);
                set.kind = EntryKind::benign;
                set.count = std::size_t{bytes[cursor + 1]} + 1;
        }
        // Must come before the checks below, which read the whole set. With 64 bytes left only 2
        // entries fit, so a count of 3 throws.
        if (set.count > (bytes.size() - cursor) / kEntry)
            throw GrowError("An entry in " + folder + " runs past the end of the folder. Run First Aid on the Partitioning page first");
        // A file needs at least its own entry, a stream entry directly after it and one name
        // entry, and its stored checksum must match.
        if (set.kind == EntryKind::file &&
            (set.count < 3 || bytes[cursor + kEntry] != 0xC0 ||
             u16(bytes, cursor + 2) != entrySetChecksum(bytes, cursor, set.count)))
            throw damaged(folder);
        // The following entries must be of a continuing type. Stream (0xC0) and name (0xC1)
        // entries are known; others pass only when they may be ignored and own no clusters.
        for (std::size_t i = 1; i < set.count; ++i) {
            const std::size_t at = cursor + i * kEntry;
            const std::uint8_t secondary = bytes[at];
            if (secondary < 0xC0) throw damaged(folder);
            if (secondary == 0xC0 || secondary == 0xC1) continue;
            if ((secondary & 0x20) == 0) throw unknownType(folder, secondary);
            if (bytes[at + 1] & 0x01) throw vendorData(folder);
        }
        sets.push_back(set);
        cursor += set.count * kEntry;
    }
    return sets;
}

// Reads one file or folder from a set that entrySets() has accepted; the offsets aren't checked
// again here. `directory` is the index of the folder holding it, kept with the set's offset so
// that the entry can be found again.
FileRecord fileRecord(std::span<const std::uint8_t> bytes, const EntrySet& set, const std::string& parentPath,
                      std::size_t directory) {
    const std::size_t stream = set.offset + kEntry;
    std::vector<std::uint16_t> units;
    for (std::size_t i = 2; i < set.count; ++i) {
        const std::size_t at = set.offset + i * kEntry;
        if (bytes[at] != 0xC1) continue;
        for (std::size_t u = 0; u < 15; ++u) units.push_back(u16(bytes, at + 2 + 2 * u));
    }
    // Each name entry has room for 15 units, so a 20-unit name arrives as 30 and is cut to the
    // length in the stream entry.
    units.resize(std::min<std::size_t>(units.size(), bytes[stream + 3]));
    FileRecord record;
    record.path = parentPath + "/" + decodeUtf16(units);
    record.attributes = u16(bytes, set.offset + 4);
    record.firstCluster = u32(bytes, stream + 20);
    record.dataLength = u64(bytes, stream + 24);
    record.validDataLength = u64(bytes, stream + 8);
    // The flag bit means there is no FAT chain, so the field is its opposite.
    record.usesFatChain = (bytes[stream + 1] & 0x02) == 0;
    record.directory = directory;
    record.setOffset = set.offset;
    return record;
}

// Works from the outside in, each step using values the one before has checked: signature, sector
// size, checksum, geometry, FAT, folders, then bitmap and case table. Throws GrowError at the
// first thing that doesn't fit.
ExFATVolume::ExFATVolume(BlockStore& store, std::uint64_t start, FatLoading loading)
    : m_store(&store), m_start(start) {
    m_boot.bytes = store.read(start, 1);
    static constexpr char kName[] = "EXFAT   ";
    if (m_boot.bytes.size() < 512 || !std::equal(kName, kName + 8, m_boot.bytes.begin() + 3) ||
        m_boot.bytes[510] != 0x55 || m_boot.bytes[511] != 0xAA)
        throw GrowError(kNotExFAT);
    const std::int64_t bps = m_boot.bytesPerSector();
    if (bps != store.sectorSize())
        throw GrowError("The volume's sector size (" + std::to_string(bps) + ") doesn't match the disk's (" +
                        std::to_string(store.sectorSize()) + ")");

    m_bootRegion = store.read(start, 12);
    const std::uint32_t checksum = bootChecksum(m_bootRegion, bps);
    // The last sector repeats the checksum in each 4-byte word, and one wrong word is enough to
    // refuse the volume.
    for (std::size_t at = 11 * static_cast<std::size_t>(bps); at < m_bootRegion.size(); at += 4)
        if (u32(m_bootRegion, at) != checksum) throw GrowError(kBootDamaged);

    if (m_boot.numberOfFats() != 1) throw GrowError(kTwoFats);

    // Every sum and product below is checked: a hostile boot sector must
    // be refused, never wrap around.
    const std::int64_t spc = m_boot.sectorsPerCluster();
    const std::uint64_t clusters = m_boot.clusterCount();
    // The FAT can't begin before sector 24, as two boot regions of 12 sectors come first. It needs
    // 4 bytes per cluster plus 8 for the two reserved entries. The limit on `spc` is tested early,
    // which keeps its product with the 32-bit cluster count from overflowing.
    if (spc == 0 || spc > kMaxClusterBytes / bps || clusters == 0 || m_boot.fatOffset() < 24 ||
        std::uint64_t{m_boot.fatLength()} * static_cast<std::uint64_t>(bps) < clusters * 4 + 8 ||
        m_boot.clusterHeapOffset() < std::uint64_t{m_boot.fatOffset()} + m_boot.fatLength() ||
        m_boot.volumeLength() < checkedAdd(m_boot.clusterHeapOffset(), clusters * static_cast<std::uint64_t>(spc)) ||
        checkedAdd(start, m_boot.volumeLength()) > store.sectorCount())
        throw GrowError(kInconsistent);

    if (loading == FatLoading::whole) {
        // Straight into the table, in one read: no second copy of the FAT
        // and no transfer buffer to fault in.
        const std::uint64_t entries = clusters + 2;
        const std::uint64_t sectors = ceilDivide(entries * 4, static_cast<std::uint64_t>(bps));
        // Whole sectors are read, so the buffer can be larger than the table: 1000 clusters need
        // 1002 entries or 4008 bytes, which take 8 sectors of 512 and room for 1024 entries.
        // m_fatSize stays at 1002.
        const std::size_t capacity = sectors * static_cast<std::uint64_t>(bps) / 4;
        m_fat = std::make_unique_for_overwrite<std::uint32_t[]>(capacity);
        store.readInto(std::span(reinterpret_cast<std::uint8_t*>(m_fat.get()), capacity * 4),
                       start + m_boot.fatOffset());
        m_fatSize = entries;
        if constexpr (std::endian::native == std::endian::big)
            for (std::uint32_t& entry : std::span(m_fat.get(), m_fatSize))
                entry = (entry >> 24) | ((entry >> 8) & 0xFF00) | ((entry << 8) & 0xFF0000) | (entry << 24);
    } else {
        m_windowSectors = std::max<std::uint64_t>(1, kFatWindowBytes / static_cast<std::uint64_t>(bps));
        m_windows.resize(kFatWindows);
        // Points into m_windows, so that vector must not be resized afterwards. fatEntry() takes a
        // non-empty m_windows as the sign that the FAT is read on demand.
        m_recent = &m_windows.front();
    }

    Directory root;
    // The boot sector gives the root's first cluster but no length, so its chain is followed to
    // the end mark.
    root.clusters = chain(m_boot.rootCluster(), std::nullopt, true);
    root.bytes = read(root.clusters);
    directories.push_back(std::move(root));

    // Clusters already taken by a folder: a folder that reaches one again
    // (a loop through an ancestor) is a broken chain, not an endless walk.
    std::unordered_set<std::uint32_t> folderClusters(directories[0].clusters.begin(), directories[0].clusters.end());
    std::optional<std::pair<std::uint32_t, std::uint64_t>> bitmapEntry;
    std::optional<std::pair<std::uint32_t, std::uint64_t>> upcaseEntry;
    // The list grows while it is walked, so folders are visited level by level and a child always
    // has a higher index than its parent. ExFATRelocator depends on that order.
    for (std::size_t i = 0; i < directories.size(); ++i) {
        // Copied, not referenced, because adding a folder below can reallocate `directories`.
        const std::string path = directories[i].path;
        for (const EntrySet& set : entrySets(directories[i].bytes, path)) {
            const Bytes& bytes = directories[i].bytes;
            switch (set.kind) {
                case EntryKind::bitmap:
                    // Only the root's tables count, and a set low bit marks the bitmap of a second
                    // FAT, which is not used here.
                    if (i == 0 && (bytes[set.offset + 1] & 0x01) == 0)
                        bitmapEntry = {u32(bytes, set.offset + 20), u64(bytes, set.offset + 24)};
                    break;
                case EntryKind::upcase:
                    if (i == 0) upcaseEntry = {u32(bytes, set.offset + 20), u64(bytes, set.offset + 24)};
                    break;
                case EntryKind::label:
                case EntryKind::benign: break;
                case EntryKind::file: {
                    FileRecord record = fileRecord(bytes, set, path, i);
                    if (record.isFolder()) {
                        Directory child;
                        child.clusters = chain(record.firstCluster, record.dataLength, record.usesFatChain);
                        if (child.clusters.empty())
                            throw GrowError("The folder " + record.path +
                                            " has no space allocated. Run First Aid on the Partitioning page first");
                        for (std::uint32_t cluster : child.clusters)
                            if (!folderClusters.insert(cluster).second) throw GrowError(kBroken);
                        // Has to run before the child is added, as the present size is the index
                        // the child will get. The stored offset is that of the stream entry, one
                        // entry into the set.
                        directories[i].subdirectories.push_back({set.offset + kEntry, directories.size()});
                        child.path = record.path;
                        child.usesFatChain = record.usesFatChain;
                        child.bytes = read(child.clusters);
                        // Folders are recorded among the files as well. The record is moved away
                        // here, so the child's path and flag are taken from it first.
                        files.push_back(std::move(record));
                        directories.push_back(std::move(child));  // invalidates `bytes`; nothing uses it after
                        continue;
                    }
                    files.push_back(std::move(record));
                    break;
                }
            }
        }
    }

    // The bitmap needs exactly one bit per cluster, rounded up to whole bytes: 100,000 clusters
    // give 12,500.
    if (!bitmapEntry || !upcaseEntry || bitmapEntry->second != ceilDivide(clusters, 8)) throw GrowError(kTablesMissing);
    bitmapClusters = chain(bitmapEntry->first, bitmapEntry->second, true);
    bitmap = read(bitmapClusters);
    // Cuts off the unused rest of the last cluster, so the size matches the cluster count.
    bitmap.resize(bitmapEntry->second);
    upcaseClusters = chain(upcaseEntry->first, upcaseEntry->second, true);
}

// Collects what forEachInChain() visits, and throws as it does. An absent length means to follow
// the chain to its end mark.
std::vector<std::uint32_t> ExFATVolume::chain(std::uint32_t first, std::optional<std::uint64_t> length,
                                              bool usesFatChain) const {
    std::vector<std::uint32_t> clusters;
    // The length comes from disk and may be absurd; limiting it by the cluster count keeps the
    // reservation within what the volume could hold.
    if (length)
        clusters.reserve(std::min<std::uint64_t>(ceilDivide(*length, static_cast<std::uint64_t>(clusterBytes())),
                                                 clusterCount()));
    forEachInChain(first, length, usesFatChain, [&](std::uint32_t cluster) { clusters.push_back(cluster); });
    return clusters;
}

// Calls `visit` for each cluster in order, checking as it goes, so a visitor may have seen part of
// a chain before an exception. A length of 0 visits nothing, whatever `first` is.
void ExFATVolume::forEachInChain(std::uint32_t first, std::optional<std::uint64_t> length, bool usesFatChain,
                                 const std::function<void(std::uint32_t)>& visit) const {
    if (length && *length == 0) return;
    const std::uint64_t last = std::uint64_t{clusterCount()} + 1;
    if (first < 2 || first > last) throw GrowError(kOutside);
    const std::optional<std::uint64_t> expected =
        length ? std::optional(ceilDivide(*length, static_cast<std::uint64_t>(clusterBytes()))) : std::nullopt;
    if (!usesFatChain) {
        const std::uint64_t n = expected.value_or(1);
        // Compares distances so that nothing can wrap. With a highest cluster of 100 and a start
        // at 95, 6 clusters pass (5 against 5) and 7 throw.
        if (n - 1 > last - first) throw GrowError(kPastEnd);
        for (std::uint64_t i = 0; i < n; ++i) visit(static_cast<std::uint32_t>(first + i));
        return;
    }
    // No length: the chain ends at its end mark, never at a count.
    const std::uint64_t count = expected.value_or(std::numeric_limits<std::uint64_t>::max());
    std::uint64_t seen = 0;
    std::uint32_t current = first;
    while (true) {
        visit(current);
        ++seen;
        const std::uint32_t next = fatEntry(current);
        // An end mark is right only at the expected count: 5000 bytes in 4096-byte clusters need
        // 2, so an end after 1 throws.
        if (next == kEndOfChain) {
            if (!expected || seen == count) return;
            throw GrowError(kWrongCount);
        }
        // Another link after the expected count means the chain is too long. The test against the
        // cluster count stops a loop, which matters when no length limits the walk.
        if (next < 2 || next > last || seen == count || seen >= clusterCount()) throw GrowError(kBroken);
        current = next;
    }
}

// Returns one FAT entry, from the full table or from a small set of windows. In the second case it
// changes the windows although it is const, so threads must not share the volume without a lock.
// With 16,384 entries in a window, cluster 20,000 is entry 3616 of window 1.
std::uint32_t ExFATVolume::fatEntry(std::uint32_t index) const {
    if (m_windows.empty()) return m_fat[index];
    const std::uint64_t bps = static_cast<std::uint64_t>(m_boot.bytesPerSector());
    const std::uint64_t perWindow = m_windowSectors * bps / 4;
    const std::uint64_t number = index / perWindow;
    // Neighbouring clusters usually share a window, so the last one used is tried before the
    // search.
    FatWindow* window = m_recent;
    if (window->number != number) {
        window = &m_windows.front();
        for (FatWindow& candidate : m_windows) {
            if (candidate.number == number) {
                window = &candidate;
                break;
            }
            // Remembers the window unused for longest, which is overwritten if none holds the
            // wanted number.
            if (candidate.lastUse < window->lastUse) window = &candidate;
        }
    }
    if (window->number != number) {
        // Never past the sectors that hold entries up to ClusterCount + 1.
        const std::uint64_t fatSectors = ceilDivide((std::uint64_t{clusterCount()} + 2) * 4, bps);
        const std::uint64_t first = number * m_windowSectors;
        const Bytes raw = m_store->read(m_start + m_boot.fatOffset() + first,
                                        static_cast<std::int64_t>(std::min(m_windowSectors, fatSectors - first)));
        window->number = UINT64_MAX;  // stays unusable if the decoding below is cut short
        window->entries.assign(perWindow, 0);
        for (std::size_t i = 0; i < raw.size() / 4; ++i) window->entries[i] = u32(raw, i * 4);
        window->number = number;
    }
    window->lastUse = ++m_uses;
    m_recent = window;
    return window->entries[index - number * perWindow];
}

std::uint64_t ExFATVolume::sectorOf(std::uint32_t cluster) const {
    return heapStart() + std::uint64_t{cluster - 2} * static_cast<std::uint64_t>(sectorsPerCluster());
}

// Returns the clusters' contents in the order given, reading neighbours together: 10, 11, 12, 20
// takes two reads.
Bytes ExFATVolume::read(std::span<const std::uint32_t> clusters) const {
    Bytes bytes;
    bytes.reserve(clusters.size() * static_cast<std::size_t>(clusterBytes()));
    for (std::size_t i = 0; i < clusters.size();) {
        std::size_t run = 1;
        while (i + run < clusters.size() && clusters[i + run] == clusters[i] + run) ++run;
        const Bytes part = m_store->read(sectorOf(clusters[i]), static_cast<std::int64_t>(run) * sectorsPerCluster());
        bytes.insert(bytes.end(), part.begin(), part.end());
        i += run;
    }
    return bytes;
}

// Cluster 2 is bit 0 of the first byte. A cluster past the end of the bitmap counts as free
// instead of throwing.
bool ExFATVolume::isAllocated(std::uint32_t cluster) const {
    const std::uint32_t bit = cluster - 2;
    return bit / 8 < bitmap.size() && ((bitmap[bit / 8] >> (bit % 8)) & 1);
}

}  // namespace dravik
