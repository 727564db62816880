/*
 * Loads a disk's GUID partition table from its two copies, yields an object holding both headers
 * and one shared entry array, and writes that state back. Reading checks each copy on its own;
 * when one fails, or the two entry arrays differ, the header of the losing copy is rebuilt in
 * memory from the winning one. Nothing reaches the disk until repair or write is called. Edits go
 * through movingStart, which returns a changed, resealed copy, and snapshot saves the regions on
 * disk that those writes would replace.
 */
#include "exfatgrow/GPT.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "exfatgrow/Crc32.h"
#include "exfatgrow/GrowError.h"

namespace dravik {
namespace {

// Checked before the array is read, so a wild count in a header cannot demand a huge read. With
// 128-byte entries it allows 8192 of them.
constexpr std::uint64_t kMaxEntryBytes = 0x100000;  // 1 MiB
// The last field used, the entry array checksum, ends at byte 92 (88 + 4), so an accepted header
// holds every field read below and its checksum covers them.
constexpr std::size_t kMinHeaderSize = 92;
// Also keeps the field reads in bounds: the end LBA finishes at byte 48 of an entry.
constexpr std::uint32_t kMinEntrySize = 128;

// Header fields.
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kHeaderCRC = 16;
constexpr std::size_t kMyLBA = 24;
constexpr std::size_t kAlternateLBA = 32;
constexpr std::size_t kFirstUsableLBA = 40;
constexpr std::size_t kLastUsableLBA = 48;
constexpr std::size_t kDiskGUID = 56;
constexpr std::size_t kEntriesLBA = 72;
constexpr std::size_t kEntryCount = 80;
constexpr std::size_t kEntrySize = 84;
constexpr std::size_t kEntriesCRC = 88;
// Entry fields.
constexpr std::size_t kStartLBA = 32;
constexpr std::size_t kEndLBA = 40;
constexpr std::size_t kTypeGUIDSize = 16;

const char* const kDamaged = "The partition table is damaged. Run First Aid on the Partitioning page first";

// Positions come from the disk and may be huge. Two below 2^64 plus 5 would wrap to 3 and pass for
// a small count; here it stays at the maximum.
std::uint64_t addSaturating(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Rounds up without adding to `value` first, which could overflow: 640 bytes in 512-byte sectors
// give 2.
std::uint64_t ceilDivide(std::uint64_t value, std::uint64_t divisor) {
    return value / divisor + (value % divisor != 0 ? 1 : 0);
}

// A sector count for the store, which refuses negative counts: one too
// large for it stays too large.
std::int64_t storeCount(std::uint64_t count) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(count, std::numeric_limits<std::int64_t>::max()));
}

// Why the header sector read at `lba` is not a valid header, or nothing.
std::optional<std::string> headerProblem(std::span<const std::uint8_t> sector, std::uint64_t lba,
                                         const std::string& name) {
    static constexpr std::uint8_t kSignature[8] = {'E', 'F', 'I', ' ', 'P', 'A', 'R', 'T'};
    if (sector.size() < sizeof kSignature || !std::equal(std::begin(kSignature), std::end(kSignature), sector.begin()))
        return "The disk has no GUID partition table (" + name + " header missing)";
    // The size field ends at byte 16, where the checksum field starts, so a shorter sector counts
    // as size 0 and is refused next.
    const std::uint32_t size = sector.size() >= kHeaderCRC ? u32(sector, kHeaderSize) : 0;
    if (size < kMinHeaderSize || size > sector.size())
        return "The " + name + " partition table header has an unexpected size";
    // The checksum is defined over the header with its own field zeroed, so it is computed on a
    // scratch copy, limited to the size the header states.
    Bytes header(sector.begin(), sector.begin() + size);
    put32(header, 0, kHeaderCRC);
    // Comparing the header's own position refuses an otherwise valid header that sits in the wrong
    // sector, such as a backup copied over sector 1.
    if (crc32(header) != u32(sector, kHeaderCRC) || u64(sector, kMyLBA) != lba)
        return "The " + name + " partition table header is damaged. Run First Aid on the Partitioning page first";
    return std::nullopt;
}

// A copy that passed every check.
struct IntactCopy {
    Bytes header;   // the whole sector as read
    Bytes entries;  // exactly count × size bytes
    std::uint32_t count = 0;
    std::uint32_t size = 0;
};

// The intact copy at `lba`, or the sentence saying why it is not one.
std::variant<IntactCopy, std::string> readCopy(BlockStore& store, std::uint64_t lba, const std::string& name) {
    // Failures become text instead of leaving the function, so the caller can still try the other
    // copy.
    try {
        Bytes header = store.read(lba, 1);
        if (auto problem = headerProblem(header, lba, name)) return *problem;
        const std::uint32_t count = u32(header, kEntryCount);
        const std::uint32_t size = u32(header, kEntrySize);
        const std::uint64_t bytes = std::uint64_t{count} * size;  // both 32-bit: cannot overflow
        if (size < kMinEntrySize || count == 0 || bytes > kMaxEntryBytes)
            return std::string("The partition table has an entry layout this tool doesn't support");
        Bytes entries = store.read(u64(header, kEntriesLBA),
                                   storeCount(ceilDivide(bytes, static_cast<std::uint64_t>(store.sectorSize()))));
        // Drops the tail of the last sector, as the checksum covers just count × size bytes: 5
        // entries of 128 bytes arrive as 1024 bytes and are cut to 640.
        entries.resize(bytes);
        if (crc32(entries) != u32(header, kEntriesCRC))
            return "The " + name + " partition table is damaged. Run First Aid on the Partitioning page first";
        return IntactCopy{std::move(header), std::move(entries), count, size};
    } catch (const GrowError& error) {
        return error.description();
    } catch (const std::exception& error) {  // a sector device's own error, kept as the reason
        return std::string(error.what());
    }
}

bool hasLayout(std::span<const std::uint8_t> header, std::uint32_t count, std::uint32_t size) {
    return u32(header, kEntryCount) == count && u32(header, kEntrySize) == size;
}

}  // namespace

