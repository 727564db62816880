#pragma once

#include <map>
#include <optional>
#include <string>

namespace dravik::test {

// Points HOME and the XDG folders (data, config, cache, runtime) into
// `root` for as long as the guard lives, then restores what was there.
class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const std::string& root);
    ~EnvironmentGuard();
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

    const std::string& home() const { return m_home; }
    std::string dataHome() const { return m_root + "/xdg/data"; }
    std::string configHome() const { return m_root + "/xdg/config"; }
    std::string cacheHome() const { return m_root + "/xdg/cache"; }
    std::string runtimeDir() const { return m_root + "/xdg/runtime"; }

    // Sets one more variable for the guard's lifetime.
    void set(const std::string& name, const std::string& value);
    // Removes one variable for the guard's lifetime.
    void unset(const std::string& name);

private:
    void save(const std::string& name);

    std::string m_root;
    std::string m_home;
    std::map<std::string, std::optional<std::string>> m_saved;
};

// Sets TZ for as long as it lives (and makes the C library read it), then
// restores what was there.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone);
    ~ZoneGuard();
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

private:
    std::optional<std::string> m_old;
};

}  // namespace dravik::test
