#include "containers/ContainerStorageServicing.h"

#include "containers/ContainerStorageService.h"

namespace dravik {

std::string ContainerStorageServicing::describe(const std::exception& error) {
    return ContainerStorageService::describe(error);
}

}  // namespace dravik
