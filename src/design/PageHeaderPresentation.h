#pragma once

#include <optional>
#include <string>

namespace dravik {

// What a page header shows below its title.
struct PageHeaderPresentation {
    enum class Below {
        nothing,
        // The subtitle alone, wrapping freely.
        subtitle,
        // The subtitle (if any) and the link: on one line when it fits
        // (`firstFit`), else on two lines, each text cut to one line.
        subtitleAndLink,
    };
    Below below = Below::nothing;
    std::optional<std::string> subtitle;
    // The middle dot between subtitle and link, only with both.
    bool showsDot = false;
    bool operator==(const PageHeaderPresentation&) const = default;
};

PageHeaderPresentation presentPageHeader(const std::optional<std::string>& subtitle, bool hasLink);

}  // namespace dravik
