/*
 * Turns a live DriveHealth into a flat record for the history file, and reads that file back.
 * capture copies the counters, derives three sector counts from the ATA attributes and folds the
 * warnings into a map, using warningKey for the key and isCounted to choose between a count and 0.
 * One field table serves both JSON directions, so written and read keys cannot drift apart. On the
 * file side, read wraps readOrThrow for callers that need no reason for a failure.
 */
#include "health/DriveHealthReading.h"

#include <algorithm>
#include <exception>

#include "core/json/FieldTable.h"
#include "platform/AtomicFile.h"

namespace dravik {

DriveHealthReading DriveHealthReading::capture(std::string driveID, const DriveHealth& health, Date at) {
    DriveHealthReading r;
    r.driveID = std::move(driveID);
    r.capturedAt = at;
    r.status = health.status;
    r.powerOnHours = health.powerOnHours;
    r.lifeUsedPercent = health.lifeUsedPercent;
    r.bytesWritten = health.bytesWritten;
    r.bytesRead = health.bytesRead;
    r.temperatureCelsius = health.temperatureCelsius;
    r.availableSparePercent = health.availableSparePercent;
    r.mediaErrors = health.mediaErrors;
    r.unsafeShutdowns = health.unsafeShutdowns;
    // Takes the first attribute with the id and keeps the low 32 bits of its raw value, since the
    // upper bytes of a raw value can carry other data: 0x1'0000'0003 is stored as 3. An id the
    // drive does not list gives nothing, which stays distinct from a count of 0.
    auto firstCount = [&health](std::int64_t id) -> std::optional<std::int64_t> {
        for (const ATAAttribute& attribute : health.attributes)
            if (attribute.id == id) return attribute.raw & 0xFFFF'FFFF;
        return std::nullopt;
    };
    r.reallocatedSectors = firstCount(5);
    r.pendingSectors = firstCount(197);
    r.uncorrectableSectors = firstCount(198);
    for (const DriveHealth::Warning& warning : health.warnings()) {
        const std::int64_t value = isCounted(warning) ? warning.count() : 0;
        // emplace leaves an existing entry untouched and reports it, so a repeated key is merged
        // by hand: counts 4 and then 9 under one key end as 9, and 9 and then 4 also end as 9.
        auto [it, inserted] = r.warnings.emplace(warningKey(warning), value);
        if (!inserted) it->second = std::max(it->second, value);
    }
    return r;
}

bool DriveHealthReading::isCounted(const DriveHealth::Warning& warning) {
    using Kind = DriveHealth::Warning::Kind;
    switch (warning.kind()) {
        case Kind::mediaErrors:
        case Kind::reallocatedSectors:
        case Kind::pendingSectors:
        case Kind::uncorrectableSectors: return true;
        // A kind not listed above is stored with 0, so a new counted kind must be added here or
        // its count is lost.
        default: return false;
    }
}

// These strings are stored in the history file, so they act as identifiers even where they read
// like sentences. Rewording one would leave older readings under a key that newer ones no longer
// use.
std::string DriveHealthReading::warningKey(const DriveHealth::Warning& warning) {
    using Kind = DriveHealth::Warning::Kind;
    switch (warning.kind()) {
        case Kind::spareLow: return "Spare blocks below the safe level";
        case Kind::mediaErrors: return "mediaErrors";
        case Kind::pastRatedLife: return "Past its rated writes";
        case Kind::overheating: return "Running too hot";
        case Kind::reliabilityDegraded: return "Reliability degraded";
        case Kind::readOnly: return "Switched to read-only";
        case Kind::backupFailed: return "Power-loss backup failed";
        case Kind::reallocatedSectors: return "reallocatedSectors";
        case Kind::pendingSectors: return "pendingSectors";
        case Kind::uncorrectableSectors: return "uncorrectableSectors";
        // The attribute's name is part of the key, so two failing attributes get two entries
        // instead of being merged into one.
        case Kind::attributeFailing: return "attributeFailing:" + warning.name();
    }
    return {};
}

// A member missing from this table is neither written nor read back, so a new field of the struct
// needs a line here. Adding it with optionalKey keeps files written before it readable.
constexpr auto kDriveHealthReadingFields = json::fields(
    json::key("driveID", &DriveHealthReading::driveID),
    json::key("capturedAt", &DriveHealthReading::capturedAt),
    json::key("status", &DriveHealthReading::status),
    json::optionalKey("powerOnHours", &DriveHealthReading::powerOnHours),
    json::optionalKey("lifeUsedPercent", &DriveHealthReading::lifeUsedPercent),
    json::optionalKey("bytesWritten", &DriveHealthReading::bytesWritten),
    json::optionalKey("bytesRead", &DriveHealthReading::bytesRead),
    json::optionalKey("temperatureCelsius", &DriveHealthReading::temperatureCelsius),
    json::optionalKey("availableSparePercent", &DriveHealthReading::availableSparePercent),
    json::optionalKey("mediaErrors", &DriveHealthReading::mediaErrors),
    json::optionalKey("unsafeShutdowns", &DriveHealthReading::unsafeShutdowns),
    json::optionalKey("reallocatedSectors", &DriveHealthReading::reallocatedSectors),
    json::optionalKey("pendingSectors", &DriveHealthReading::pendingSectors),
    json::optionalKey("uncorrectableSectors", &DriveHealthReading::uncorrectableSectors),
    json::key("warnings", &DriveHealthReading::warnings));

void to_json(Json& j, const DriveHealthReading& v) { kDriveHealthReadingFields.write(j, v); }
void from_json(const Json& j, DriveHealthReading& v) { kDriveHealthReadingFields.read(j, v); }

namespace DriveHealthHistoryFile {

std::optional<std::vector<DriveHealthReading>> readOrThrow(const std::string& folder) {
    auto bytes = AtomicFile::readBytes(folder + "/" + kFileName, kMaxFileBytes);
    // An absent file ends here with nothing, while a decoding failure below leaves as an
    // exception.
    if (!bytes) return std::nullopt;
    return json::decodeText<std::vector<DriveHealthReading>>(bytes->view());
}

std::optional<std::vector<DriveHealthReading>> read(const std::string& folder) {
    try {
        return readOrThrow(folder);
    } catch (const std::exception&) {
        return std::nullopt;  // unreadable or undecodable: no history, as for a missing file
    }
}

}  // namespace DriveHealthHistoryFile
}  // namespace dravik
