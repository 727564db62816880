#pragma once

#include <functional>
#include <vector>

#include "devtools/ProtectedSpacePart.h"

namespace dravik {

// Measures the protected areas of the startup volume with an
// administrator's password. Only what the storage map needs is declared
// here; the live measurer (the privileged du run) belongs with the system
// probes and is injected by the application.
struct ProtectedSpaceMeasurer {
    // Blocking, called on a worker thread. Asks for the password and returns
    // the parts; throws ProtectedSpaceError (`cancelled` when the prompt was
    // dismissed) or any other exception on failure.
    std::function<std::vector<ProtectedSpacePart>()> measure;
};

}  // namespace dravik
