/*
 * Converts a stopped registry's record to and from JSON through one field table.
 * StoppedRegistryStore keeps such records between launches, so after a key is renamed here, stored
 * text still carries the old name.
 */
#include "containers/StoppedRegistry.h"

#include "core/json/FieldTable.h"

namespace dravik {

constexpr auto kStoppedRegistryFields = json::fields(
    json::key("engineID", &StoppedRegistry::engineID),
    json::key("daemonID", &StoppedRegistry::daemonID),
    json::key("containerID", &StoppedRegistry::containerID),
    json::key("name", &StoppedRegistry::name),
    json::key("restartPolicy", &StoppedRegistry::restartPolicy),
    json::key("needsStart", &StoppedRegistry::needsStart));

void to_json(Json& j, const StoppedRegistry& v) { kStoppedRegistryFields.write(j, v); }
void from_json(const Json& j, StoppedRegistry& v) { kStoppedRegistryFields.read(j, v); }

}  // namespace dravik
