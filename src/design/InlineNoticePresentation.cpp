/*
 * Builds the notice by moving its texts in; a button title without an action is dropped, and an
 * empty message stays absent rather than becoming an empty line.
 */
#include "design/InlineNoticePresentation.h"

namespace dravik {

InlineNoticePresentation presentInlineNotice(std::string systemImage, std::string title, std::string message,
                                             std::optional<std::string> actionTitle, bool hasAction) {
    InlineNoticePresentation p{std::move(systemImage), std::move(title), std::nullopt,
                               hasAction ? std::move(actionTitle) : std::nullopt};
    if (!message.empty()) p.message = std::move(message);
    return p;
}

}  // namespace dravik
