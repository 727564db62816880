#pragma once

#include <map>
#include <set>
#include <string>

#include "core/ProjectTool.h"

namespace dravik {

// What the developer walk of one scan learns from project files: the Gradle
// versions and Rust channels that projects pin, and which active projects
// use which tool. A value owned by the one scan that fills it (through
// ProjectSurveyReader in the developer tools).
struct ProjectSurvey {
    std::set<std::string> gradleVersions;  // pinned whatever the project's age
    std::set<std::string> rustChannels;
    std::map<ProjectTool, std::set<std::string>> activeToolUsers;  // tool → names of active projects

    bool operator==(const ProjectSurvey&) const = default;
};

}  // namespace dravik
