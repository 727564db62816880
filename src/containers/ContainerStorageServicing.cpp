/*
 * Turns an exception from a container call into the one sentence shown for it, testing the
 * specific types before the general description.
 */
#include "containers/ContainerStorageServicing.h"

#include "cleanup/ErrorDescription.h"
#include "containers/ContainerStorageError.h"
#include "containers/LocalContainerCommandRunner.h"
#include "core/json/JsonCoding.h"
#include "platform/Cancellation.h"

namespace dravik {

std::string ContainerStorageServicing::describe(const std::exception& error) {
    if (const auto* own = dynamic_cast<const ContainerStorageError*>(&error)) return own->message();
    if (const auto* data = dynamic_cast<const json::DecodeError*>(&error)) {
        // The reason is compared by its exact text; any other wording gives the unreadable-data
        // sentence.
        return data->reason() == "missing required key" ? kMissingData : kUnreadableData;
    }
    if (dynamic_cast<const CancellationError*>(&error)) return LocalContainerCommandRunner::kInterrupted;
    return localizedDescription(error);
}

}  // namespace dravik
