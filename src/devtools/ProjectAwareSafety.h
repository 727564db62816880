#pragma once

#include <string>
#include <vector>

#include "core/ProjectSurvey.h"
#include "core/ProjectTool.h"
#include "core/ScanCandidate.h"

namespace dravik {

// Lowers Safe cache candidates that an active project still uses to Review
// first. Pure: touches no file, never fails.
struct ProjectAwareSafety {
    // The candidates in the same order; a Safe one that equals, lies in or
    // holds a used tool's cache folder below `home` is marked in use by the
    // first such tool (tools in their declared order), its projects sorted.
    static std::vector<ScanCandidate> apply(const ProjectSurvey& survey, const std::vector<ScanCandidate>& candidates,
                                            const std::string& home);
};

// The candidate rated Review first, its reason extended with why and one
// more evidence row "Used by" naming the first three of `projects` (in the
// order given): "a, b, c and 2 more (Cypress)".
ScanCandidate markedInUse(const ScanCandidate& candidate, ProjectTool tool, const std::vector<std::string>& projects);

}  // namespace dravik
