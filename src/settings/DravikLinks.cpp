/*
 * Builds the web and mail links from two build settings; page() and mail() hold the rules, and the
 * named functions feed them the settings.
 */
#include "settings/DravikLinks.h"

#include "platform/PercentEncoding.h"

namespace dravik::DravikLinks {
namespace {

const std::string kOrigin = DRAVIK_WEB_ORIGIN;
const std::string kAddress = DRAVIK_SUPPORT_EMAIL;

}  // namespace

std::optional<std::string> page(const std::string& origin, const char* path) {
    if (origin.empty()) return std::nullopt;
    // The paths passed here begin with "/", so slashes at the end of the origin are dropped to
    // avoid doubling them.
    std::string base = origin;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + path;
}

std::optional<std::string> mail(const std::string& address, const std::optional<std::string>& version) {
    if (address.empty()) return std::nullopt;
    // The space must be encoded to stand in a link: version 2.4 gives "Dravik%202.4".
    const std::string subject = version ? "Dravik " + *version : "Dravik";
    return "mailto:" + address + "?subject=" + percentEncoded(subject, false);
}

std::optional<std::string> support() { return page(kOrigin, "/support/"); }
std::optional<std::string> releaseNotes() { return page(kOrigin, "/releases/"); }
std::optional<std::string> privacy() { return page(kOrigin, "/privacy/"); }
std::optional<std::string> terms() { return page(kOrigin, "/terms/"); }
std::optional<std::string> emailSupport(const std::optional<std::string>& version) { return mail(kAddress, version); }

}  // namespace dravik::DravikLinks
