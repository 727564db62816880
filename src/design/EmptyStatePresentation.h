#pragma once

#include <optional>
#include <string>

namespace dravik {

// `buttonTitle` is set only when a page gave both a title and an action.
struct EmptyStatePresentation {
    std::string symbol;
    std::string title;
    std::string message;
    std::optional<std::string> buttonTitle;
    bool operator==(const EmptyStatePresentation&) const = default;
};

EmptyStatePresentation presentEmptyState(std::string systemImage, std::string title, std::string message,
                                         std::optional<std::string> actionTitle, bool hasAction);

}  // namespace dravik
