#pragma once

// A disk's GUID partition table: both copies read and checked, the one to
// trust chosen, the other rebuilt in memory when it is missing, damaged or
// different. A GPT is a value: every change makes a new one, and only
// repair() and write() touch the disk.
//
// The primary copy wins whenever it is intact, and a damaged primary never
// hides an intact backup. Every write puts an entry array on the disk, and
// makes it durable, before the header that vouches for it, so a write
// stopped anywhere leaves a table that reads as the old one or the new one.

#include <cstdint>
#include <vector>

#include "exfatgrow/BlockStore.h"
#include "exfatgrow/Bytes.h"
#include "exfatgrow/GPTSnapshot.h"

namespace dravik {

class GPT {
public:
    enum class Copy { primary, backup };

    // A used entry of the table: its position in the entry array and its
    // first and last (inclusive) sector.
    struct Partition {
        int index = 0;
        std::uint64_t startLBA = 0;
        std::uint64_t endLBA = 0;
        bool operator==(const Partition&) const = default;
    };

    // Reads both copies and decides which to trust. Throws GrowError when
    // neither copy is intact (with the main copy's reason) or a rebuilt
    // layout is unsound; errors of the raw read of sector 1 pass through.
    static GPT read(BlockStore& store);

    // The used entries (type GUID not all zero), in entry order.
    std::vector<Partition> partitions() const;
    // Writes the rebuilt copy over the damaged one; nothing unless needsRepair().
    void repair(BlockStore& store) const;
    // A copy with partition `index` starting at `lba` and both headers
    // resealed. Checks nothing about the new start (the planners do);
    // an index outside the entry array throws std::out_of_range.
    GPT movingStart(int index, std::uint64_t lba) const;
    // Writes both copies: primary entries, primary header, then the backup.
    void write(BlockStore& store) const;
    // The table's sectors as they are on the disk now (see GPTSnapshot).
    GPTSnapshot snapshot(BlockStore& store) const;
    // Bytes 56-71 of the primary header.
    Bytes diskGUID() const;

    int sectorSize() const { return m_sectorSize; }
    std::uint64_t firstUsableLBA() const { return m_firstUsableLBA; }
    std::uint64_t lastUsableLBA() const { return m_lastUsableLBA; }
    const Bytes& primaryHeader() const { return m_primaryHeader; }
    const Bytes& backupHeader() const { return m_backupHeader; }
    // Exactly entryCount × entrySize bytes.
    const Bytes& entries() const { return m_entries; }
    int entryCount() const { return m_entryCount; }
    int entrySize() const { return m_entrySize; }
    std::uint64_t primaryEntriesLBA() const { return m_primaryEntriesLBA; }
    std::uint64_t backupEntriesLBA() const { return m_backupEntriesLBA; }
    std::uint64_t backupHeaderLBA() const { return m_backupHeaderLBA; }
    Copy source() const { return m_source; }
    bool needsRepair() const { return m_needsRepair; }

    // Building blocks the start-move plan shares.
    // Stores `entriesCRC` in `header` and recomputes the header's own CRC.
    static void seal(Bytes& header, std::uint32_t entriesCRC);
    // The entries followed by zeros up to a whole number of sectors.
    Bytes paddedEntries() const;
    // Sectors the entry array spans.
    std::uint64_t entrySectors() const;

private:
    GPT() = default;
    bool isSound(std::uint64_t sectorCount) const;

    int m_sectorSize = 0;
    std::uint64_t m_firstUsableLBA = 0;
    std::uint64_t m_lastUsableLBA = 0;
    Bytes m_primaryHeader;
    Bytes m_backupHeader;
    Bytes m_entries;
    int m_entryCount = 0;
    int m_entrySize = 0;
    std::uint64_t m_primaryEntriesLBA = 0;
    std::uint64_t m_backupEntriesLBA = 0;
    std::uint64_t m_backupHeaderLBA = 0;
    Copy m_source = Copy::primary;
    bool m_needsRepair = false;
};

}  // namespace dravik
