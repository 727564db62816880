/*
 * Merges what is known about a drive's health from a property-list dictionary, a 512-byte NVMe log
 * and ATA SMART tables, then judges and words it. The constructor reads the dictionary, and the
 * two apply() overloads mostly fill only fields that are still empty, so for those the source read
 * first wins and the order of calls matters. warnings() works from the merged fields, and
 * condition() ranks the status against those warnings. Number texts go through a process-wide
 * formatter cache behind a lock.
 */
#include "health/DriveHealth.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/TextRules.h"

namespace dravik {
namespace {

using Dictionary = PlistValue::Dictionary;

// NVMe data units are 1,000 blocks of 512 bytes.
constexpr std::int64_t kDataUnitBytes = 512'000;

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// "Verified" must be the whole text, while "fail" may stand anywhere in it, so "Failing" and
// "FAILED" both count. A missing value, one that is not text, or other wording such as "Not
// Supported" is unreported rather than bad.
DriveHealth::Status statusOf(const PlistValue* value) {
    const std::string* text = value ? value->string() : nullptr;
    if (!text) return DriveHealth::Status::unreported;
    const std::string folded = lowered(*text);
    if (folded == "verified") return DriveHealth::Status::verified;
    if (folded.find("fail") != std::string::npos) return DriveHealth::Status::failing;
    return DriveHealth::Status::unreported;
}

// A number object as a non-negative 64-bit integer: integers as they are,
// reals truncated toward zero; text, NaN and reals out of range are nothing.
std::optional<std::int64_t> number(const PlistValue* value) {
    if (!value) return std::nullopt;
    std::optional<std::int64_t> result = value->integer();
    if (const auto real = value->real()) {
        // [-2^63, 2^63): NaN fails both tests.
        if (*real >= -9223372036854775808.0 && *real < 9223372036854775808.0)
            result = static_cast<std::int64_t>(std::trunc(*real));
    }
    // The sign is tested after truncation, so -0.5 becomes 0 and is kept, while -1 is dropped.
    if (!result || *result < 0) return std::nullopt;
    return result;
}

// A 128-bit counter that diskutil splits into key_0 (low) and key_1 (high):
// the low half, unless the high half is present and anything but 0.
std::optional<std::int64_t> counter(const Dictionary& smart, const std::string& key) {
    const auto low = smart.find(key + "_0");
    if (low == smart.end()) return std::nullopt;
    // number() gives an empty optional for a high half it can't read, and that also differs from
    // 0, so an unreadable high half discards the counter too.
    if (const auto high = smart.find(key + "_1"); high != smart.end() && number(&high->second) != 0)
        return std::nullopt;
    return number(&low->second);
}

std::optional<std::int64_t> dataUnitBytes(std::optional<std::int64_t> units) {
    // The limit is tested by division because the product itself could overflow: up to
    // 18,014,398,509,481 units fit in 63 bits.
    if (!units || *units > std::numeric_limits<std::int64_t>::max() / kDataUnitBytes) return std::nullopt;
    return *units * kDataUnitBytes;
}

// A 16-byte NVMe counter: its low half when that is below 2^63 and the high
// half is 0.
std::optional<std::int64_t> counter128(std::span<const std::uint8_t> log, std::ptrdiff_t offset) {
    const std::uint64_t low = DriveHealth::little(log, offset, 8);
    const std::uint64_t high = DriveHealth::little(log, offset + 8, 8);
    if (high != 0 || low > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(low);
}

// A field that already holds 0 counts as filled and is kept. An empty `value` leaves the field
// empty for a later source.
void fill(std::optional<std::int64_t>& field, std::optional<std::int64_t> value) {
    if (!field) field = value;
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// `value` in the locale's digits and grouping with exactly `fractionDigits`.
// One formatter per locale and digits, made on first use, with the texts it
// wrote: making one, and writing a text, cost far more than finding it. The
// lock covers them (formatters are not thread-safe).
std::string formatted(double value, int fractionDigits, const std::string& locale) {
    struct Format {
        std::unique_ptr<icu::NumberFormat> format;
        std::unordered_map<std::uint64_t, std::string> texts;
    };
    constexpr std::size_t kMostTexts = 1'024;
    static std::mutex lock;
    static std::map<std::pair<std::string, int>, Format> formats;
    // The default locale by its name of now, so that a change finds another.
    std::pair<std::string, int> key{locale.empty() ? icu::Locale::getDefault().getName() : locale, fractionDigits};
    std::lock_guard held(lock);
    // A new entry has no formatter yet, and that null is what triggers the setup below.
    Format& entry = formats[std::move(key)];
    if (!entry.format) {
        const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
        UErrorCode status = U_ZERO_ERROR;
        entry.format.reset(icu::NumberFormat::createInstance(where, status));
        // The US formatter is stored under the requested locale's key, so later calls use it
        // without trying that locale again.
        if (U_FAILURE(status) || !entry.format) {
            status = U_ZERO_ERROR;
            entry.format.reset(icu::NumberFormat::createInstance(icu::Locale::getUS(), status));
        }
        // With no formatter at all the entry stays null, so the next call tries the setup again.
        if (!entry.format) return std::to_string(static_cast<std::int64_t>(value));
        entry.format->setGroupingUsed(true);
        entry.format->setMinimumFractionDigits(fractionDigits);
        entry.format->setMaximumFractionDigits(fractionDigits);
        entry.format->setRoundingMode(icu::NumberFormat::kRoundHalfUp);  // half away from zero
    }
    // The cache is keyed by the exact bits, so a hit needs no rounding or floating-point
    // comparison.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    if (const auto found = entry.texts.find(bits); found != entry.texts.end()) return found->second;
    // A full cache is emptied at once instead of tracking which texts are old. Callers hold
    // copies, so clearing it can't invalidate a text already returned.
    if (entry.texts.size() >= kMostTexts) entry.texts.clear();
    icu::UnicodeString out;
    entry.format->format(value, out);
    return entry.texts.emplace(bits, toUtf8(out)).first->second;
}

}  // namespace

DriveHealth::DriveHealth(const Dictionary& info) {
    const auto found = info.find("SMARTStatus");
    status = statusOf(found == info.end() ? nullptr : &found->second);

    static const Dictionary kNone;
    const auto smartValue = info.find("SMARTDeviceSpecificKeysMayVaryNotGuaranteed");
    // A missing dictionary, or a value of another type, is read as an empty one: every lookup then
    // yields nothing and the fields stay empty.
    const Dictionary* smartDictionary = smartValue == info.end() ? nullptr : smartValue->second.dictionary();
    const Dictionary& smart = smartDictionary ? *smartDictionary : kNone;
    // For values held under a single key, unlike the split counters that counter() joins.
    auto plain = [&](const char* key) {
        const auto it = smart.find(key);
        return number(it == smart.end() ? nullptr : &it->second);
    };

    powerOnHours = counter(smart, "POWER_ON_HOURS");
    powerCycles = counter(smart, "POWER_CYCLES");
    lifeUsedPercent = plain("PERCENTAGE_USED");
    bytesWritten = dataUnitBytes(counter(smart, "DATA_UNITS_WRITTEN"));
    bytesRead = dataUnitBytes(counter(smart, "DATA_UNITS_READ"));
    availableSparePercent = plain("AVAILABLE_SPARE");
    spareThresholdPercent = plain("AVAILABLE_SPARE_THRESHOLD");
    mediaErrors = counter(smart, "MEDIA_ERRORS");
    unsafeShutdowns = counter(smart, "UNSAFE_SHUTDOWNS");
    // The value is in kelvin: 310 becomes 37. A 0 is treated as no reading, since it would
    // otherwise show as -273.
    if (const auto kelvin = plain("TEMPERATURE"); kelvin && *kelvin >= 1) temperatureCelsius = *kelvin - 273;
    hostReadCommands = counter(smart, "HOST_READ_COMMANDS");
    hostWriteCommands = counter(smart, "HOST_WRITE_COMMANDS");
    controllerBusyMinutes = counter(smart, "CONTROLLER_BUSY_TIME");
    errorLogEntries = counter(smart, "NUM_ERROR_INFO_LOG_ENTRIES");
}

DriveHealth DriveHealth::unreported() { return DriveHealth(); }

std::uint64_t DriveHealth::little(std::span<const std::uint8_t> bytes, std::ptrdiff_t offset, std::ptrdiff_t count) {
    // The range is tested by subtraction, after `count` is known to fit, so `offset + count` can't
    // overflow. A range outside the bytes reads as 0, which callers can't tell from a stored 0.
    if (offset < 0 || count < 0 || count > static_cast<std::ptrdiff_t>(bytes.size()) ||
        offset > static_cast<std::ptrdiff_t>(bytes.size()) - count)
        return 0;
    std::uint64_t value = 0;
    // Goes from the highest byte down, so 0x36, 0x01 gives 0x0136 = 310. A count above 8 yields
    // only the lowest 8 bytes.
    for (std::ptrdiff_t i = std::min<std::ptrdiff_t>(count, 8) - 1; i >= 0; --i)
        value = (value << 8) | bytes[static_cast<std::size_t>(offset + i)];
    return value;
}

void DriveHealth::apply(std::span<const std::uint8_t> log) {
    // A shorter log changes nothing. From here on every fixed offset used below lies inside the
    // log.
    if (log.size() < 512) return;
    // The warning bits, the temperature minutes and the sensor list are replaced on each call; the
    // other values only fill gaps.
    criticalWarning = CriticalWarning{log[0]};
    if (const auto kelvin = static_cast<std::int64_t>(little(log, 1, 2)); kelvin != 0)
        fill(temperatureCelsius, kelvin - 273);
    fill(availableSparePercent, log[3]);
    fill(spareThresholdPercent, log[4]);
    fill(lifeUsedPercent, log[5]);
    fill(bytesRead, dataUnitBytes(counter128(log, 32)));
    fill(bytesWritten, dataUnitBytes(counter128(log, 48)));
    fill(hostReadCommands, counter128(log, 64));
    fill(hostWriteCommands, counter128(log, 80));
    fill(controllerBusyMinutes, counter128(log, 96));
    fill(powerCycles, counter128(log, 112));
    fill(powerOnHours, counter128(log, 128));
    fill(unsafeShutdowns, counter128(log, 144));
    fill(mediaErrors, counter128(log, 160));
    fill(errorLogEntries, counter128(log, 176));
    warningTemperatureMinutes = static_cast<std::int64_t>(little(log, 192, 4));
    criticalTemperatureMinutes = static_cast<std::int64_t>(little(log, 196, 4));
    // Cleared first so that applying a second log doesn't append to the old readings.
    sensorTemperaturesCelsius.clear();
    // Eight 2-byte readings in kelvin from offset 200 to 215. Zero readings are skipped, so a
    // position in the list is not the sensor's number.
    for (std::ptrdiff_t sensor = 0; sensor < 8; ++sensor)
        if (const auto kelvin = static_cast<std::int64_t>(little(log, 200 + 2 * sensor, 2)); kelvin != 0)
            sensorTemperaturesCelsius.push_back(kelvin - 273);
}

void DriveHealth::apply(std::span<const std::uint8_t> ataData, std::span<const std::uint8_t> thresholds) {
    attributes = ATAAttribute::table(ataData, thresholds);
    // Points into `attributes`, so that vector must not change while this map is in use.
    std::map<std::int64_t, const ATAAttribute*> byID;
    for (const ATAAttribute& attribute : attributes) byID.emplace(attribute.id, &attribute);  // the first counts
    auto low32 = [&](std::int64_t id) -> std::optional<std::int64_t> {
        const auto it = byID.find(id);
        if (it == byID.end()) return std::nullopt;
        // Drops the two upper raw bytes, which may hold something other than the count:
        // 0x0001'0000'0064 gives 100.
        return it->second->raw & 0xFFFF'FFFF;
    };
    fill(powerOnHours, low32(9));
    fill(powerCycles, low32(12));
    if (!temperatureCelsius) {
        // Id 194 is preferred and 190 is used only without it. The low byte is taken as degrees
        // Celsius, with no kelvin conversion; higher bytes are ignored, so 0x0014'0023 gives 35.
        const auto it = byID.count(194) ? byID.find(194) : byID.find(190);
        if (it != byID.end()) temperatureCelsius = it->second->raw & 0xFF;
    }
}

std::vector<DriveHealth::Warning> DriveHealth::warnings() const {
    std::vector<Warning> list;
    // Without an NVMe log no bit is set, so only the counters and attributes can raise a warning.
    const CriticalWarning bits = criticalWarning.value_or(CriticalWarning{});
    // Spare equal to its threshold is not yet below it: 4 against 5 warns, 5 against 5 does not. A
    // threshold of 0 turns the comparison off.
    const bool spareBelow = availableSparePercent && spareThresholdPercent && *spareThresholdPercent > 0 &&
                            *availableSparePercent < *spareThresholdPercent;
    // The comparison and the drive's own bit share one warning, so a drive that shows both is
    // listed once.
    if (spareBelow || bits.contains(CriticalWarning::spareLow)) list.push_back(Warning::spareLow());
    if (mediaErrors && *mediaErrors > 0) list.push_back(Warning::mediaErrors(*mediaErrors));
    if (lifeUsedPercent && *lifeUsedPercent >= 100) list.push_back(Warning::pastRatedLife());
    if (bits.contains(CriticalWarning::overheating)) list.push_back(Warning::overheating());
    if (bits.contains(CriticalWarning::reliabilityDegraded)) list.push_back(Warning::reliabilityDegraded());
    if (bits.contains(CriticalWarning::readOnly)) list.push_back(Warning::readOnly());
    if (bits.contains(CriticalWarning::backupFailed)) list.push_back(Warning::backupFailed());
    for (const ATAAttribute& attribute : attributes) {
        const std::int64_t count = attribute.raw & 0xFFFF'FFFF;
        // Skips only the sector-count warnings; the threshold loop below still looks at attributes
        // with a zero count.
        if (count == 0) continue;
        if (attribute.id == 5) list.push_back(Warning::reallocatedSectors(count));
        if (attribute.id == 197) list.push_back(Warning::pendingSectors(count));
        if (attribute.id == 198) list.push_back(Warning::uncorrectableSectors(count));
    }
    // A second loop keeps all threshold warnings behind the sector counts. Here equality does
    // count: a current value of 36 with a threshold of 36 is failing. A threshold of 0 never
    // triggers.
    for (const ATAAttribute& attribute : attributes)
        if (attribute.threshold && *attribute.threshold > 0 && attribute.current <= *attribute.threshold)
            list.push_back(Warning::attributeFailing(ATAAttribute::name(attribute.id)));
    return list;
}

// The order of tests is the ranking. A failing status outranks everything, and any warning
// outranks both a verified and an unreported status, so a drive that calls itself verified can
// still get caution.
DriveHealth::Condition DriveHealth::condition() const {
    if (status == Status::failing) return Condition::failing;
    if (!warnings().empty()) return Condition::caution;
    if (status == Status::unreported) return Condition::unreported;
    return Condition::verified;
}

std::optional<std::string> DriveHealth::powerOnDuration(const std::string& locale) const {
    if (!powerOnHours) return std::nullopt;
    const std::int64_t hours = *powerOnHours;
    if (hours == 1) return "1 hour";
    // Whole hours up to 47; 48 hours is the first value shown in days, as "2 days".
    if (hours <= 47) return std::to_string(hours) + " hours";
    const double days = static_cast<double>(hours) / 24.0;
    // Tested before rounding: 8,759 hours is about 364.96 days and shows as "365 days", while
    // 8,760 hours is exactly 365 and moves on to years, as 1.0 in the locale's digits.
    if (days < 365) return formatted(std::round(days), 0, locale) + " days";
    return formatted(days / 365.0, 1, locale) + " years";
}

// Looks at a chosen few fields. A temperature, a model or a spare level alone still counts as
// reporting nothing.
bool DriveHealth::reportsNothing() const {
    return status == Status::unreported && !powerOnHours && !lifeUsedPercent && !bytesWritten && attributes.empty();
}

std::optional<std::string> DriveHealth::driveName(const std::string& device) const {
    // A model that oneLine() reduces to nothing is treated as absent, and the name then comes from
    // the interconnect.
    if (model && !oneLine(*model).empty()) return oneLine(*model);
    if (!interconnect) return std::nullopt;
    static const std::map<std::string, std::string, std::less<>> kKinds{
        {"PCI-Express", "NVMe disk"}, {"SATA", "SATA disk"},       {"USB", "USB disk"},
        {"Secure Digital", "SD card"}, {"Virtio", "Virtual disk"}, {"Disk Image", "Disk image"}};
    const auto kind = kKinds.find(*interconnect);
    // An interconnect outside the table still gets a name, such as "Disk (disk4)" for device
    // "disk4".
    return (kind == kKinds.end() ? std::string("Disk") : kind->second) + " (" + oneLine(device) + ")";
}

// The serial number alone decides when there is one. Otherwise the id is model, or `name` without
// a model, plus size, so two drives of the same model and size share it. A drive whose serial
// number becomes known later changes its id.
std::string DriveHealth::driveID(const std::string& name, std::int64_t size) const {
    if (serialNumber) return "serial:" + *serialNumber;
    return model.value_or(name) + "|" + std::to_string(size);
}

}  // namespace dravik

std::size_t std::hash<dravik::DriveHealth::Warning>::operator()(const dravik::DriveHealth::Warning& warning) const noexcept {
    std::size_t seed = std::hash<int>()(static_cast<int>(warning.kind()));
    // Each step also folds in the shifted seed, so the order of the mixed values affects the
    // result.
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::int64_t>()(warning.count()));
    mix(std::hash<std::string>()(warning.name()));
    return seed;
}
