/*
 * Turns a drive's raw SMART data and thresholds pages into a list of attributes and gives
 * attribute ids their display text. The thresholds are gathered first into a map by id; then the
 * data entries are walked in order and each picks up its limit from that map, so the two pages may
 * list ids in different orders. Ids without a display text are parsed like the rest.
 */
#include "health/ATAAttribute.h"

namespace dravik {
namespace {

// A 2-byte revision, then 30 entries of 12 bytes.
constexpr std::size_t kTableBytes = 362;
// The last entry starts at 2 + 12 * 29 = 350 and ends at 362, so one size check against
// kTableBytes covers every subspan taken below.
constexpr std::size_t kEntries = 30;
constexpr std::size_t kEntryBytes = 12;

}  // namespace

// Some ids share a text, such as 173 and 177, so a text can't be turned back into an id.
const std::map<std::int64_t, std::string>& ATAAttribute::names() {
    static const std::map<std::int64_t, std::string> kNames{
        {1, "Read Error Rate"},
        {2, "Throughput Performance"},
        {3, "Spin-Up Time"},
        {4, "Start/Stop Count"},
        {5, "Reallocated Sectors Count"},
        {7, "Seek Error Rate"},
        {8, "Seek Time Performance"},
        {9, "Power-On Hours"},
        {10, "Spin Retry Count"},
        {11, "Recalibration Retries"},
        {12, "Power Cycle Count"},
        {13, "Soft Read Error Rate"},
        {22, "Current Helium Level"},
        {170, "Available Reserved Space"},
        {171, "Program Fail Count"},
        {172, "Erase Fail Count"},
        {173, "Wear Leveling Count"},
        {174, "Unexpected Power Loss Count"},
        {177, "Wear Leveling Count"},
        {179, "Used Reserved Block Count"},
        {180, "Unused Reserved Block Count"},
        {181, "Program Fail Count"},
        {182, "Erase Fail Count"},
        {183, "SATA Downshift Error Count"},
        {184, "End-to-End Error"},
        {187, "Reported Uncorrectable Errors"},
        {188, "Command Timeout"},
        {189, "High Fly Writes"},
        {190, "Airflow Temperature"},
        {191, "G-Sense Error Rate"},
        {192, "Power-off Retract Count"},
        {193, "Load/Unload Cycle Count"},
        {194, "Temperature"},
        {195, "Hardware ECC Recovered"},
        {196, "Reallocation Event Count"},
        {197, "Current Pending Sector Count"},
        {198, "Uncorrectable Sector Count"},
        {199, "UltraDMA CRC Error Count"},
        {200, "Write Error Rate"},
        {202, "Data Address Mark Errors"},
        {220, "Disk Shift"},
        {223, "Load/Unload Retry Count"},
        {224, "Load Friction"},
        {226, "Load-in Time"},
        {231, "SSD Life Left"},
        {232, "Available Reserved Space"},
        {233, "Media Wearout Indicator"},
        {241, "Total LBAs Written"},
        {242, "Total LBAs Read"},
        {254, "Free Fall Protection"},
    };
    return kNames;
}

std::string ATAAttribute::name(std::int64_t id) {
    const auto it = names().find(id);
    return it == names().end() ? "Vendor specific" : it->second;
}

std::vector<ATAAttribute> ATAAttribute::table(std::span<const std::uint8_t> data,
                                              std::span<const std::uint8_t> thresholds) {
    std::vector<ATAAttribute> attributes;
    if (data.size() < kTableBytes) return attributes;
    std::map<std::int64_t, std::int64_t> limits;
    if (thresholds.size() >= kTableBytes) {
        for (std::size_t k = 0; k < kEntries; ++k) {
            const auto entry = thresholds.subspan(2 + kEntryBytes * k, kEntryBytes);
            if (entry[0] != 0) limits[entry[0]] = entry[1];  // a later entry replaces an earlier one
        }
    }
    for (std::size_t k = 0; k < kEntries; ++k) {
        const auto entry = data.subspan(2 + kEntryBytes * k, kEntryBytes);
        // A zero id marks an empty slot, not the end of the table: later slots are still read.
        if (entry[0] == 0) continue;
        ATAAttribute attribute;
        attribute.id = entry[0];
        attribute.current = entry[3];
        attribute.worst = entry[4];
        // An id without a limit keeps an empty threshold, which is distinct from a limit of 0.
        if (const auto it = limits.find(entry[0]); it != limits.end()) attribute.threshold = it->second;
        // Bytes 5 to 10, lowest first: 0x10, 0x27 and four zeros give 0x2710 = 10,000. The cast
        // comes before the shift because shifts reach 40 bits, too many for an int. The result
        // stays below 2^48, so it is never negative.
        for (std::size_t b = 0; b < 6; ++b) attribute.raw |= static_cast<std::int64_t>(entry[5 + b]) << (8 * b);
        attributes.push_back(attribute);
    }
    return attributes;
}

}  // namespace dravik
