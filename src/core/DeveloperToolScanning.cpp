/*
 * Supplies a do-nothing implementation of the developer tools and the check that a scan was given
 * some implementation. The do-nothing class keeps no state, so the single instance behind none()
 * can serve several threads at once.
 */
#include "core/DeveloperToolScanning.h"

#include <stdexcept>

#include "core/ScanServices.h"

namespace dravik {
namespace {

class NoDeveloperTools final : public DeveloperToolScanning {
public:
    CargoBuildFolderAnalysis analyze(const std::string&, bool, std::stop_token) const override { return {}; }
    bool readsProjectFile(std::string_view) const override { return false; }
    void noteProjectFile(ProjectSurvey&, const std::string&, Date) const override {}
    std::string oldCopiesSummary(const std::vector<BuildCopy>&) const override { return {}; }
    std::vector<ToolVersionOffer> toolVersionOffers(const std::string&, const ProjectSurvey&) const override {
        return {};
    }
    std::vector<ScanCandidate> applyProjectAwareSafety(const ProjectSurvey&, const std::vector<ScanCandidate>& candidates,
                                                       const std::string&) const override {
        return candidates;
    }
};

}  // namespace

const DeveloperToolScanning& DeveloperToolScanning::none() {
    static const NoDeveloperTools instance;
    return instance;
}

// Throws when the tools are unset, so leaving them out has to be a stated choice: none() passes
// this check, an empty field does not.
void requireDeveloperTools(const ScanServices& services) {
    if (!services.developerTools)
        throw std::invalid_argument("A scan needs its developer tools; pass DeveloperToolScanning::none() to scan without.");
}

}  // namespace dravik
