/*
 * Works out the folders the program uses from environment variables, falling back to fixed
 * defaults or the password database. Results are computed afresh on each call, so a changed
 * variable takes effect at once. Most functions just build a path and don't check that it exists;
 * finding the application support folder can also rename a folder on disk. The second half expands
 * a leading tilde and reports the working directory.
 */
#include "platform/Paths.h"

#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/FileSystem.h"

namespace dravik::Paths {
namespace {

// A variable that is unset, empty or relative counts as not set, so callers use their default.
// Trailing slashes go, "/data//" becoming "/data", so that names can be appended with one slash; a
// lone "/" stays.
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

// Uses lstat, so a dangling symbolic link counts as existing and its name as taken.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

constexpr const char* kOwnFolderName = "/Dravik";
constexpr const char* kOlderOwnFolderName = "/Tessik";  // the name of earlier versions

}  // namespace

std::string home() {
    if (auto h = absoluteEnv("HOME")) return *h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return "/";
}

std::optional<std::string> homeOfUser(const std::string& name) {
    // c_str() would end at an embedded NUL and look up a different, shorter name.
    if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return std::nullopt;
    // pw_dir points into the local buffer, so the path is copied before returning.
    return std::string(found->pw_dir);
}

std::string dataHome() { return absoluteEnv("XDG_DATA_HOME").value_or(home() + "/.local/share"); }
std::string configHome() { return absoluteEnv("XDG_CONFIG_HOME").value_or(home() + "/.config"); }
// Keeps the listed order and drops empty or relative entries: "/a::b:/c" gives "/a" and "/c". If
// nothing is left, the default stands alone.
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

// Moves the older folder to the current name when only the older one exists, so later calls find
// the current one directly.
std::string applicationSupportDirectory() {
    const std::string base = dataHome();
    const std::string current = base + kOwnFolderName;
    const std::string older = base + kOlderOwnFolderName;
    if (!exists(current) && isDirectory(older)) {
        try {
            renameExclusive(older, current);
        } catch (const std::system_error&) {
            // If the current folder exists by now, something else created it between the check and
            // the rename, and it wins. Otherwise the data is still under the older name, which
            // stays in use.
            if (!exists(current)) return older;
        }
    }
    return current;
}

std::string defaultsDirectory() { return configHome() + kOwnFolderName; }

// Lists both data folder names whether or not they exist, and doesn't trigger the rename.
std::vector<std::string> ownFolders() {
    const std::string data = dataHome();
    return {data + kOwnFolderName, data + kOlderOwnFolderName, defaultsDirectory(), cacheHome() + kOwnFolderName};
}

}  // namespace dravik::Paths

namespace dravik::Paths {

std::string expandingTilde(std::string_view path) {
    if (path.empty() || path.front() != '~') return std::string(path);
    const auto slash = path.find('/');
    // For "~bob/x" the slash is at 4, so the name is the 3 characters "bob" and the rest is "/x".
    // With no slash, all after the tilde is the name.
    const std::string_view name = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    if (name.empty()) return home() + std::string(rest);
    // A name holding a NUL cannot be looked up; it stays as written.
    if (name.find('\0') != std::string_view::npos) return std::string(path);
    const std::string user(name);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system states no size, hence the fallback; either size is just a
    // first guess that the loop below may double.
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    while (true) {
        const int error = ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        break;
    }
    // An unknown user or a failed lookup leaves the path as written, tilde included.
    if (found == nullptr || found->pw_dir == nullptr) return std::string(path);
    std::string folder = found->pw_dir;
    return folder + std::string(rest);
}

std::string workingDirectory() {
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // ERANGE means the buffer was too small, so it is doubled, up to 1 MiB. Other failures,
        // such as a working directory that has been deleted, give "/".
        if (errno != ERANGE || buffer.size() >= (1u << 20)) return "/";
        buffer.resize(buffer.size() * 2);
    }
    // Cuts the buffer at the terminating NUL; otherwise the string would carry the unused bytes
    // along.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

}  // namespace dravik::Paths
