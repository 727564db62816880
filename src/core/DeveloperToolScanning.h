#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/BuildCopy.h"
#include "core/CargoBuildFolderAnalysis.h"
#include "core/ProjectSurvey.h"
#include "core/ScanCandidate.h"
#include "core/ToolVersionOffer.h"
#include "platform/Date.h"

namespace dravik {

// What the category scan asks of the developer tools: their Cargo analysis,
// the project survey, the tool version rules and project-aware safety. The
// scan lives below the developer tools, so it reaches them only through
// this interface; the developer tools implement it and whoever builds a
// scanner passes it in through ScanServices. Every method may be called
// from several scan threads at once.
class DeveloperToolScanning : public CargoBuildFolderAnalyzing {
public:
    // Whether noteProjectFile reads files of this name, so that a walk may
    // pass every other file by.
    virtual bool readsProjectFile(std::string_view fileName) const = 0;
    // Adds what one project file the walk met tells; never fails.
    virtual void noteProjectFile(ProjectSurvey& survey, const std::string& file, Date now) const = 0;
    // "1,204 old copies of 37 crates".
    virtual std::string oldCopiesSummary(const std::vector<BuildCopy>& copies) const = 0;
    // The installed rustup toolchains and Gradle versions under `home` that
    // no project pins, in the order they are offered.
    virtual std::vector<ToolVersionOffer> toolVersionOffers(const std::string& home,
                                                            const ProjectSurvey& survey) const = 0;
    // The candidates in the same order, Safe caches an active project still
    // uses rated Review first.
    virtual std::vector<ScanCandidate> applyProjectAwareSafety(const ProjectSurvey& survey,
                                                               const std::vector<ScanCandidate>& candidates,
                                                               const std::string& home) const = 0;

    // For a scan that deliberately knows no developer tools: it reads no
    // project file, finds no old build copies, offers no tool version and
    // changes no rating.
    static const DeveloperToolScanning& none();
};

}  // namespace dravik
