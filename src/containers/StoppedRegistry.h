#pragma once

#include <string>

#include "core/json/JsonFwd.h"

namespace dravik {

// A local registry that a cleanup stopped, kept until it runs again.
struct StoppedRegistry {
    std::string engineID;       // the engine's id (its socket location)
    std::string daemonID;       // the engine's daemon when the registry was stopped
    std::string containerID;    // also the record's id
    std::string name;           // the container's name, for messages
    std::string restartPolicy;  // as the engine accepts it back
    bool needsStart = false;    // it was running and must be started again

    const std::string& id() const { return containerID; }
    bool operator==(const StoppedRegistry&) const = default;
};

void to_json(Json& j, const StoppedRegistry& registry);
void from_json(const Json& j, StoppedRegistry& registry);

}  // namespace dravik
