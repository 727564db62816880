#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/EnumTraits.h"
#include "core/json/JsonFwd.h"
#include "health/DriveHealth.h"
#include "platform/Date.h"

namespace dravik {

// One stored reading of one drive, as the drive-health history keeps it in
// "drive-health-history-v1.json" (an array, oldest first). The application
// writes that file; the agent server reads it with the same coding.
struct DriveHealthReading {
    std::string driveID;
    Date capturedAt;
    DriveHealth::Status status = DriveHealth::Status::unreported;
    std::optional<std::int64_t> powerOnHours;
    std::optional<std::int64_t> lifeUsedPercent;
    std::optional<std::int64_t> bytesWritten;
    std::optional<std::int64_t> bytesRead;
    std::optional<std::int64_t> temperatureCelsius;
    std::optional<std::int64_t> availableSparePercent;
    std::optional<std::int64_t> mediaErrors;
    std::optional<std::int64_t> unsafeShutdowns;
    std::optional<std::int64_t> reallocatedSectors;
    std::optional<std::int64_t> pendingSectors;
    std::optional<std::int64_t> uncorrectableSectors;
    // A warning's key and its count; flag warnings ("Running too hot", ...)
    // are stored with 0, counted ones ("mediaErrors", ...) with their count.
    std::map<std::string, std::int64_t> warnings;

    bool operator==(const DriveHealthReading&) const = default;
};

// "driveID", "capturedAt", "status" and "warnings" are required; the
// counters are left out when absent.
void to_json(Json& j, const DriveHealthReading& reading);
void from_json(const Json& j, DriveHealthReading& reading);

namespace DriveHealthHistoryFile {
inline constexpr const char* kFileName = "drive-health-history-v1.json";
// No history file is read beyond this size.
inline constexpr std::size_t kMaxFileBytes = 64 * 1024 * 1024;

// The readings of the file in `folder`, in stored order; nothing when it is
// missing, cannot be read, is too large or any reading fails to decode.
// Reads only.
std::optional<std::vector<DriveHealthReading>> read(const std::string& folder);
}  // namespace DriveHealthHistoryFile

namespace json {
template <>
struct EnumTraits<DriveHealth::Status> {
    static constexpr std::array cases{
        std::pair{DriveHealth::Status::verified, std::string_view("verified")},
        std::pair{DriveHealth::Status::failing, std::string_view("failing")},
        std::pair{DriveHealth::Status::unreported, std::string_view("unreported")},
    };
};
}  // namespace json

}  // namespace dravik
