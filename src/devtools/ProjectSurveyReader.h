#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/ProjectSurvey.h"
#include "platform/Date.h"

namespace dravik {

// Fills a ProjectSurvey from the project files a walk meets. Stateless;
// safe from any thread for different surveys.
struct ProjectSurveyReader {
    static constexpr double activeSeconds = 2'592'000;  // 30 days
    static constexpr std::size_t maxReadBytes = 262'144;

    // Takes one file the walk met (never a folder) and the walk's start.
    // Never fails: unreadable files add nothing.
    static void note(ProjectSurvey& survey, const std::string& file, Date now);
    // Whether note() reads files of this name: every other file adds
    // nothing, so a walk may pass it by without naming its path.
    static bool readsFile(std::string_view fileName);

    // "distributionUrl=…/gradle-8.5-bin.zip" gives 8.5.
    static std::optional<std::string> gradleVersion(std::string_view wrapperProperties);
    // channel = "nightly-2024-01-15" in a [toolchain] table, or the one-line form.
    static std::optional<std::string> rustChannel(std::string_view toolchainFile);
    // The project file, a lock file beside it, or a ".git/index" in its
    // folder or one of the three above, modified within the last 30 days.
    static bool isActive(const std::string& projectFile, Date now);
    // The folder's name, passing over up to three generic names ("src",
    // "frontend", "e2e", …) towards the root.
    static std::string projectName(const std::string& folder);
};

}  // namespace dravik
