/*
 * Creates partitioned test images, fills the exFAT volume in them and reads it back for
 * comparison. makeExfatDisk() supplies a fresh volume; an ExFATFiller opened on it loads the FAT,
 * allocation bitmap and case table into memory. Adding a folder or file writes its clusters to the
 * image at once, but changes the FAT, bitmap and parent's entries in memory until flush() stores
 * them. The order is therefore: construct, optionally freeTheFront(), add, flush(), and then let
 * other code open the image. listing() reads the volume through ExFATVolume, so that a test can
 * compare its content before and after an operation.
 */
#pragma once

// exFAT volumes made by mkfs.exfat inside GPT images made by sgdisk, and
// filled with folders and files by writing their entries, FAT chains and
// bitmap bits straight into the image (fsck.exfat judges the result), so
// that no mount is needed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "GptImages.h"
#include "exfatgrow/Bytes.h"
#include "exfatgrow/ExFATVolume.h"
#include "platform/Sha256.h"

namespace dravik::test {

// The first argument of each line becomes a variable that the test body uses afterwards (sgdisk,
// mkfsExfat, fsckExfat), so this belongs at the top of the body and not in a nested block.
#define DRAVIK_REQUIRE_EXFAT_TOOLS()                 \
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");           \
    DRAVIK_REQUIRE_TOOL(mkfsExfat, "mkfs.exfat");    \
    DRAVIK_REQUIRE_TOOL(fsckExfat, "fsck.exfat");    \
    DRAVIK_REQUIRE_TOOL(dumpExfat, "dump.exfat")

// 65536 × 512 puts the partition 32 MiB into the image; with its 128 MiB it ends at 160 MiB,
// inside the 256 MiB disk.
constexpr std::uint64_t kPartitionStart = 65536;  // 512-byte sectors
constexpr std::uint64_t kPartitionBytes = 128u << 20;

// A 256 MiB GPT image whose partition 1 spans 128 MiB from sector `start`
// (65536 unless given), holding a fresh exFAT volume made with `mkfsArguments`.
inline std::string makeExfatDisk(const std::string& sgdisk, const std::string& mkfs, const TempTree& tree,
                                 const std::string& name, const std::vector<std::string>& mkfsArguments = {},
                                 std::uint64_t start = kPartitionStart) {
    // The copy below goes to `start` whichever branch made the image, so makeBaseImage() has to
    // place its partition at kPartitionStart. For other starts the alignment of 1 stops sgdisk
    // from rounding the sector.
    const std::string disk =
        start == kPartitionStart
            ? makeBaseImage(sgdisk, tree, name)
            : makeGptImage(sgdisk, tree, name, 256u << 20, {"--set-alignment=1", "-n1:" + std::to_string(start) + ":+128M", "-t1:0700"});
    const std::string volume = tree.path(name + ".volume");
    { std::ofstream create(volume, std::ios::binary); }
    // mkfs.exfat takes the volume size from the file, so the file must have the partition's size
    // before mkfs runs.
    std::filesystem::resize_file(volume, kPartitionBytes);
    std::vector<std::string> arguments{mkfs, "-L", "Photos"};
    arguments.insert(arguments.end(), mkfsArguments.begin(), mkfsArguments.end());
    arguments.push_back(volume);
    const CommandResult made = runCommand(arguments);
    EXPECT_EQ(made.exitCode, 0) << made.output;
    // seek_bytes lets `seek` count bytes although blocks are 1 MiB, so the start need not be a
    // multiple of 1 MiB. notrunc keeps the rest of the disk, including the backup GPT at its end.
    // sparse skips zero blocks, which relies on the image already reading as zero there.
    const CommandResult copied = runCommand({"dd", "if=" + volume, "of=" + disk, "bs=1M",
                                             "seek=" + std::to_string(start * 512), "oflag=seek_bytes",
                                             "conv=notrunc,sparse", "status=none"});
    EXPECT_EQ(copied.exitCode, 0) << copied.output;
    std::filesystem::remove(volume);
    return disk;
}

// Bytes that differ from file to file (by `seed`) and from cluster to cluster.
inline Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    // i * 7 alone repeats after 256 bytes, which would make all 4 KiB clusters of a file equal and
    // hide swapped ones. i / 251 shifts them: with seed 1, byte 0 is 31 and byte 4096 is 31 + 0 +
    // 16 = 47 (mod 256).
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed * 31 + i * 7 + i / 251);
    return bytes;
}

