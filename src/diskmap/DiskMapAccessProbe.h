#pragma once

#include <string>

#include "core/DiskMapAccessLevel.h"
#include "diskmap/DiskScanSystem.h"

namespace dravik {

// Tells whether protected places of a volume can be read.
class DiskMapAccessProbe {
public:
    explicit DiskMapAccessProbe(const DiskScanSystem& system) : m_system(system) {}

    // On the startup volume: the person's mail, messages and browser
    // folders (unknown when none exists, limited at the first that cannot
    // be read, else full). On any other volume: full when its root can be
    // listed, else limited.
    DiskMapAccessLevel current(const std::string& rootPath) const;

private:
    const DiskScanSystem& m_system;  // outlives the probe
};

}  // namespace dravik
