#include "containers/ContainerStorageServicing.h"

#include "cleanup/ErrorDescription.h"
#include "containers/ContainerStorageError.h"

namespace dravik {

std::string ContainerStorageServicing::describe(const std::exception& error) {
    if (const auto* own = dynamic_cast<const ContainerStorageError*>(&error)) return own->message();
    return localizedDescription(error);
}

}  // namespace dravik