// Path → (attributes, size, sha256 of the content) of every record.
inline std::map<std::string, std::string> listing(BlockStore& store, std::uint64_t start) {
    const ExFATVolume volume(store, start);
    std::map<std::string, std::string> list;
    for (const FileRecord& f : volume.files) {
        // The first cluster and the chain flag are left out on purpose of the comparison: a file
        // that moved but kept its content gives the same entry.
        std::string entry = std::to_string(f.attributes) + " " + std::to_string(f.dataLength);
        // Folders get no hash, because their bytes hold the first clusters of their children and
        // change when those move.
        if (!f.isFolder()) {
            Bytes content = volume.read(volume.chain(f.firstCluster, f.dataLength, f.usesFatChain));
            // The clusters read include the slack after the last byte, which must not enter the
            // hash.
            content.resize(f.dataLength);
            entry += " " + Sha256::hexOf(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
        }
        list[f.path] = entry;
    }
    return list;
}

// Recomputes the checksum sector of the main boot region at byte `base`
// after a test changed it.
inline void resealBoot(const std::string& disk, std::uint64_t base = kPartitionStart * 512) {
    // A boot region is 12 sectors, here of 512 bytes: the sum over the region fills sector 11 as
    // 128 copies of one 32-bit value. The backup region lies 12 sectors further on and needs its
    // own call with that base.
    Bytes region = readBytes(disk, base, 12 * 512);
    const std::uint32_t sum = bootChecksum(region, 512);
    for (std::size_t at = 11 * 512; at < 12 * 512; at += 4) put32(region, sum, at);
    writeBytes(disk, base, region);
}

// Cuts the partition starting at `startLBA` out of `disk` into `out`.
inline void cutPartition(const std::string& disk, std::uint64_t startLBA, std::uint64_t sectors,
                         const std::string& out, int sectorSize = 512) {
    // `startLBA` and `sectors` count units of `sectorSize`, since that is the block size given to
    // dd.
    std::filesystem::remove(out);
    const CommandResult cut =
        runCommand({"dd", "if=" + disk, "of=" + out, "bs=" + std::to_string(sectorSize),
                    "skip=" + std::to_string(startLBA), "count=" + std::to_string(sectors), "conv=sparse", "status=none"});
    EXPECT_EQ(cut.exitCode, 0) << cut.output;
}

// Adds folders and files to an exFAT volume in an image. Folders get a
// fixed number of clusters up front; file content is given. Nothing is on
// the disk until flush().
class ExFATFiller {
public:
    ExFATFiller(std::string image, std::uint64_t startLBA, int sectorSize = 512)
        : m_image(std::move(image)), m_base(startLBA * sectorSize) {
        const Bytes boot = readBytes(m_image, m_base, 512);
        // Bytes 108 and 109 are shifts: 9 gives 512-byte sectors, and 3 on top of that gives 512
        // << 3 = 4096-byte clusters. The FAT and heap offsets read next count such sectors from
        // the start of the volume.
        m_bps = std::uint64_t{1} << boot[108];
        m_clusterBytes = m_bps << boot[109];
        m_fatOffset = u32(boot, 80);
        m_heapOffset = u32(boot, 88);
        m_clusterCount = u32(boot, 92);
        // Cluster numbers start at 2, so the FAT has two entries more than there are clusters, and
        // m_fat can be indexed by cluster number directly.
        const Bytes fat = readBytes(m_image, m_base + m_fatOffset * m_bps, (m_clusterCount + 2) * 4);
        for (std::size_t i = 0; i < m_clusterCount + 2; ++i) m_fat.push_back(u32(fat, i * 4));
        // The root as mkfs left it: follow its chain, find the bitmap and case table.
        Folder root;
        for (std::uint32_t c = u32(boot, 96); c != 0xFFFFFFFF; c = m_fat[c]) root.clusters.push_back(c);
        root.usesFatChain = true;
        const Bytes bytes = readClusters(root.clusters);
        for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
            // The first blank entry ends the ones mkfs wrote, and new sets go there. The test for
            // 0 keeps later blanks from moving the mark.
            if (bytes[at] == 0x00 && root.used == 0) root.used = at;
            if (bytes[at] == 0x81) {
                m_bitmapCluster = u32(bytes, at + 20);
                // Read as one stretch from its first cluster, so the bitmap's clusters must be
                // consecutive; flush() writes it back the same way.
                m_bitmap = readBytes(m_image, clusterOffset(m_bitmapCluster), u64(bytes, at + 24));
            }
            if (bytes[at] == 0x82) loadUpcase(u32(bytes, at + 20), u64(bytes, at + 24));
        }
        // The empty key makes parent + "/" + name come out as "/Docs" for a folder in the root.
        m_folders[""] = root;
    }

    std::uint64_t clusterBytes() const { return m_clusterBytes; }
    std::uint32_t clusterCount() const { return m_clusterCount; }

    // The next `count` free clusters from the low end, one by one.
    std::vector<std::uint32_t> freeClusters(std::size_t count, std::uint32_t from = 2) {
        std::vector<std::uint32_t> found;
        for (std::uint32_t c = std::max(from, m_floor); found.size() < count && c < m_clusterCount + 2; ++c)
            if (!allocated(c)) found.push_back(c);
        EXPECT_EQ(found.size(), count) << "volume full";
        return found;
    }

    // A folder of `clusters` clusters under `parent` ("" for the root).
    std::string addFolder(const std::string& parent, const std::u16string& name, std::size_t clusters = 1,
                          bool usesFatChain = true) {
        // `clusters` must be at least 1, because the entry needs a first cluster.
        const std::vector<std::uint32_t> taken = takeRun(clusters);
        Folder folder;
        folder.clusters = taken;
        folder.usesFatChain = usesFatChain;
        // A zero type byte ends a folder, so the clusters are cleared; old bytes left in them
        // could be read as entries.
        writeClusters(taken, Bytes(clusters * m_clusterBytes, 0));
        if (usesFatChain) link(taken);
        const std::string path = parent + "/" + utf8(name);
        addEntry(parent, name, 0x10, taken.front(), clusters * m_clusterBytes, usesFatChain);
        m_folders[path] = folder;
        return path;
    }

    // A file with `content` on `clusters` (consecutive ones when not given).
    void addFile(const std::string& parent, const std::u16string& name, const Bytes& content,
                 std::vector<std::uint32_t> clusters = {}, bool usesFatChain = true) {
        // Rounds up: with 4096-byte clusters, 100 bytes take 1 cluster, 8185 take 2 and an empty
        // file takes none.
        const std::size_t count = (content.size() + m_clusterBytes - 1) / m_clusterBytes;
        // Clusters passed in must be free and number exactly `count`, since the padded content is
        // cut into one piece per cluster. They may be in any order for a chained file, but must be
        // consecutive and ascending when `usesFatChain` is false.
        if (clusters.empty() && count > 0)
            clusters = takeRun(count);
        else
            for (std::uint32_t c : clusters) setAllocated(c);
        Bytes padded = content;
        padded.resize(count * m_clusterBytes);
        writeClusters(clusters, padded);
        if (usesFatChain && !clusters.empty()) link(clusters);
        // An empty file has no clusters, so its entry gets first cluster 0 and length 0.
        addEntry(parent, name, 0x20, clusters.empty() ? 0 : clusters.front(), content.size(), usesFatChain);
    }

    // Moves the bitmap, the case table and the root folder past cluster
    // `count` + 1 and keeps later allocations there, so the front of the
    // heap is free (as after the front relocator). Call before adding anything.
    void freeTheFront(std::uint32_t count) {
        // With a count of 100, clusters 2 to 101 become free and allocation starts at 102.
        m_floor = count + 2;
        Folder& root = m_folders.at("");
        Bytes rootBytes = readClusters(root.clusters);
        auto move = [&](const std::vector<std::uint32_t>& from) {
            // The content is read before the clusters are released, since takeRun() may hand some
            // of them out again if they lie above the floor. Clearing the FAT entries must
            // likewise come before link(), or it could wipe new links.
            const Bytes content = readClusters(from);
            for (std::uint32_t c : from) {
                m_fat[c] = 0;
                m_bitmap[(c - 2) / 8] = static_cast<std::uint8_t>(m_bitmap[(c - 2) / 8] & ~(1u << ((c - 2) % 8)));
            }
            const std::vector<std::uint32_t> to = takeRun(from.size());
            writeClusters(to, content);
            link(to);
            return to;
        };
        for (std::size_t at = 0; at + 32 <= rootBytes.size(); at += 32) {
            if (rootBytes[at] != 0x81 && rootBytes[at] != 0x82) continue;
            std::vector<std::uint32_t> clusters;
            // Walks the chain by the length in the entry, not up to an end mark.
            for (std::uint32_t c = u32(rootBytes, at + 20); clusters.size() * m_clusterBytes < u64(rootBytes, at + 24);
                 c = m_fat[c])
                clusters.push_back(c);
            const std::vector<std::uint32_t> moved = move(clusters);
            put32(rootBytes, moved.front(), at + 20);
            // flush() writes the bitmap to this cluster. The copy just moved lacks the bits that
            // later allocations set, until flush() replaces it.
            if (rootBytes[at] == 0x81) m_bitmapCluster = moved.front();
        }
        writeClusters(root.clusters, rootBytes);
        // The root moves last, after its entries with the new first clusters were written to the
        // old place, so that the copy carries them.
        root.clusters = move(root.clusters);
        Bytes boot = readBytes(m_image, m_base, 12 * m_bps);
        // The boot sector names the root's first cluster, so the move changes it and with it the
        // region's checksum. This reaches the image at once, while the matching FAT and bitmap
        // wait for flush().
        put32(boot, root.clusters.front(), 96);
        const std::uint32_t sum = bootChecksum(boot, static_cast<std::int64_t>(m_bps));
        for (std::size_t at = 11 * m_bps; at < 12 * m_bps; at += 4) put32(boot, sum, at);
        writeBytes(m_image, m_base, boot);
    }

    // Marks a free cluster bad in the FAT (it stays free in the bitmap).
    void markBad(std::uint32_t cluster) { m_fat[cluster] = 0xFFFFFFF7; }

    // May be called repeatedly: the FAT and bitmap are rewritten whole, and a folder's pending
    // sets are appended once and then dropped.
    void flush() {
        Bytes fat(m_fat.size() * 4);
        for (std::size_t i = 0; i < m_fat.size(); ++i) put32(fat, m_fat[i], i * 4);
        writeBytes(m_image, m_base + m_fatOffset * m_bps, fat);
        writeBytes(m_image, clusterOffset(m_bitmapCluster), m_bitmap);
        for (auto& [path, folder] : m_folders)
            if (!folder.pending.empty()) {
                Bytes bytes = readClusters(folder.clusters);
                // `flushed` is an offset from the folder's start. If 96 bytes were used, a first
                // 96-byte set lands at 96 and the next one at 192.
                std::copy(folder.pending.begin(), folder.pending.end(), bytes.begin() + folder.flushed);
                writeClusters(folder.clusters, bytes);
                folder.flushed += folder.pending.size();
                folder.pending.clear();
            }
    }

    // Packs the name into a makeshift entry set and lets fileRecord() convert it, so the folder
    // keys come from the library's own conversion. The parent is "", so the leading slash is cut
    // off.
    static std::string utf8(const std::u16string& name) {
        std::vector<std::uint16_t> units(name.begin(), name.end());
        Bytes set(64 + 32 * ((units.size() + 14) / 15), 0);
        set[0] = 0x85;
        set[1] = static_cast<std::uint8_t>(set.size() / 32 - 1);
        set[32] = 0xC0;
        set[35] = static_cast<std::uint8_t>(units.size());
        for (std::size_t i = 0; i < units.size(); ++i) {
            set[64 + (i / 15) * 32] = 0xC1;
            put16(set, units[i], 64 + (i / 15) * 32 + 2 + 2 * (i % 15));
        }
        return fileRecord(set, EntrySet{EntryKind::file, 0, set.size() / 32}, "", 0).path.substr(1);
    }

private:
    struct Folder {
        std::vector<std::uint32_t> clusters;
        bool usesFatChain = true;
        std::size_t used = 0;     // bytes of entries before this filler's
        std::size_t flushed = 0;  // bytes of this filler's entries on the disk
        Bytes pending;
    };

    std::uint64_t clusterOffset(std::uint32_t c) const {
        // Cluster 2 is the first in the heap, and `c` below 2 would wrap around. With the heap at
        // sector 4096, 512-byte sectors and 4 KiB clusters, cluster 10 lies at sector 4096 + 8 × 8
        // = 4160 of the volume.
        return m_base + (m_heapOffset + std::uint64_t{c - 2} * (m_clusterBytes / m_bps)) * m_bps;
    }
    // One bit per cluster, lowest bit first, from cluster 2: cluster 13 is number 11, thus bit 3
    // of byte 1.
    bool allocated(std::uint32_t c) const { return (m_bitmap[(c - 2) / 8] >> ((c - 2) % 8)) & 1; }
    void setAllocated(std::uint32_t c) {
        // Catches a test that places two things on the same cluster.
        EXPECT_FALSE(allocated(c)) << c;
        m_bitmap[(c - 2) / 8] = static_cast<std::uint8_t>(m_bitmap[(c - 2) / 8] | (1u << ((c - 2) % 8)));
    }
    // First fit from the floor: returns `count` consecutive clusters, already marked allocated,
    // passing over those marked bad in the FAT. If there is no such run the test fails and the
    // result is empty.
    std::vector<std::uint32_t> takeRun(std::size_t count) {
        for (std::uint32_t first = m_floor; first + count <= m_clusterCount + 2; ++first) {
            std::size_t n = 0;
            while (n < count && !allocated(first + static_cast<std::uint32_t>(n)) &&
                   m_fat[first + n] != 0xFFFFFFF7)
                ++n;
            if (n == count) {
                std::vector<std::uint32_t> run;
                for (std::size_t i = 0; i < count; ++i) run.push_back(first + static_cast<std::uint32_t>(i));
                for (std::uint32_t c : run) setAllocated(c);
                return run;
            }
            // Jumps to the cluster that broke the run, and the loop's ++ steps past it. Looking
            // for 4 from cluster 2 with 4 taken, n is 2, so the search goes on at 5.
            first += static_cast<std::uint32_t>(n);
        }
        ADD_FAILURE() << "no run of " << count;
        return {};
    }
    void link(const std::vector<std::uint32_t>& clusters) {
        // The order given is the order of the file: {6000, 1500, 6001} stores 1500 at 6000, 6001
        // at 1500 and the end mark at 6001.
        for (std::size_t i = 0; i < clusters.size(); ++i)
            m_fat[clusters[i]] = i + 1 < clusters.size() ? clusters[i + 1] : 0xFFFFFFFF;
    }
    Bytes readClusters(const std::vector<std::uint32_t>& clusters) const {
        Bytes bytes;
        for (std::uint32_t c : clusters) {
            Bytes part = readBytes(m_image, clusterOffset(c), m_clusterBytes);
            part.resize(m_clusterBytes, 0);
            bytes.insert(bytes.end(), part.begin(), part.end());
        }
        return bytes;
    }
    // `bytes` must hold a full cluster for each number given; callers pad their content first.
    void writeClusters(const std::vector<std::uint32_t>& clusters, const Bytes& bytes) const {
        for (std::size_t i = 0; i < clusters.size(); ++i)
            writeBytes(m_image, clusterOffset(clusters[i]),
                       Bytes(bytes.begin() + i * m_clusterBytes, bytes.begin() + (i + 1) * m_clusterBytes));
    }
    void loadUpcase(std::uint32_t first, std::uint64_t length) {
        std::vector<std::uint32_t> clusters;
        for (std::uint32_t c = first; clusters.size() * m_clusterBytes < length; c = m_fat[c]) clusters.push_back(c);
        const Bytes table = readClusters(clusters);
        m_upcase.resize(0x10000);
        // Characters the table skips map to themselves, so the identity has to be in place before
        // decoding.
        for (std::uint32_t i = 0; i < 0x10000; ++i) m_upcase[i] = static_cast<std::uint16_t>(i);
        std::uint32_t unit = 0;
        for (std::uint64_t at = 0; at + 1 < length && unit < 0x10000; at += 2) {
            const std::uint16_t value = u16(table, at);
            // 0xFFFF followed by a count skips that many characters: 0xFFFF, 0x0061, 0x0041 moves
            // on to 0x61 and maps it to 0x41. As the last unit, with no count after it, 0xFFFF is
            // an ordinary value.
            if (value == 0xFFFF && at + 3 < length) {
                unit += u16(table, at + 2);
                at += 2;
            } else {
                m_upcase[unit++] = value;
            }
        }
    }
    void addEntry(const std::string& parent, const std::u16string& name, std::uint16_t attributes,
                  std::uint32_t first, std::uint64_t length, bool usesFatChain) {
        // A file entry, a stream extension and one name entry per 15 UTF-16 units: 16 units give
        // 64 + 64 = 128 bytes. Byte 1 counts the entries after the first, here 3.
        Bytes set(64 + 32 * ((name.size() + 14) / 15), 0);
        set[0] = 0x85;
        set[1] = static_cast<std::uint8_t>(set.size() / 32 - 1);
        put16(set, attributes, 4);
        set[32] = 0xC0;
        // Bit 0 says clusters are allocated, bit 1 that they are contiguous and the FAT is to be
        // ignored: 1 for a chained file, 3 for a contiguous one, 0 for an empty one with the
        // default flag.
        set[33] = static_cast<std::uint8_t>((length > 0 ? 0x01 : 0x00) | (usesFatChain ? 0x00 : 0x02));
        set[35] = static_cast<std::uint8_t>(name.size());
        std::uint16_t hash = 0;
        for (char16_t unit : name) {
            const std::uint16_t up = m_upcase[unit];
            // The hash covers the upper-case name, low byte first, rotating right by one bit
            // before each addition. For a unit mapped to 0x0041 it goes from 0 to 0x0041 and then
            // to 0x8020.
            for (std::uint8_t byte : {static_cast<std::uint8_t>(up & 0xFF), static_cast<std::uint8_t>(up >> 8)})
                hash = static_cast<std::uint16_t>(((hash >> 1) | (hash << 15)) + byte);
        }
        put16(set, hash, 36);
        put64(set, length, 40);
        put32(set, first, 52);
        put64(set, length, 56);
        for (std::size_t i = 0; i < name.size(); ++i) {
            set[64 + (i / 15) * 32] = 0xC1;
            put16(set, static_cast<std::uint16_t>(name[i]), 64 + (i / 15) * 32 + 2 + 2 * (i % 15));
        }
        // The checksum covers the whole set, so it has to come after the other fields are filled
        // in.
        put16(set, entrySetChecksum(set, 0, set.size() / 32), 2);
        // Throws if `parent` is neither "" nor a path that addFolder() returned.
        Folder& folder = m_folders.at(parent);
        // The first set added to a folder starts after the entries already there; a folder made by
        // addFolder() has none and starts at 0.
        if (folder.flushed == 0 && folder.pending.empty()) folder.flushed = folder.used;
        // Folders do not grow: one 4 KiB cluster holds 42 sets of 96 bytes.
        EXPECT_LE(folder.flushed + folder.pending.size() + set.size(), folder.clusters.size() * m_clusterBytes)
            << "folder " << parent << " is full";
        folder.pending.insert(folder.pending.end(), set.begin(), set.end());
    }

    std::string m_image;
    std::uint64_t m_base;
    std::uint64_t m_bps = 512;
    std::uint64_t m_clusterBytes = 0;
    std::uint64_t m_fatOffset = 0;
    std::uint64_t m_heapOffset = 0;
    std::uint32_t m_clusterCount = 0;
    // Indexed by cluster number; changes reach the image in flush().
    std::vector<std::uint32_t> m_fat;
    Bytes m_bitmap;
    std::uint32_t m_bitmapCluster = 0;
    // Upper-case form of each UTF-16 unit, needed for the name hash, so it must be loaded before
    // entries are added.
    std::vector<std::uint16_t> m_upcase;
    std::map<std::string, Folder> m_folders;
    std::uint32_t m_floor = 2;  // lowest cluster handed out
};

}  // namespace dravik::test
