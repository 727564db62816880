#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "core/json/EnumTraits.h"

namespace dravik {

// A tool whose big cache an active project still needs: such a cache is
// rated Review first instead of Safe. The raw value is the display name.
enum class ProjectTool { playwright, puppeteer, cypress, huggingFace };

namespace json {
template <>
struct EnumTraits<ProjectTool> {
    static constexpr std::array cases{
        std::pair{ProjectTool::playwright, std::string_view("Playwright")},
        std::pair{ProjectTool::puppeteer, std::string_view("Puppeteer")},
        std::pair{ProjectTool::cypress, std::string_view("Cypress")},
        std::pair{ProjectTool::huggingFace, std::string_view("Hugging Face")},
    };
};
}  // namespace json

// Exactly one of the four display names, else nothing.
std::optional<ProjectTool> projectTool(std::string_view rawValue);

// The tool's cache folders relative to the home folder, in their fixed order.
std::span<const std::string_view> cacheFolders(ProjectTool tool);

// What its projects would download again: "browsers", "app" or "models".
std::string_view downloadedAgain(ProjectTool tool);

// Whether the project file `fileName` with contents `text` uses the tool,
// letter case ignored. In "package.json" a marker is a package name in
// double quotes; in the other project files a bare word.
bool isUsed(ProjectTool tool, std::string_view text, std::string_view fileName);

}  // namespace dravik
