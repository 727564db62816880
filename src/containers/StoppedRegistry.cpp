#include "containers/StoppedRegistry.h"

#include "core/json/JsonCoding.h"

namespace dravik {

void to_json(Json& j, const StoppedRegistry& registry) {
    json::ObjectWriter(j)
        .put("engineID", registry.engineID)
        .put("daemonID", registry.daemonID)
        .put("containerID", registry.containerID)
        .put("name", registry.name)
        .put("restartPolicy", registry.restartPolicy)
        .put("needsStart", registry.needsStart);
}

void from_json(const Json& j, StoppedRegistry& registry) {
    json::ObjectReader r(j);
    r.required("engineID", registry.engineID);
    r.required("daemonID", registry.daemonID);
    r.required("containerID", registry.containerID);
    r.required("name", registry.name);
    r.required("restartPolicy", registry.restartPolicy);
    r.required("needsStart", registry.needsStart);
}

}  // namespace dravik
