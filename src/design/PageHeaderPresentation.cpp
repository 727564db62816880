/*
 * Chooses what sits below a page title; a link takes precedence, and the dot then depends on there
 * being a subtitle.
 */
#include "design/PageHeaderPresentation.h"

namespace dravik {

PageHeaderPresentation presentPageHeader(const std::optional<std::string>& subtitle, bool hasLink) {
    PageHeaderPresentation p;
    p.subtitle = subtitle;
    if (hasLink) {
        p.below = PageHeaderPresentation::Below::subtitleAndLink;
        p.showsDot = subtitle.has_value();
    } else if (subtitle) {
        p.below = PageHeaderPresentation::Below::subtitle;
    }
    return p;
}

}  // namespace dravik
