#include "platform/Paths.h"

#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/FileSystem.h"

namespace dravik::Paths {
namespace {

std::optional<std::string> absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || v[0] != '/') return std::nullopt;
    std::string s(v);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string home() {
    if (auto h = absoluteEnv("HOME")) return *h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return "/";
}

std::optional<std::string> homeOfUser(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return std::nullopt;
    return std::string(found->pw_dir);
}

std::string dataHome() { return absoluteEnv("XDG_DATA_HOME").value_or(home() + "/.local/share"); }
std::string configHome() { return absoluteEnv("XDG_CONFIG_HOME").value_or(home() + "/.config"); }
std::vector<std::string> configDirectories() {
    std::vector<std::string> out;
    const char* value = std::getenv("XDG_CONFIG_DIRS");
    std::string_view rest = value ? value : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') out.emplace_back(entry);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    if (out.empty()) out.emplace_back("/etc/xdg");
    return out;
}

std::string cacheHome() { return absoluteEnv("XDG_CACHE_HOME").value_or(home() + "/.cache"); }
std::optional<std::string> runtimeDirectory() { return absoluteEnv("XDG_RUNTIME_DIR"); }
std::string temporaryDirectory() { return absoluteEnv("TMPDIR").value_or("/tmp"); }

std::string applicationSupportDirectory() {
    const std::string base = dataHome();
    const std::string current = base + "/Dravik";
    const std::string older = base + "/Tessik";
    if (!exists(current) && isDirectory(older)) {
        try {
            renameExclusive(older, current);
        } catch (const std::system_error&) {
            if (!exists(current)) return older;
        }
    }
    return current;
}

std::string defaultsDirectory() { return configHome() + "/Dravik"; }

}  // namespace dravik::Paths
