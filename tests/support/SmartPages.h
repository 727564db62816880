#pragma once

// Hand-built SMART pages: the NVMe SMART / Health Information log and the
// ATA SMART data and thresholds, laid out as drives send them.

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "platform/DriveSmart.h"

namespace dravik::test {

struct NVMeLog {
    DriveSmartPage bytes{};

    NVMeLog& put(std::size_t offset, std::uint64_t value, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return *this;
    }
    // A 16-byte counter of two little-endian halves.
    NVMeLog& counter(std::size_t offset, std::uint64_t low, std::uint64_t high = 0) {
        return put(offset, low, 8).put(offset + 8, high, 8);
    }
};

struct ATAEntry {
    std::uint8_t id = 0;
    std::uint8_t current = 0;
    std::uint8_t worst = 0;
    std::uint64_t raw = 0;  // 48 bits
};

// SMART data with `entries` from the first slot on, its checksum byte set so
// that the whole page sums to 0 modulo 256.
inline DriveSmartPage ataData(std::initializer_list<ATAEntry> entries) {
    DriveSmartPage page{};
    page[0] = 0x10;  // revision
    std::size_t slot = 0;
    for (const ATAEntry& entry : entries) {
        const std::size_t at = 2 + 12 * slot++;
        page[at] = entry.id;
        page[at + 1] = 0x33;  // flags, never read
        page[at + 3] = entry.current;
        page[at + 4] = entry.worst;
        for (std::size_t b = 0; b < 6; ++b) page[at + 5 + b] = static_cast<std::uint8_t>(entry.raw >> (8 * b));
        page[at + 11] = 0xEE;  // never read
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i < 511; ++i) sum += page[i];
    page[511] = static_cast<std::uint8_t>(256 - sum % 256);
    return page;
}

struct ATALimit {
    std::uint8_t id = 0;
    std::uint8_t threshold = 0;
};

inline DriveSmartPage ataThresholds(std::initializer_list<ATALimit> limits) {
    DriveSmartPage page{};
    page[0] = 0x10;
    std::size_t slot = 0;
    for (const ATALimit& limit : limits) {
        const std::size_t at = 2 + 12 * slot++;
        page[at] = limit.id;
        page[at + 1] = limit.threshold;
    }
    return page;
}

}  // namespace dravik::test
