/*
 * Judges whether the machine is idle from three readings: the active power profile, the thermal
 * zones in sysfs, and the login session's idle hint. isIdle() takes them in that order and stops
 * at the first that rules idleness out. The two bus readings each open a connection of their own
 * and close it on return, so they share none. A failed reading does not weigh the same everywhere:
 * an unknown profile counts as no power saving and an unreadable zone is passed over, but an
 * unknown input time means not idle.
 */
#include <systemd/sd-bus.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/IdleConditions.h"

namespace dravik {
namespace {

constexpr const char* kDefaultSystemBus = "unix:path=/run/dbus/system_bus_socket";
constexpr const char* kPowerProfilesName = "net.hadess.PowerProfiles";
constexpr const char* kPowerProfilesPath = "/net/hadess/PowerProfiles";
constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kOwnSessionPath = "/org/freedesktop/login1/session/auto";
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";
constexpr std::size_t kSysfsValueLimit = 256;

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;

struct BusError {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~BusError() { sd_bus_error_free(&error); }
};

// A fresh system-bus connection whose every call, the greeting included,
// gives up after the time-out; null when the bus cannot be reached. Set up
// by hand rather than with sd_bus_open_system, which sends its greeting
// before a time-out can be set.
Bus openSystemBus(std::uint64_t timeoutMicroseconds) {
    sd_bus* raw = nullptr;
    if (sd_bus_new(&raw) < 0) return nullptr;
    // Owned from here on, so the early return below closes it.
    Bus bus(raw);
    // secure_getenv() answers null in a program running with raised privileges, so the environment
    // does not choose the bus there.
    const char* address = ::secure_getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // sd_bus_start() must come last: it connects and, because of sd_bus_set_bus_client(), sends
    // the greeting under the time-out set before it.
    if (sd_bus_set_address(bus.get(), address != nullptr && *address != '\0' ? address : kDefaultSystemBus) < 0 ||
        sd_bus_set_bus_client(bus.get(), 1) < 0 ||
        sd_bus_set_method_call_timeout(bus.get(), timeoutMicroseconds) < 0 ||
        sd_bus_start(bus.get()) < 0)
        return nullptr;
    return bus;
}

std::uint64_t realMonotonicMicroseconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000ULL;
}

// A whole decimal number, surrounding white space allowed (sysfs ends its
// values with a newline).
std::optional<std::int64_t> readNumber(const std::string& path) {
    const auto text = readRegularFile(path, kSysfsValueLimit);
    if (!text) return std::nullopt;
    std::string_view view(*text);
    const auto first = view.find_first_not_of(" \t\n");
    if (first == std::string_view::npos) return std::nullopt;
    // For "38000\n" first is 0 and the last match is 4, giving length 5. The second search cannot
    // fail, since the first one found a character.
    view = view.substr(first, view.find_last_not_of(" \t\n") - first + 1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    // Anything after the digits voids the value, so "42 C" gives nothing rather than 42; a number
    // too large for 64 bits does too.
    if (error != std::errc() || end != view.data() + view.size()) return std::nullopt;
    return value;
}

std::optional<std::string> readWord(const std::string& path) {
    auto text = readRegularFile(path, kSysfsValueLimit);
    if (!text) return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
    return text;
}

// One zone's state; absent when one of its values cannot be read, so a
// broken zone neither raises nor lowers the machine's state. Trip points at
// or below 0 °C are disabled ones (drivers report unset trips that way) and
// are passed over.
std::optional<ThermalState> zoneState(const std::filesystem::path& zone) {
    const auto temperature = readNumber(zone / "temp");
    if (!temperature) return std::nullopt;
    std::optional<std::int64_t> serious, critical;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(zone, error)) {
        const std::string name = entry.path().filename().string();
        constexpr std::string_view prefix = "trip_point_", suffix = "_type";
        // Something must stand between prefix and suffix: "trip_point_0_type" has 17 characters,
        // one more than 11 + 5.
        if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
            continue;
        const auto type = readWord(entry.path());
        if (!type) return std::nullopt;
        const bool isSerious = *type == "passive" || *type == "hot";
        const bool isCritical = *type == "critical";
        // Other types, such as "active", are skipped before their temperature is read, so an
        // unreadable one does not void the zone.
        if (!isSerious && !isCritical) continue;
        // "trip_point_0_type" becomes "trip_point_0", whose temperature is in "trip_point_0_temp".
        const std::string stem = name.substr(0, name.size() - suffix.size());
        const auto trip = readNumber((zone / (stem + "_temp")).string());
        if (!trip) return std::nullopt;
        if (*trip <= 0) continue;
        // The lowest trip of each kind counts: passive at 85000 and hot at 95000 make the zone
        // serious from 85000, in thousandths of a degree.
        auto& lowest = isCritical ? critical : serious;
        lowest = lowest ? std::min(*lowest, *trip) : *trip;
    }
    // A folder that cannot be opened gives an empty loop and sets the error; unchecked, it would
    // pass for a nominal zone.
    if (error) return std::nullopt;
    // Critical is tested first, because a temperature past both trips would otherwise be reported
    // as serious. A zone without usable trips is nominal.
    if (critical && *temperature >= *critical) return ThermalState::critical;
    if (serious && *temperature >= *serious) return ThermalState::serious;
    return ThermalState::nominal;
}

}  // namespace

