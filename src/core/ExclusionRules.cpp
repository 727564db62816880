#include "core/ExclusionRules.h"

#include "core/PathRules.h"
#include "core/TextRules.h"

namespace dravik {
namespace {

// Longer than this many characters, a typed extension is refused.
constexpr std::size_t kMaximumExtensionLength = 16;

}  // namespace

std::optional<std::string> normalizedFileExtension(std::string_view text) {
    const std::string trimmed = trimmedWhitespaceAndNewlines(text);
    const auto first = trimmed.find_first_not_of('.');
    if (first == std::string::npos) return std::nullopt;
    const std::string extension = lowercased(std::string_view(trimmed).substr(first, trimmed.find_last_not_of('.') - first + 1));
    if (extension.empty() || graphemeClusterCount(extension) > kMaximumExtensionLength ||
        !isLettersMarksAndNumbers(extension))
        return std::nullopt;
    return extension;
}

std::string excludedFolderDisplay(std::string_view path, std::string_view home) {
    const std::string standardHome = PathRules::standardize(home);
    if (!standardHome.empty() && path == standardHome) return "~";
    // The root as home would make every path "~…"; it is shown as it stands.
    if (standardHome.size() > 1 && path.size() > standardHome.size() && path.starts_with(standardHome) &&
        path[standardHome.size()] == '/')
        return "~" + std::string(path.substr(standardHome.size()));
    return std::string(path);
}

}  // namespace dravik