GPT GPT::read(BlockStore& store) {
    auto primary = readCopy(store, 1, "main");
    // Read again because the header may be valid while its entry array is not. Such a header still
    // tells where the backup and the primary entries lie.
    const Bytes raw = store.read(1, 1);
    const bool rawIsHeader = !headerProblem(raw, 1, "main");
    // Without a valid primary header to name the backup's place, the last sector of the disk is
    // tried.
    const std::uint64_t backupLBA = rawIsHeader ? u64(raw, kAlternateLBA) : store.sectorCount() - 1;
    auto backup = readCopy(store, backupLBA, "backup");

    auto* trusted = std::get_if<IntactCopy>(&primary);
    auto* other = std::get_if<IntactCopy>(&backup);
    // With both copies lost, the reason given is the main copy's.
    if (!trusted && !other) throw GrowError(std::get<std::string>(primary));

    GPT gpt;
    gpt.m_sectorSize = store.sectorSize();
    if (!trusted) {
        // Rebuild the primary from the backup, keeping the primary's own entry
        // place when its header still stands and describes the same array.
        const IntactCopy& copy = *other;
        std::uint64_t entriesLBA = 2;
        // The layout must match, since an array of another count or size may have had a different
        // amount of room at that place.
        if (rawIsHeader && hasLayout(raw, copy.count, copy.size)) entriesLBA = u64(raw, kEntriesLBA);
        Bytes header = copy.header;
        put64(header, 1, kMyLBA);
        put64(header, backupLBA, kAlternateLBA);
        put64(header, entriesLBA, kEntriesLBA);
        // Sealing comes after the position fields are set, because the header checksum covers
        // them.
        seal(header, crc32(copy.entries));
        gpt.m_firstUsableLBA = u64(copy.header, kFirstUsableLBA);
        gpt.m_lastUsableLBA = u64(copy.header, kLastUsableLBA);
        gpt.m_primaryHeader = std::move(header);
        gpt.m_backupHeader = copy.header;
        gpt.m_entries = copy.entries;
        // Fits an int: the size limits in readCopy leave at most 8192 entries.
        gpt.m_entryCount = static_cast<int>(copy.count);
        gpt.m_entrySize = static_cast<int>(copy.size);
        gpt.m_primaryEntriesLBA = entriesLBA;
        gpt.m_backupEntriesLBA = u64(copy.header, kEntriesLBA);
        gpt.m_backupHeaderLBA = backupLBA;
        gpt.m_source = Copy::backup;
        gpt.m_needsRepair = true;
        // A rebuilt copy is accepted only if its array and header fit around the usable range, so
        // that repairing it cannot overwrite partition data there.
        if (!gpt.isSound(store.sectorCount())) throw GrowError(kDamaged);
        return gpt;
    }

    const IntactCopy& copy = *trusted;
    gpt.m_firstUsableLBA = u64(copy.header, kFirstUsableLBA);
    gpt.m_lastUsableLBA = u64(copy.header, kLastUsableLBA);
    gpt.m_primaryHeader = copy.header;
    gpt.m_entries = copy.entries;
    gpt.m_entryCount = static_cast<int>(copy.count);
    gpt.m_entrySize = static_cast<int>(copy.size);
    gpt.m_primaryEntriesLBA = u64(copy.header, kEntriesLBA);
    gpt.m_backupHeaderLBA = backupLBA;
    gpt.m_source = Copy::primary;
    // Two intact copies with different entries are not merged: the primary wins and the backup is
    // treated as needing repair.
    if (other && other->count == copy.count && other->size == copy.size && other->entries == copy.entries) {
        gpt.m_backupHeader = other->header;
        gpt.m_backupEntriesLBA = u64(other->header, kEntriesLBA);
        gpt.m_needsRepair = false;
        return gpt;
    }

    // Rebuild the backup from the primary: its entries right before its
    // header, unless a header there still stands and says where they are.
    const std::uint64_t sectors = gpt.entrySectors();
    // For a header at sector 1000 and 32 entry sectors this gives 968. Too little room gives 0,
    // which isSound refuses because no last usable sector lies below 0.
    std::uint64_t entriesLBA = backupLBA >= sectors ? backupLBA - sectors : 0;
    try {
        const Bytes sector = store.read(backupLBA, 1);
        if (!headerProblem(sector, backupLBA, "backup") && hasLayout(sector, copy.count, copy.size))
            entriesLBA = u64(sector, kEntriesLBA);
    } catch (const GrowError&) {
        // An unreadable backup keeps the default place.
    }
    Bytes header = copy.header;
    put64(header, backupLBA, kMyLBA);
    put64(header, 1, kAlternateLBA);
    put64(header, entriesLBA, kEntriesLBA);
    seal(header, crc32(copy.entries));
    gpt.m_backupHeader = std::move(header);
    gpt.m_backupEntriesLBA = entriesLBA;
    gpt.m_needsRepair = true;
    if (!gpt.isSound(store.sectorCount())) throw GrowError(kDamaged);
    return gpt;
}

