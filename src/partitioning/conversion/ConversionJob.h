#pragma once

// A format conversion in progress as one value, and its record
// "conversion.json": what a quit, a crash or an unplugged disk leaves behind
// so that the conversion carries on at its next step or is put back.
// Plain values, copied freely between threads.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/JsonFwd.h"
#include "partitioning/PartitionFormat.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

// The six steps, ordered; stored as the raw value 0 to 5.
enum class ConversionStep : int { makeRoom = 0, copy = 1, verify = 2, removeOld = 3, grow = 4, finish = 5 };

inline constexpr std::array kAllConversionSteps{ConversionStep::makeRoom, ConversionStep::copy,
                                                ConversionStep::verify,   ConversionStep::removeOld,
                                                ConversionStep::grow,     ConversionStep::finish};

constexpr int rawValue(ConversionStep step) { return static_cast<int>(step); }
// Nothing outside 0 to 5.
std::optional<ConversionStep> conversionStep(std::int64_t raw);
// The steps during which the disk's volumes are unmounted and mounted again.
bool remountsDisk(ConversionStep step);

// "exFAT", "APFS", "Mac OS Extended" or "MS-DOS (FAT32)"; no target is exFAT.
std::string_view formatName(std::optional<NewPartitionFormat> target);

struct ConversionJob {
    Uuid id;  // names the moved-files record
    std::string sourceUUID;
    std::optional<std::string> targetUUID;  // set once the first step has made the target
    PartitionFormat sourceFormat = PartitionFormat::other;
    std::string originalName;
    std::int64_t shrinkTo = 0;
    std::int64_t totalBytes = 0;
    std::optional<ConversionStep> finished;  // the last finished step
    std::int64_t lostTags = 0;
    std::optional<std::int64_t> lostDetails;
    std::optional<std::string> newName;
    Date startedAt;
    std::optional<NewPartitionFormat> targetFormat;  // nothing is exFAT
    std::optional<bool> inRounds;  // true or nothing
    std::optional<bool> deletedOriginals;
    std::optional<bool> removingOld;

    // The step's title, with this job's format in the grow step's.
    std::string title(ConversionStep step) const;
    // makeRoom before any step finished; nothing once finish has.
    std::optional<ConversionStep> nextStep() const;
    // Every original is still on the source, so the conversion can be put back.
    bool isUndoable() const;

    bool operator==(const ConversionJob&) const = default;
};

// Compact JSON, one key per field, absent fields left out, the date as
// seconds since 2001.
std::string encodeConversionRecord(const ConversionJob& job);
// Strict: anything but a whole, valid record throws json::DecodeError.
ConversionJob decodeConversionRecord(std::string_view text);

void to_json(Json& j, const ConversionJob& job);
void from_json(const Json& j, ConversionJob& job);

}  // namespace dravik
