/*
 * Compares a drive's present health with its previous reading and words one notification for what
 * got worse. A fresh failing verdict comes first and returns alone; otherwise the current warnings
 * are looked up by key in the previous reading, and the new or grown ones are joined into one
 * body.
 */
#include "health/DriveHealthAlert.h"

#include <vector>

#include "core/SharedFormatters.h"

namespace dravik {
namespace {

std::string countPhrase(std::int64_t count, const std::string& noun) {
    if (count == 1) return "1 " + noun;
    return SharedFormatters::shared().count(count) + " " + noun + "s";
}

std::string phrase(const DriveHealth::Warning& warning) {
    using Kind = DriveHealth::Warning::Kind;
    switch (warning.kind()) {
        case Kind::mediaErrors: return countPhrase(warning.count(), "media error");
        case Kind::reallocatedSectors: return countPhrase(warning.count(), "reallocated sector");
        case Kind::pendingSectors: return countPhrase(warning.count(), "pending sector");
        case Kind::uncorrectableSectors: return countPhrase(warning.count(), "uncorrectable sector");
        case Kind::attributeFailing: return warning.name() + " past its limit";
        default: return DriveHealthReading::warningKey(warning);  // the flag warnings' keys are their phrases
    }
}

}  // namespace

std::optional<DriveHealthAlert> DriveHealthAlert::make(const std::string& name, const DriveHealth& health,
                                                       const std::optional<DriveHealthReading>& previous) {
    using Status = DriveHealth::Status;
    // A drive that was already failing goes on to the warnings below, so a new one is still
    // announced.
    if (health.status == Status::failing && (!previous || previous->status != Status::failing))
        return DriveHealthAlert{name + " reports it’s failing", "Copy your files off it now."};

    // Without a previous reading the map is empty, so every current warning counts as new.
    const std::map<std::string, std::int64_t> before = previous ? previous->warnings : std::map<std::string, std::int64_t>{};
    std::string body;
    for (const DriveHealth::Warning& warning : health.warnings()) {
        const auto it = before.find(DriveHealthReading::warningKey(warning));
        // A flag is new only when its key was absent; a count also when it grew. Stored 3 and now
        // 5 is announced, stored 5 and now 5 or 3 is not.
        const bool isNew = it == before.end() || (DriveHealthReading::isCounted(warning) && it->second < warning.count());
        if (!isNew) continue;
        if (!body.empty()) body += " · ";
        body += phrase(warning);
    }
    if (body.empty()) return std::nullopt;
    return DriveHealthAlert{name + " needs attention", std::move(body)};
}

}  // namespace dravik
