#pragma once

#include "devtools/CargoBuildFolder.h"

namespace dravik {

// The analyser that reads the disk: CargoBuildFolder::analyze.
class CargoBuildFolderAnalyzer final : public CargoBuildFolderAnalyzing {
public:
    CargoBuildFolder::Analysis analyze(const std::string& folder, bool measuring,
                                       std::stop_token stop) const override;
};

}  // namespace dravik
