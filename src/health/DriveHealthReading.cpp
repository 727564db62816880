#include "health/DriveHealthReading.h"

#include <exception>

#include "core/json/JsonCoding.h"
#include "platform/AtomicFile.h"

namespace dravik {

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

std::optional<std::vector<DriveHealthReading>> read(const std::string& folder) {
    try {
        auto bytes = AtomicFile::readBytes(folder + "/" + kFileName, kMaxFileBytes);
        if (!bytes) return std::nullopt;
        return json::decodeText<std::vector<DriveHealthReading>>(bytes->view());
    } catch (const std::exception&) {
        return std::nullopt;  // unreadable or undecodable: no history, as for a missing file
    }
}

}  // namespace DriveHealthHistoryFile
}  // namespace dravik
