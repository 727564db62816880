#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dravik {

// One row of a drive's ATA SMART attribute table.
struct ATAAttribute {
    std::int64_t id = 0;       // 1 to 255
    std::int64_t current = 0;  // normalised, 0 to 255
    std::int64_t worst = 0;    // normalised, 0 to 255
    // The drive's threshold for this id; absent when its thresholds table
    // has no entry for it.
    std::optional<std::int64_t> threshold;
    // The 6 raw bytes, little-endian; counts taken from it are its low 32 bits.
    std::int64_t raw = 0;

    bool operator==(const ATAAttribute&) const = default;

    // Display names by id.
    static const std::map<std::int64_t, std::string>& names();
    // The display name of `id`, "Vendor specific" for one without a name.
    static std::string name(std::int64_t id);

    // The attributes of 512-byte SMART data, in table order, with the
    // thresholds of the thresholds page. Data shorter than 362 bytes gives
    // none; thresholds shorter than that give attributes without thresholds.
    static std::vector<ATAAttribute> table(std::span<const std::uint8_t> data,
                                           std::span<const std::uint8_t> thresholds);
};

}  // namespace dravik