// Each subtraction follows the comparison that keeps it from wrapping below zero. With 32 entry
// sectors starting at sector 2, the first usable sector must be 34 or later; with the backup
// header at 1000, its entries must start by 968 and after the last usable sector.
bool GPT::isSound(std::uint64_t sectorCount) const {
    const std::uint64_t sectors = entrySectors();
    return m_primaryEntriesLBA >= 2 && m_firstUsableLBA >= m_primaryEntriesLBA &&
           m_firstUsableLBA - m_primaryEntriesLBA >= sectors && m_lastUsableLBA < m_backupEntriesLBA &&
           m_backupHeaderLBA >= m_backupEntriesLBA && m_backupHeaderLBA - m_backupEntriesLBA >= sectors &&
           m_backupHeaderLBA < sectorCount;
}

std::uint64_t GPT::entrySectors() const {
    return ceilDivide(m_entries.size(), static_cast<std::uint64_t>(m_sectorSize));
}

// The order matters: the entries checksum is part of what the header checksum covers, so it goes
// in first, then the header's own field is zeroed, then the sum is taken. Call it after any other
// change to the header.
void GPT::seal(Bytes& header, std::uint32_t entriesCRC) {
    put32(header, entriesCRC, kEntriesCRC);
    put32(header, 0, kHeaderCRC);
    const std::size_t size = std::min<std::size_t>(u32(header, kHeaderSize), header.size());
    put32(header, crc32(std::span<const std::uint8_t>(header).first(size)), kHeaderCRC);
}

// The store takes whole sectors, while m_entries keeps the exact length its checksum needs, so
// zeros are added to a copy only.
Bytes GPT::paddedEntries() const {
    Bytes padded = m_entries;
    padded.resize(entrySectors() * static_cast<std::uint64_t>(m_sectorSize), 0);
    return padded;
}

