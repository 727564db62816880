#pragma once

#include "core/DeveloperToolScanning.h"

namespace dravik {

// The developer tools as the category scan sees them: the Cargo analysis
// on disk, the project survey, the tool version rules and project-aware
// safety. Stateless, so one shared instance serves every scan and thread.
class DeveloperToolScanner final : public DeveloperToolScanning {
public:
    static const DeveloperToolScanner& shared();

    CargoBuildFolderAnalysis analyze(const std::string& folder, bool measuring, std::stop_token stop) const override;
    bool readsProjectFile(std::string_view fileName) const override;
    void noteProjectFile(ProjectSurvey& survey, const std::string& file, Date now) const override;
    std::string oldCopiesSummary(const std::vector<BuildCopy>& copies) const override;
    std::vector<ToolVersionOffer> toolVersionOffers(const std::string& home,
                                                    const ProjectSurvey& survey) const override;
    std::vector<ScanCandidate> applyProjectAwareSafety(const ProjectSurvey& survey,
                                                       const std::vector<ScanCandidate>& candidates,
                                                       const std::string& home) const override;
};

}  // namespace dravik
