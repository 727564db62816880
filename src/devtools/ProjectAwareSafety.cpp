/*
 * Lowers the rating of scan candidates that overlap the cache folders of tools in active use.
 * apply() first turns each used tool into absolute folders below the home folder, then compares
 * every Safe candidate with them and hands a match to markedInUse(), which edits a copy.
 * Candidates are neither dropped nor reordered, and the inputs stay unchanged.
 */
#include "devtools/ProjectAwareSafety.h"

#include "core/PathRules.h"

namespace dravik {
namespace {

constexpr std::size_t kNamedProjects = 3;

// Strictly below only: the slash test keeps out siblings that share a prefix, so "/h/.npm-old" is
// not within "/h/.npm". A path is not within itself either, which is why apply() tests equality
// separately.
bool isWithin(const std::string& path, const std::string& root) {
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

}  // namespace

std::vector<ScanCandidate> ProjectAwareSafety::apply(const ProjectSurvey& survey,
                                                     const std::vector<ScanCandidate>& candidates,
                                                     const std::string& home) {
    if (survey.activeToolUsers.empty()) return candidates;
    struct Root {
        std::string path;
        ProjectTool tool;
    };
    std::vector<Root> roots;
    for (const auto& [tool, users] : survey.activeToolUsers)
        for (std::string_view folder : cacheFolders(tool))
            roots.push_back({PathRules::standardize(home + "/" + std::string(folder)), tool});

    std::vector<ScanCandidate> result;
    result.reserve(candidates.size());
    for (const auto& candidate : candidates) {
        const Root* match = nullptr;
        if (candidate.safety == SafetyLevel::safe) {
            for (const auto& root : roots) {
                // Both directions count, because removing a folder that holds a tool's cache would
                // remove that cache too.
                if (candidate.path == root.path || isWithin(candidate.path, root.path) ||
                    isWithin(root.path, candidate.path)) {
                    match = &root;
                    break;
                }
            }
        }
        if (!match) {
            result.push_back(candidate);
            continue;
        }
        // at() always finds the tool here, since the roots were built from this same map.
        const auto& users = survey.activeToolUsers.at(match->tool);
        result.push_back(markedInUse(candidate, match->tool, std::vector<std::string>(users.begin(), users.end())));
    }
    return result;
}

ScanCandidate markedInUse(const ScanCandidate& candidate, ProjectTool tool, const std::vector<std::string>& projects) {
    const std::string name(rawValue(tool));
    std::string list;
    for (std::size_t i = 0; i < projects.size() && i < kNamedProjects; ++i) {
        if (i > 0) list += ", ";
        list += projects[i];
    }
    if (projects.size() > kNamedProjects) list += " and " + std::to_string(projects.size() - kNamedProjects) + " more";

    ScanCandidate marked = candidate;
    marked.safety = SafetyLevel::review;
    marked.reason += " A project you worked on in the last 30 days uses " + name + ", so it would download these " +
                     std::string(downloadedAgain(tool)) + " again on its next run.";
    marked.evidence.push_back({"Used by", list + " (" + name + ")"});
    return marked;
}

}  // namespace dravik
