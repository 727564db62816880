#pragma once

#include <string_view>

#include "diskmap/StorageDomain.h"

namespace dravik {

// How the Story names and draws a storage domain; its id is its raw value.
std::string_view title(StorageDomain domain);
// The name of the domain's symbol in the application's symbol table.
std::string_view systemImage(StorageDomain domain);

}  // namespace dravik
