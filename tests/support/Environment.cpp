/*
 * Changes environment variables for a test's lifetime and puts the earlier values back on
 * destruction. Each change by the first guard passes through save() beforehand, so the map knows
 * which names to restore and which to remove.
 */
#include "Environment.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

namespace dravik::test {
namespace {
// Makes each prefix ending at a slash, then the whole path: "/t/home" gives "/t", then "/t/home".
// Results are ignored, so an existing folder is no obstacle.
void mkdirs(const std::string& path, mode_t mode) {
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), mode);
    }
}
}  // namespace

EnvironmentGuard::EnvironmentGuard(const std::string& root) : m_root(root), m_home(root + "/home") {
    mkdirs(m_home, 0755);
    mkdirs(dataHome(), 0700);
    mkdirs(configHome(), 0700);
    mkdirs(cacheHome(), 0700);
    mkdirs(runtimeDir(), 0700);
    set("HOME", m_home);
    set("XDG_DATA_HOME", dataHome());
    set("XDG_CONFIG_HOME", configHome());
    set("XDG_CACHE_HOME", cacheHome());
    set("XDG_RUNTIME_DIR", runtimeDir());
}

EnvironmentGuard::~EnvironmentGuard() {
    for (const auto& [name, value] : m_saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void EnvironmentGuard::set(const std::string& name, const std::string& value) {
    save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void EnvironmentGuard::unset(const std::string& name) {
    save(name);
    ::unsetenv(name.c_str());
}

void EnvironmentGuard::save(const std::string& name) {
    // The first save wins; a second set() would otherwise record the guard's own value as the one
    // to restore.
    if (m_saved.count(name)) return;
    const char* old = std::getenv(name.c_str());
    m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
}

ZoneGuard::ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) m_old = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
}

ZoneGuard::~ZoneGuard() {
    if (m_old)
        ::setenv("TZ", m_old->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace dravik::test