SystemIdleConditions::SystemIdleConditions(Sources sources) : m_sources(std::move(sources)) {
    // Filled in here so that secondsWithoutInput() can call it without a check.
    if (!m_sources.monotonicMicroseconds) m_sources.monotonicMicroseconds = realMonotonicMicroseconds;
}

bool SystemIdleConditions::isLowPowerModeEnabled() const {
    const Bus bus = openSystemBus(m_sources.callTimeoutMicroseconds);
    if (!bus) return false;
    BusError error;
    char* profile = nullptr;
    if (sd_bus_get_property_string(bus.get(), kPowerProfilesName, kPowerProfilesPath, kPowerProfilesName,
                                   "ActiveProfile", &error.error, &profile) < 0)
        return false;
    const bool saving = std::string_view(profile) == "power-saver";
    // sd-bus hands the string over to the caller, so it is freed here, once compared.
    std::free(profile);
    return saving;
}

ThermalState SystemIdleConditions::thermalState() const {
    ThermalState hottest = ThermalState::nominal;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_sources.thermalRoot, error)) {
        if (!entry.path().filename().string().starts_with("thermal_zone")) continue;
        // std::max relies on the ThermalState values being declared from coolest to hottest. If
        // the root folder cannot be opened, the loop is empty and the answer stays nominal.
        if (const auto state = zoneState(entry.path())) hottest = std::max(hottest, *state);
    }
    return hottest;
}

std::optional<double> SystemIdleConditions::secondsWithoutInput() const {
    const Bus bus = openSystemBus(m_sources.callTimeoutMicroseconds);
    if (!bus) return std::nullopt;
    BusError error;
    // An int, not a bool: sd-bus writes a whole int for type 'b'.
    int idleHint = 0;
    if (sd_bus_get_property_trivial(bus.get(), kLogindName, kOwnSessionPath, kSessionInterface, "IdleHint",
                                    &error.error, 'b', &idleHint) < 0)
        return std::nullopt;
    // In use right now, so the time of the last change is not asked for.
    if (!idleHint) return 0.0;
    std::uint64_t since = 0;
    if (sd_bus_get_property_trivial(bus.get(), kLogindName, kOwnSessionPath, kSessionInterface,
                                    "IdleSinceHintMonotonic", &error.error, 't', &since) < 0 ||
        since == 0)  // idle, but since when is unknown
        return std::nullopt;
    const std::uint64_t now = m_sources.monotonicMicroseconds();
    // Both times must come from the monotonic clock, in microseconds: now 95,000,000 and since
    // 5,000,000 give 90.0 seconds. The comparison keeps the unsigned subtraction from wrapping
    // when since is the later one.
    return now > since ? static_cast<double>(now - since) / 1e6 : 0.0;
}

bool SystemIdleConditions::isIdle() {
    if (isLowPowerModeEnabled()) return false;
    // Fair heat still allows idleness; serious and critical do not.
    if (thermalState() > ThermalState::fair) return false;
    const auto quiet = secondsWithoutInput();
    return quiet && *quiet >= kQuietSeconds;
}

}  // namespace dravik
