#pragma once

// How a partition is converted, from the two formats alone, and what the
// pre-flight check of a planned conversion found. Plain values.

#include <cstdint>
#include <string>
#include <vector>

#include "partitioning/PartitionFormat.h"

namespace dravik {

// What this machine can do with the Mac formats (read, resize and make APFS
// and Mac OS Extended sections).
struct ConversionSupport {
    bool macFormats = false;

    // This machine: Linux has no tools for them.
    static constexpr ConversionSupport thisMachine() { return ConversionSupport{false}; }
    static constexpr ConversionSupport everything() { return ConversionSupport{true}; }
};

// How a conversion is done: ConversionMethod::copyToExFAT and the like
// read as the cases of an enumeration.
struct ConversionMethod {
    enum Kind {
        inPlace,        // Mac OS Extended to APFS, a partition action
        copyToExFAT,    // APFS or Mac OS Extended to exFAT
        copyFromExFAT,  // exFAT to APFS or Mac OS Extended
    };
    Kind kind = inPlace;

    constexpr ConversionMethod(Kind k) : kind(k) {}  // NOLINT: a case converts to its method

    // The method for converting a `format` partition to `target`; throws a
    // GrowError whose text says why there is none. A pair that needs the
    // Mac formats fails where `support` lacks them.
    static ConversionMethod from(PartitionFormat format, NewPartitionFormat target,
                                 ConversionSupport support = ConversionSupport::thisMachine());

    bool operator==(const ConversionMethod&) const = default;
};

// The result of the pre-flight check; all sizes in bytes.
struct ConversionCheck {
    std::int64_t totalBytes = 0;   // the regular files to copy
    std::int64_t neededBytes = 0;  // room they need, in allocation units
    std::int64_t fileCount = 0;
    std::int64_t shrinkTo = 0;
    std::int64_t targetBytes = 0;
    std::vector<std::string> windowsNames;  // paths Windows shows differently
    std::vector<std::string> problems;      // refusals
    std::vector<std::string> warnings;
    bool inRounds = false;

    bool operator==(const ConversionCheck&) const = default;
};

}  // namespace dravik
