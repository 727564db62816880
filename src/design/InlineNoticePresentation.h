#pragma once

#include <optional>
#include <string>

namespace dravik {

// A warning or advice row; the button shows only with title and action.
struct InlineNoticePresentation {
    std::string symbol;
    std::string title;
    // Absent when the message is empty.
    std::optional<std::string> message;
    std::optional<std::string> buttonTitle;
    bool operator==(const InlineNoticePresentation&) const = default;
};

InlineNoticePresentation presentInlineNotice(std::string systemImage, std::string title, std::string message,
                                             std::optional<std::string> actionTitle, bool hasAction);

}  // namespace dravik
