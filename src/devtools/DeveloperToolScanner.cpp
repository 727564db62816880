/*
 * Gives the category scan one entry point to the developer tool rules. Most calls are handed
 * straight to the Cargo analysis, the survey reader or the safety rules. Only the tool version
 * offers do work here: they read the installed Rust toolchains and Gradle versions from the home
 * folder and have the rules compare them with what the surveyed projects use.
 */
#include "devtools/DeveloperToolScanner.h"

#include <iterator>
#include <optional>

#include "core/FileInspection.h"
#include "core/PathRules.h"
#include "core/TextRules.h"
#include "devtools/CargoBuildFolder.h"
#include "devtools/ProjectAwareSafety.h"
#include "devtools/ProjectSurveyReader.h"
#include "devtools/ToolVersionRules.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

// The size limit for reading the settings file, 1,048,576 bytes.
constexpr std::size_t kMaxRustupSettingsBytes = 1 << 20;

}  // namespace

const DeveloperToolScanner& DeveloperToolScanner::shared() {
    // A function-local static is built once, on first use, even when several threads arrive
    // together.
    static const DeveloperToolScanner instance;
    return instance;
}

CargoBuildFolderAnalysis DeveloperToolScanner::analyze(const std::string& folder, bool measuring,
                                                       std::stop_token stop) const {
    return CargoBuildFolder::analyze(folder, measuring, std::move(stop));
}

bool DeveloperToolScanner::readsProjectFile(std::string_view fileName) const {
    return ProjectSurveyReader::readsFile(fileName);
}

void DeveloperToolScanner::noteProjectFile(ProjectSurvey& survey, const std::string& file, Date now) const {
    ProjectSurveyReader::note(survey, file, now);
}

std::string DeveloperToolScanner::oldCopiesSummary(const std::vector<BuildCopy>& copies) const {
    return CargoBuildFolder::summary(copies);
}

std::vector<ToolVersionOffer> DeveloperToolScanner::toolVersionOffers(const std::string& home,
                                                                      const ProjectSurvey& survey) const {
    std::optional<std::string> settings =
        readRegularFile(PathRules::appending(home, ".rustup/settings.toml"), kMaxRustupSettingsBytes);
    // Settings that are not valid UTF-8 are treated like a missing file, so the rules do not
    // receive broken text.
    if (settings && !isValidUTF8(*settings)) settings.reset();
    // Lists the version folders below a path relative to home. Stray files are dropped, and a
    // missing folder gives an empty list, so a tool that is not installed needs no special case.
    auto folderNames = [&](std::string_view relative) {
        const std::string base = PathRules::appending(home, relative);
        std::vector<std::string> names = CargoBuildFolder::names(base);
        std::erase_if(names, [&](const std::string& n) {
            return !FileInspection::isRealFolder(PathRules::appending(base, n));
        });
        return names;
    };
    auto offers = ToolVersionRules::rustToolchains(folderNames(".rustup/toolchains"), settings, survey.rustChannels);
    auto gradle = ToolVersionRules::gradleVersions(folderNames(".gradle/caches"), folderNames(".gradle/wrapper/dists"),
                                                   survey.gradleVersions);
    // Rust offers come first and Gradle offers follow, each in the order its rule returned.
    offers.insert(offers.end(), std::make_move_iterator(gradle.begin()), std::make_move_iterator(gradle.end()));
    return offers;
}

std::vector<ScanCandidate> DeveloperToolScanner::applyProjectAwareSafety(const ProjectSurvey& survey,
                                                                         const std::vector<ScanCandidate>& candidates,
                                                                         const std::string& home) const {
    return ProjectAwareSafety::apply(survey, candidates, home);
}

}  // namespace dravik