std::vector<GPT::Partition> GPT::partitions() const {
    std::vector<Partition> used;
    for (int i = 0; i < m_entryCount; ++i) {
        const std::size_t offset = static_cast<std::size_t>(i) * static_cast<std::size_t>(m_entrySize);
        const auto type = std::span<const std::uint8_t>(m_entries).subspan(offset, kTypeGUIDSize);
        // An all-zero type GUID marks an unused slot. Skipped slots still count in the index, so a
        // reported index can be passed to movingStart as is.
        if (std::all_of(type.begin(), type.end(), [](std::uint8_t byte) { return byte == 0; })) continue;
        used.push_back({i, u64(m_entries, offset + kStartLBA), u64(m_entries, offset + kEndLBA)});
    }
    return used;
}

// Writes just the rebuilt copy and leaves the one it came from alone. The entries are flushed
// before the header, so an interruption cannot leave a new header on disk that describes entries
// not yet written.
void GPT::repair(BlockStore& store) const {
    if (!m_needsRepair) return;
    const Bytes padded = paddedEntries();
    if (m_source == Copy::backup) {
        store.write(padded, m_primaryEntriesLBA);
        store.synchronize();
        store.write(m_primaryHeader, 1);
        store.synchronize();
    } else {
        store.write(padded, m_backupEntriesLBA);
        store.synchronize();
        store.write(m_backupHeader, m_backupHeaderLBA);
        store.synchronize();
    }
}

// Changes the start sector alone, storing `lba` as given; the entry's end stays. Both headers are
// resealed because both carry the checksum of the shared array. This object is unchanged, and the
// disk too until write is called on the result.
GPT GPT::movingStart(int index, std::uint64_t lba) const {
    if (index < 0 || index >= m_entryCount) throw std::out_of_range("no partition entry " + std::to_string(index));
    GPT moved = *this;
    put64(moved.m_entries, lba, static_cast<std::size_t>(index) * static_cast<std::size_t>(m_entrySize) + kStartLBA);
    const std::uint32_t entriesCRC = crc32(moved.m_entries);
    seal(moved.m_primaryHeader, entriesCRC);
    seal(moved.m_backupHeader, entriesCRC);
    return moved;
}

// The primary is complete and flushed before the backup is touched, so an interruption spoils at
// most one of the two copies being replaced. The backup's two writes share one flush, since by
// then a whole primary is already on disk.
void GPT::write(BlockStore& store) const {
    const Bytes padded = paddedEntries();
    store.write(padded, m_primaryEntriesLBA);
    store.synchronize();
    store.write(m_primaryHeader, 1);
    store.synchronize();
    store.write(padded, m_backupEntriesLBA);
    store.write(m_backupHeader, m_backupHeaderLBA);
    store.synchronize();
}

// The saved regions are read from the disk, not from this object, so take the snapshot before
// repair or write to keep the earlier state.
GPTSnapshot GPT::snapshot(BlockStore& store) const {
    // Both copies intact are taken as they stand, so a backup header may
    // name an entry array after itself: no region to save then.
    if (m_backupHeaderLBA < m_backupEntriesLBA) throw GrowError(kDamaged);
    GPTSnapshot snapshot;
    snapshot.sectorSize = m_sectorSize;
    snapshot.sectorCount = store.sectorCount();
    snapshot.diskGUID = diskGUID();
    snapshot.primaryLBA = 0;
    // Sector 0 (the protective MBR) through the end of the primary entry array.
    snapshot.primary = store.read(0, storeCount(addSaturating(m_primaryEntriesLBA, entrySectors())));
    snapshot.backupLBA = m_backupEntriesLBA;
    // The extra 1 takes in the header itself: entries at 968 and a header at 1000 make 33 sectors.
    // Anything lying between the two is saved as well.
    snapshot.backup = store.read(m_backupEntriesLBA, storeCount(addSaturating(m_backupHeaderLBA - m_backupEntriesLBA, 1)));
    return snapshot;
}

// The 16 bytes in their on-disk order. A primary header rebuilt from the backup carries the
// backup's GUID.
Bytes GPT::diskGUID() const {
    return Bytes(m_primaryHeader.begin() + kDiskGUID, m_primaryHeader.begin() + kDiskGUID + 16);
}

}  // namespace dravik
