#include "health/DriveHealthReading.h"

#include <algorithm>
#include <exception>

#include "core/json/JsonCoding.h"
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
        default: return false;
    }
}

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
        case Kind::attributeFailing: return "attributeFailing:" + warning.name();
    }
    return {};
}

void to_json(Json& j, const DriveHealthReading& r) {
    json::ObjectWriter(j)
        .put("driveID", r.driveID)
        .put("capturedAt", r.capturedAt)
        .put("status", r.status)
        .put("powerOnHours", r.powerOnHours)
        .put("lifeUsedPercent", r.lifeUsedPercent)
        .put("bytesWritten", r.bytesWritten)
        .put("bytesRead", r.bytesRead)
        .put("temperatureCelsius", r.temperatureCelsius)
        .put("availableSparePercent", r.availableSparePercent)
        .put("mediaErrors", r.mediaErrors)
        .put("unsafeShutdowns", r.unsafeShutdowns)
        .put("reallocatedSectors", r.reallocatedSectors)
        .put("pendingSectors", r.pendingSectors)
        .put("uncorrectableSectors", r.uncorrectableSectors)
        .put("warnings", r.warnings);
}

void from_json(const Json& j, DriveHealthReading& r) {
    json::ObjectReader in(j);
    in.required("driveID", r.driveID);
    in.required("capturedAt", r.capturedAt);
    in.required("status", r.status);
    in.optional("powerOnHours", r.powerOnHours);
    in.optional("lifeUsedPercent", r.lifeUsedPercent);
    in.optional("bytesWritten", r.bytesWritten);
    in.optional("bytesRead", r.bytesRead);
    in.optional("temperatureCelsius", r.temperatureCelsius);
    in.optional("availableSparePercent", r.availableSparePercent);
    in.optional("mediaErrors", r.mediaErrors);
    in.optional("unsafeShutdowns", r.unsafeShutdowns);
    in.optional("reallocatedSectors", r.reallocatedSectors);
    in.optional("pendingSectors", r.pendingSectors);
    in.optional("uncorrectableSectors", r.uncorrectableSectors);
    in.required("warnings", r.warnings);
}

namespace DriveHealthHistoryFile {

std::optional<std::vector<DriveHealthReading>> readOrThrow(const std::string& folder) {
    auto bytes = AtomicFile::readBytes(folder + "/" + kFileName, kMaxFileBytes);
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
