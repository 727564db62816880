#include "settings/DravikLinks.h"

namespace dravik::DravikLinks {
namespace {

const std::string kOrigin = DRAVIK_WEB_ORIGIN;
const std::string kAddress = DRAVIK_SUPPORT_EMAIL;

std::string percentEncoded(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> page(const std::string& origin, const char* path) {
    if (origin.empty()) return std::nullopt;
    std::string base = origin;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + path;
}

std::optional<std::string> mail(const std::string& address, const std::optional<std::string>& version) {
    if (address.empty()) return std::nullopt;
    const std::string subject = version ? "Dravik " + *version : "Dravik";
    return "mailto:" + address + "?subject=" + percentEncoded(subject);
}

std::optional<std::string> support() { return page(kOrigin, "/support/"); }
std::optional<std::string> releaseNotes() { return page(kOrigin, "/releases/"); }
std::optional<std::string> privacy() { return page(kOrigin, "/privacy/"); }
std::optional<std::string> terms() { return page(kOrigin, "/terms/"); }
std::optional<std::string> emailSupport(const std::optional<std::string>& version) { return mail(kAddress, version); }

}  // namespace dravik::DravikLinks
