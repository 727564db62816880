#pragma once

#include <optional>
#include <string>

namespace dravik {

// The maker's fixed web and mail links. The site's origin and the support
// address are build settings (DRAVIK_WEB_ORIGIN, DRAVIK_SUPPORT_EMAIL); a
// link whose setting is empty is absent, and what would open it is disabled.
namespace DravikLinks {

std::optional<std::string> support();       // "<origin>/support/"
std::optional<std::string> releaseNotes();  // "<origin>/releases/"
std::optional<std::string> privacy();       // "<origin>/privacy/"
std::optional<std::string> terms();         // "<origin>/terms/"
// "mailto:<address>?subject=Dravik%202.4"; subject "Dravik" without a version.
std::optional<std::string> emailSupport(const std::optional<std::string>& version);

// The same links for a given origin and address (what the build's settings feed).
std::optional<std::string> page(const std::string& origin, const char* path);
std::optional<std::string> mail(const std::string& address, const std::optional<std::string>& version);

}  // namespace DravikLinks
}  // namespace dravik
