/*
 * Turns kernel attribute files under sysfs into disk totals, a transfer speed and a battery state,
 * and formats seconds as short texts. Attribute text passes through readAttribute, and numbers
 * then go through parsed; a failure travels up as an empty optional, except that a bad sector
 * count becomes 0. The one state kept between calls is the speedometer's last reading: start() or
 * the first read() sets it, and a later read() divides the growth in bytes by the time since.
 */
#include "partitioning/conversion/ConversionGauges.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/Clock.h"

namespace dravik {
namespace {

constexpr std::uint64_t kSectorBytes = 512;
constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr double kLeastInterval = 0.2;

// A kernel attribute file, whole (they are a line or two); nothing when it
// can't be opened.
std::optional<std::string> readAttribute(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    // A file shorter than the buffer ends the read with the eof and fail bits set, which is the
    // normal case here; only the bad bit marks a real read error.
    if (in.bad()) return std::nullopt;
    return text;
}

std::string trimmed(std::string text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
    while (!text.empty() && isSpace(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && isSpace(text[start])) ++start;
    return text.substr(start);
}

// Accepts the text only when all of it is one number in range: "12 kB", an empty text or an
// overflowing value gives nothing. from_chars skips no leading spaces, so callers pass trimmed
// text or single words.
template <typename Number>
std::optional<Number> parsed(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A whole-disk name that stays one folder below class/block.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A field that is missing, unreadable or too large to multiply counts as 0 bytes, so one bad
// column doesn't discard the other. The text "8" gives 4096.
std::uint64_t sectorBytes(const std::vector<std::string>& fields, std::size_t index) {
    if (index >= fields.size()) return 0;
    const auto sectors = parsed<std::uint64_t>(fields[index]);
    if (!sectors || *sectors > UINT64_MAX / kSectorBytes) return 0;
    return *sectors * kSectorBytes;
}

std::optional<std::string> attribute(const std::filesystem::path& folder, const char* name) {
    auto text = readAttribute(folder / name);
    if (!text) return std::nullopt;
    return trimmed(std::move(*text));
}

std::optional<std::int64_t> numberAttribute(const std::filesystem::path& folder, const char* name) {
    const auto text = attribute(folder, name);
    if (!text) return std::nullopt;
    return parsed<std::int64_t>(*text);
}

// Clamps before narrowing, so a huge 64-bit value can't change its sign or size in the cast to
// int.
int clampedPercent(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, 0, 100)); }

// Prefers the kernel's own percentage, then works it out from the energy pair, then from the
// charge pair. A pair with either half missing is skipped. With energy_now 30000000 and
// energy_full 40000000 the result is 75.
std::optional<int> chargePercent(const std::filesystem::path& battery) {
    if (const auto capacity = numberAttribute(battery, "capacity")) return clampedPercent(*capacity);
    for (const auto& [now, full] : {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
        const auto current = numberAttribute(battery, now);
        const auto whole = numberAttribute(battery, full);
        if (!current || !whole) continue;
        if (*whole <= 0) return clampedPercent(*current);
        // Both are micro-units of a battery (at most some 10^8): no overflow.
        if (*current > INT64_MAX / 100) return 100;
        return clampedPercent(*current * 100 / *whole);
    }
    return std::nullopt;
}

}  // namespace

std::optional<DiskCounters> DiskActivity::counters(const std::string& wholeDisk, const std::string& sysfsRoot) {
    if (!isPlainName(wholeDisk)) return std::nullopt;
    const auto text = readAttribute(std::filesystem::path(sysfsRoot) / "class" / "block" / wholeDisk / "stat");
    if (!text) return std::nullopt;
    std::vector<std::string> fields;
    std::istringstream words(*text);
    // Extraction skips runs of blanks, so the padding between the columns doesn't shift the field
    // indexes used below.
    for (std::string word; words >> word;) fields.push_back(word);
    // Fields 3 and 7 (from 1): sectors read and sectors written, always in
    // 512-byte units whatever the disk's own sector size.
    return DiskCounters{sectorBytes(fields, 2), sectorBytes(fields, 6)};
}

DiskSpeedometer::DiskSpeedometer(std::string wholeDisk, Clock& clock, std::string sysfsRoot)
    : m_wholeDisk(std::move(wholeDisk)), m_clock(clock), m_sysfsRoot(std::move(sysfsRoot)) {}

std::optional<std::uint64_t> DiskSpeedometer::total() const {
    const auto counters = DiskActivity::counters(m_wholeDisk, m_sysfsRoot);
    if (!counters) return std::nullopt;
    // Saturates rather than wraps: a wrapped sum would read as a reset.
    return counters->written > UINT64_MAX - counters->read ? UINT64_MAX : counters->read + counters->written;
}

void DiskSpeedometer::start() {
    // When the counters can't be read, an earlier reading stays in place and no error is reported.
    if (const auto bytes = total()) m_last = Reading{*bytes, m_clock.continuousNanoseconds()};
}

std::optional<double> DiskSpeedometer::read() {
    const auto bytes = total();
    if (!bytes) return std::nullopt;
    const std::uint64_t now = m_clock.continuousNanoseconds();
    std::optional<double> speed;
    // Both comparisons must come before the subtractions: the values are unsigned, and a counter
    // that went down would wrap to an enormous speed. Growth of 10,000,000 bytes in 0.5 s gives
    // 20,000,000 bytes per second.
    if (m_last && *bytes >= m_last->bytes && now > m_last->at) {
        const double elapsed = static_cast<double>(now - m_last->at) / kNanosecondsPerSecond;
        if (elapsed > kLeastInterval) speed = static_cast<double>(*bytes - m_last->bytes) / elapsed;
    }
    // Replaced even when no speed came out, so a caller that asks more often than every 0.2 s
    // keeps getting nothing. A failed reading returns earlier and leaves the old one, so the next
    // speed is the average over the whole gap.
    m_last = Reading{*bytes, now};
    return speed;
}

PowerStatus PowerStatus::current(const std::string& sysfsRoot) {
    const std::filesystem::path folder = std::filesystem::path(sysfsRoot) / "class" / "power_supply";
    std::vector<std::filesystem::path> supplies;
    std::error_code error;
    // A missing folder sets the error code instead of throwing; the list then stays empty and the
    // result is the default status.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        supplies.push_back(it->path());
    // Directory order is unspecified; sorting makes the choice among several batteries repeatable.
    std::sort(supplies.begin(), supplies.end());

    std::optional<std::filesystem::path> battery;
    bool anyFeeding = false;
    bool anyExternal = false;
    for (const auto& supply : supplies) {
        const auto type = attribute(supply, "type");
        if (!type) continue;
        if (*type == "Battery") {
            // A mouse's or a headset's battery has the scope "Device".
            if (!battery && attribute(supply, "scope") != std::optional<std::string>("Device")) battery = supply;
        } else if (*type == "Mains" || *type == "USB") {
            anyExternal = true;
            if (numberAttribute(supply, "online") == std::optional<std::int64_t>(1)) anyFeeding = true;
        }
    }
    if (!battery) return {};
    // Listed mains or USB supplies decide by their online value, and one that is feeding is
    // enough: mains at 1 beside a USB port at 0 isn't battery operation. The battery's own status
    // text counts only when no such supply is listed.
    const bool onBattery = anyExternal ? !anyFeeding : attribute(*battery, "status") == std::optional<std::string>("Discharging");
    return {onBattery, chargePercent(*battery)};
}

std::optional<std::string> remainingLabel(double seconds) {
    // Written as a negation so that NaN, for which every ordering comparison is false, is refused
    // too.
    if (!(seconds > 0) || !std::isfinite(seconds)) return std::nullopt;
    // Rounds up, so 60 s is still "under a minute left" and 61 s is "about 2 min left". From 3541
    // s the minutes would reach 60, and the text switches to hours: "about 1.0 h left".
    const double minutes = std::ceil(seconds / 60);
    if (minutes <= 1) return "under a minute left";
    if (minutes > 59) return fmt::format("about {:.1f} h left", seconds / 3600);
    return fmt::format("about {} min left", static_cast<long long>(minutes));
}

std::string elapsedLabel(double seconds) {
    // A clock that went back or a value that is no time shows as nothing spent.
    const double bounded = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e15) : 0.0;
    // The upper bound above keeps this cast within range; it drops the fraction, so 59.9 shows as
    // 0:59.
    const auto t = static_cast<long long>(bounded);
    if (t < 3600) return fmt::format("{}:{:02}", t / 60, t % 60);
    return fmt::format("{}:{:02}:{:02}", t / 3600, (t / 60) % 60, t % 60);
}

}  // namespace dravik
