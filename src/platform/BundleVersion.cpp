// The version the build compiled in (CMake's DRAVIK_VERSION and DRAVIK_BUILD).
#include "platform/Bundle.h"

namespace dravik::Bundle {
namespace {

std::optional<std::string> nonEmpty(const char* text) {
    if (!text || !*text) return std::nullopt;
    return std::string(text);
}

}  // namespace

std::optional<std::string> mainShortVersion() { return nonEmpty(DRAVIK_VERSION); }
std::optional<std::string> mainBuildVersion() { return nonEmpty(DRAVIK_BUILD); }

}  // namespace dravik::Bundle
