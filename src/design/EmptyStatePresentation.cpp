/*
 * Moves the given texts into the presentation, dropping the button title when there is no action
 * to run.
 */
#include "design/EmptyStatePresentation.h"

namespace dravik {

EmptyStatePresentation presentEmptyState(std::string systemImage, std::string title, std::string message,
                                         std::optional<std::string> actionTitle, bool hasAction) {
    return {std::move(systemImage), std::move(title), std::move(message),
            hasAction ? std::move(actionTitle) : std::nullopt};
}

}  // namespace dravik
