// Drive health facts from diskutil's information and the NVMe log, and what
// they add up to: warnings, condition and the power-on text.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <unordered_set>

#include "SmartPages.h"
#include "health/DriveHealth.h"

namespace dravik {
namespace {

using Dictionary = PlistValue::Dictionary;
using Field = std::optional<std::int64_t> DriveHealth::*;
using Warning = DriveHealth::Warning;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Wraps the counters in the nested dictionary where diskutil puts them. There is no SMARTStatus
// beside it, so the status stays unreported.
DriveHealth withSmart(Dictionary smart) {
    return DriveHealth(Dictionary{{"SMARTDeviceSpecificKeysMayVaryNotGuaranteed", PlistValue(std::move(smart))}});
}

TEST(DriveHealth, TakesTheVerdictFromSMARTStatus) {
    // "Verified" must be the whole text, in any case, so a leading space already spoils it. A
    // failure is recognised inside longer text as well.
    const std::vector<std::pair<std::optional<PlistValue>, DriveHealth::Status>> cases{
        {PlistValue("Verified"), DriveHealth::Status::verified},
        {PlistValue("vERIFIED"), DriveHealth::Status::verified},
        {PlistValue("Failing"), DriveHealth::Status::failing},
        {PlistValue("SMART FAILURE predicted"), DriveHealth::Status::failing},
        {PlistValue("Not Supported"), DriveHealth::Status::unreported},
        {PlistValue(" Verified"), DriveHealth::Status::unreported},
        {PlistValue(1), DriveHealth::Status::unreported},
        {std::nullopt, DriveHealth::Status::unreported},
    };
    for (const auto& [value, expected] : cases) {
        Dictionary info;
        // An empty optional leaves the key out altogether, which is a different case from a value
        // of the wrong type.
        if (value) info["SMARTStatus"] = *value;
        EXPECT_EQ(DriveHealth(info).status, expected) << (value ? value->xml() : "missing");
    }
}

TEST(DriveHealth, ReadsDiskutilsCountersStrictly) {
    struct Case {
        const char* what;
        Dictionary smart;
        // A pointer to member, so that one table can check many different fields.
        Field field;
        std::optional<std::int64_t> expected;
    };
    const PlistValue::Data bytes{"\x01"};
    // A counter comes as a low half "_0" and an optional high half "_1". The high half must be a
    // number and 0, otherwise the counter is dropped rather than cut short. Data units are
    // multiplied by 512,000, so the largest low half that fits is 18,014,398,509,481 and one more
    // leaves the field absent. Reals lose their fraction before the range check: -0.5 becomes a
    // valid 0, while -3 is refused. Kelvin less 273 gives Celsius, so 310 is 37, and anything that
    // truncates to 0 counts as no temperature.
    const std::vector<Case> cases{
        {"data units times 512,000", {{"DATA_UNITS_WRITTEN_0", 10}}, &DriveHealth::bytesWritten, 5'120'000},
        {"a high half of 0 is fine", {{"DATA_UNITS_READ_0", 2}, {"DATA_UNITS_READ_1", 0}}, &DriveHealth::bytesRead, 1'024'000},
        {"a non-zero high half", {{"DATA_UNITS_WRITTEN_0", 10}, {"DATA_UNITS_WRITTEN_1", 1}}, &DriveHealth::bytesWritten, std::nullopt},
        {"a high half written as text", {{"POWER_ON_HOURS_0", 5}, {"POWER_ON_HOURS_1", "0"}}, &DriveHealth::powerOnHours, std::nullopt},
        {"only a high half", {{"POWER_ON_HOURS_1", 0}}, &DriveHealth::powerOnHours, std::nullopt},
        {"the product overflows", {{"DATA_UNITS_READ_0", kMax / 512'000 + 1}}, &DriveHealth::bytesRead, std::nullopt},
        {"the largest product", {{"DATA_UNITS_READ_0", kMax / 512'000}}, &DriveHealth::bytesRead, kMax / 512'000 * 512'000},
        {"a real is truncated", {{"POWER_CYCLES_0", 41.9}}, &DriveHealth::powerCycles, 41},
        {"a small negative real truncates to 0", {{"MEDIA_ERRORS_0", -0.5}}, &DriveHealth::mediaErrors, 0},
        {"a negative counter", {{"UNSAFE_SHUTDOWNS_0", -3}}, &DriveHealth::unsafeShutdowns, std::nullopt},
        {"a counter written as text", {{"HOST_READ_COMMANDS_0", "12"}}, &DriveHealth::hostReadCommands, std::nullopt},
        {"a counter as data", {{"HOST_WRITE_COMMANDS_0", bytes}}, &DriveHealth::hostWriteCommands, std::nullopt},
        {"a real beyond 2^63", {{"CONTROLLER_BUSY_TIME_0", 1e19}}, &DriveHealth::controllerBusyMinutes, std::nullopt},
        {"error log entries", {{"NUM_ERROR_INFO_LOG_ENTRIES_0", 7}}, &DriveHealth::errorLogEntries, 7},
        {"a plain number", {{"PERCENTAGE_USED", 3}}, &DriveHealth::lifeUsedPercent, 3},
        {"plain numbers take no halves", {{"PERCENTAGE_USED_0", 3}}, &DriveHealth::lifeUsedPercent, std::nullopt},
        {"spare", {{"AVAILABLE_SPARE", 100}}, &DriveHealth::availableSparePercent, 100},
        {"spare threshold as text", {{"AVAILABLE_SPARE_THRESHOLD", "10"}}, &DriveHealth::spareThresholdPercent, std::nullopt},
        {"kelvin", {{"TEMPERATURE", 310}}, &DriveHealth::temperatureCelsius, 37},
        {"kelvin 1", {{"TEMPERATURE", 1}}, &DriveHealth::temperatureCelsius, -272},
        {"kelvin 0", {{"TEMPERATURE", 0}}, &DriveHealth::temperatureCelsius, std::nullopt},
        {"kelvin below 1", {{"TEMPERATURE", 0.9}}, &DriveHealth::temperatureCelsius, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(withSmart(c.smart).*c.field, c.expected) << c.what;

    // The counters under a value that is no dictionary are all absent.
    EXPECT_EQ(DriveHealth(Dictionary{{"SMARTStatus", "Verified"},
                                     {"SMARTDeviceSpecificKeysMayVaryNotGuaranteed", PlistValue(PlistValue::Array{})}}),
              [] {
                  // The verdict is still read when the counters are unusable; comparing the whole
                  // object shows that no other field was set.
                  DriveHealth health;
                  health.status = DriveHealth::Status::verified;
                  return health;
              }());
}

TEST(DriveHealth, MergesTheNVMeLogFillingWhatDiskutilLeftOpen) {
    test::NVMeLog log;
    // 0x23 has bits 0, 1 and 5 set. The first two become warnings; bit 5 is kept in the byte but
    // raises none.
    log.put(0, 0x23, 1)          // spare low, overheating, a higher bit
        .put(1, 310, 2)          // composite temperature
        .put(3, 90, 1)           // spare
        .put(4, 10, 1)           // spare threshold
        .put(5, 7, 1)            // life used
        .counter(32, 3)          // data units read
        .counter(48, 4)          // data units written
        .counter(64, 1000)       // read commands
        .counter(80, 2000)       // write commands
        .counter(96, 60)         // busy minutes
        .counter(112, 12)        // power cycles
        .counter(128, 4321)      // power-on hours
        .counter(144, 2)         // unsafe shutdowns
        .counter(160, 0)         // media errors
        .counter(176, 1ull << 63)  // error log entries: too large
        .put(192, 11, 4)
        .put(196, 0xFFFFFFFFu, 4)
        .put(202, 300, 2)        // sensors 0, 300, 0, 310, then 0s
        .put(206, 310, 2);

    // Two values are known before the log arrives, and the log disagrees with both (7 for the life
    // used, 4321 for the hours), so the result shows which source wins.
    DriveHealth health = withSmart({{"PERCENTAGE_USED", 50}, {"POWER_ON_HOURS_0", 9}});
    health.apply(log.bytes);
    EXPECT_EQ(health.criticalWarning, DriveHealth::CriticalWarning{0x23});
    EXPECT_EQ(health.temperatureCelsius, 37);
    EXPECT_EQ(health.availableSparePercent, 90);
    EXPECT_EQ(health.spareThresholdPercent, 10);
    EXPECT_EQ(health.lifeUsedPercent, 50);  // diskutil's value wins
    EXPECT_EQ(health.powerOnHours, 9);
    EXPECT_EQ(health.bytesRead, 3 * 512'000);
    EXPECT_EQ(health.bytesWritten, 4 * 512'000);
    EXPECT_EQ(health.hostReadCommands, 1000);
    EXPECT_EQ(health.hostWriteCommands, 2000);
    EXPECT_EQ(health.controllerBusyMinutes, 60);
    EXPECT_EQ(health.powerCycles, 12);
    EXPECT_EQ(health.unsafeShutdowns, 2);
    EXPECT_EQ(health.mediaErrors, 0);
    // 2^63 is one more than a signed 64-bit integer holds, so the field stays absent instead of
    // turning negative.
    EXPECT_EQ(health.errorLogEntries, std::nullopt);
    EXPECT_EQ(health.warningTemperatureMinutes, 11);
    // The 32-bit field is read as unsigned: 4,294,967,295 minutes, not -1.
    EXPECT_EQ(health.criticalTemperatureMinutes, 0xFFFFFFFFll);
    // A sensor reading 0 is skipped, not reported as -273, so the list closes up and a position in
    // it is not a sensor number.
    EXPECT_EQ(health.sensorTemperaturesCelsius, (std::vector<std::int64_t>{27, 37}));
    // The spare is 90 against a threshold of 10, so this warning comes from bit 0 alone.
    EXPECT_EQ(health.warnings(), (std::vector<Warning>{Warning::spareLow(), Warning::overheating()}));

    // A second log sets the warning byte, the minutes and the sensors anew.
    test::NVMeLog second;
    // Temperature 0 and a data-unit counter with a high half of 1 are unusable, while 5 media
    // errors is a good value. None of the three may change what is already stored.
    second.put(0, 0x20, 1).put(1, 0, 2).counter(48, 1, 1).counter(160, 5);
    health.apply(second.bytes);
    EXPECT_EQ(health.criticalWarning, DriveHealth::CriticalWarning{0x20});
    EXPECT_EQ(health.warningTemperatureMinutes, 0);
    EXPECT_TRUE(health.sensorTemperaturesCelsius.empty());
    EXPECT_EQ(health.temperatureCelsius, 37);
    EXPECT_EQ(health.bytesWritten, 4 * 512'000);
    // The earlier 0 is a known value, not a gap, so the 5 does not replace it. Code that tests for
    // zero instead of absence would break this.
    EXPECT_EQ(health.mediaErrors, 0);
}

TEST(DriveHealth, LeavesBadLogValuesAbsent) {
    test::NVMeLog log;
    log.put(1, 0, 2)                              // temperature 0
        .counter(32, kMax / 512'000 + 1)          // data units read: the product overflows
        .counter(48, 1, 1)                        // data units written: a high half
        .counter(128, std::uint64_t{1} << 63);    // power-on hours: 2^63
    DriveHealth health;
    health.apply(log.bytes);
    EXPECT_EQ(health.temperatureCelsius, std::nullopt);
    EXPECT_EQ(health.bytesRead, std::nullopt);
    EXPECT_EQ(health.bytesWritten, std::nullopt);
    EXPECT_EQ(health.powerOnHours, std::nullopt);
    // A zero in a full log is a real count, so bytes that were never set give 0 here and not an
    // absent value.
    EXPECT_EQ(health.hostReadCommands, 0);

    DriveHealth untouched = withSmart({{"PERCENTAGE_USED", 5}});
    const DriveHealth before = untouched;
    // The log page is 512 bytes. One byte fewer and the whole page is ignored, even the fields
    // that lie within the bytes given.
    untouched.apply(std::span<const std::uint8_t>(log.bytes.data(), 511));
    EXPECT_EQ(untouched, before);
}

// Takes any callable, since each lambda has its own type, and returns a fresh object with just
// that change made.
DriveHealth with(auto change) {
    DriveHealth health;
    change(health);
    return health;
}

TEST(DriveHealth, RaisesWarningsInOrder) {
    using CW = DriveHealth::CriticalWarning;
    struct Case {
        const char* what;
        DriveHealth health;
        std::vector<Warning> expected;
    };
    // The spare warns strictly below its threshold: 5 against 10 does, 10 against 10 does not. A
    // threshold of 0 gives no warning by itself, but bit 0 still does. Of the warning byte, bits 0
    // to 4 map to the five warnings in that order and bits 5 to 7 to none. Life used warns from
    // 100, not at 99.
    const std::vector<Case> cases{
        {"nothing known", DriveHealth(), {}},
        {"spare below its threshold", with([](DriveHealth& h) { h.availableSparePercent = 5; h.spareThresholdPercent = 10; }),
         {Warning::spareLow()}},
        {"spare at its threshold", with([](DriveHealth& h) { h.availableSparePercent = 10; h.spareThresholdPercent = 10; }), {}},
        {"threshold 0", with([](DriveHealth& h) { h.availableSparePercent = 0; h.spareThresholdPercent = 0; }), {}},
        {"threshold 0 but bit 0", with([](DriveHealth& h) { h.availableSparePercent = 0; h.spareThresholdPercent = 0; h.criticalWarning = CW{0x01}; }),
         {Warning::spareLow()}},
        {"every bit, in order", with([](DriveHealth& h) { h.criticalWarning = CW{0xFF}; }),
         {Warning::spareLow(), Warning::overheating(), Warning::reliabilityDegraded(), Warning::readOnly(), Warning::backupFailed()}},
        {"a higher bit only", with([](DriveHealth& h) { h.criticalWarning = CW{0x20}; }), {}},
        {"media errors and life", with([](DriveHealth& h) { h.mediaErrors = 4; h.lifeUsedPercent = 100; h.criticalWarning = CW{0x08}; }),
         {Warning::mediaErrors(4), Warning::pastRatedLife(), Warning::readOnly()}},
        {"life 99, no media errors", with([](DriveHealth& h) { h.mediaErrors = 0; h.lifeUsedPercent = 99; }), {}},
        {"attribute counts, then failing attributes", with([](DriveHealth& h) {
             // Fields are identifier, value, worst, threshold and raw. Bit 32 of the raw value is
             // not part of the sector count, so 0x0001'0000'0003 counts as 3 and 0x0001'0000'0000
             // as 0, without a warning. Counts come first in attribute order, then the failing
             // attributes. Here a value equal to its threshold does fail, as with 10 and 10 for
             // attribute 250, unlike the spare; a missing threshold or one of 0 never fails.
             h.attributes = {{198, 100, 100, 0, 2}, {5, 100, 100, 10, 0x0001'0000'0003}, {250, 10, 10, 10, 0},
                             {197, 100, 100, std::nullopt, 0x0001'0000'0000}, {197, 9, 9, 10, 1}, {1, 5, 5, 0, 0}};
         }),
         {Warning::uncorrectableSectors(2), Warning::reallocatedSectors(3), Warning::pendingSectors(1),
          Warning::attributeFailing("Vendor specific"), Warning::attributeFailing("Current Pending Sector Count")}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.health.warnings(), c.expected) << c.what;
}

TEST(DriveHealth, WeighsTheVerdictAgainstTheWarnings) {
    using S = DriveHealth::Status;
    using C = DriveHealth::Condition;
    // A failing verdict stands whatever the warnings say. Otherwise a warning means caution, even
    // for a drive without a verdict, and with no warning the verdict alone decides.
    for (const auto& [status, warned, expected] :
         std::vector<std::tuple<S, bool, C>>{{S::failing, false, C::failing},
                                             {S::failing, true, C::failing},
                                             {S::verified, true, C::caution},
                                             {S::unreported, true, C::caution},
                                             {S::unreported, false, C::unreported},
                                             {S::verified, false, C::verified}}) {
        DriveHealth health;
        health.status = status;
        // One media error is enough to raise a warning without touching the status.
        if (warned) health.mediaErrors = 1;
        EXPECT_EQ(health.condition(), expected) << static_cast<int>(status) << warned;
    }
}

TEST(DriveHealth, ReportsNothingOnlyWithoutAnyOfItsFacts) {
    EXPECT_TRUE(DriveHealth::unreported().reportsNothing());
    // Facts that do not count: a temperature, the registry's.
    EXPECT_TRUE(with([](DriveHealth& h) { h.temperatureCelsius = 30; h.model = "Disk"; h.mediaErrors = 2; }).reportsNothing());
    EXPECT_FALSE(with([](DriveHealth& h) { h.status = DriveHealth::Status::verified; }).reportsNothing());
    // Zero hours is something the drive reported, so presence counts and not the amount. The same
    // holds for the life used and the bytes written below.
    EXPECT_FALSE(with([](DriveHealth& h) { h.powerOnHours = 0; }).reportsNothing());
    EXPECT_FALSE(with([](DriveHealth& h) { h.lifeUsedPercent = 0; }).reportsNothing());
    EXPECT_FALSE(with([](DriveHealth& h) { h.bytesWritten = 0; }).reportsNothing());
    EXPECT_FALSE(with([](DriveHealth& h) { h.attributes = {{9, 100, 100, std::nullopt, 1}}; }).reportsNothing());
}

TEST(DriveHealth, WritesThePowerOnTimeInTheLocale) {
    struct Case {
        std::int64_t hours;
        const char* english;
        const char* german;
    };
    // Up to 47 hours are written as hours, then as whole days, and from 8760 hours (365 × 24) as
    // years with one decimal. 8759 / 24 is about 364.96 and rounds to 365 days; 18,396 / 8760 is
    // 2.1 years. The locale changes the separators, while the words stay English.
    const std::vector<Case> cases{
        {0, "0 hours", "0 hours"},
        {1, "1 hour", "1 hour"},
        {2, "2 hours", "2 hours"},
        {47, "47 hours", "47 hours"},
        {48, "2 days", "2 days"},
        {60, "3 days", "3 days"},  // 2.5 rounds away from zero
        {8759, "365 days", "365 days"},
        {8760, "1.0 years", "1,0 years"},
        {8760 * 2 + 876, "2.1 years", "2,1 years"},
        {8760 * 1234, "1,234.0 years", "1.234,0 years"},
    };
    for (const Case& c : cases) {
        const DriveHealth health = with([&](DriveHealth& h) { h.powerOnHours = c.hours; });
        EXPECT_EQ(health.powerOnDuration("en_US"), c.english) << c.hours;
        EXPECT_EQ(health.powerOnDuration("de_DE"), c.german) << c.hours;
    }
    // Without hours there is no text at all, which differs from the "0 hours" of a new drive.
    EXPECT_EQ(DriveHealth().powerOnDuration(), std::nullopt);
}

TEST(DriveHealth, ReadsLittleEndianOnlyWithinTheBytes) {
    const std::vector<std::uint8_t> bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    // The lowest address is the lowest byte: 0x01 + 0x02 × 256 = 0x0201.
    EXPECT_EQ(DriveHealth::little(bytes, 0, 2), 0x0201u);
    // Eight bytes from offset 1 end exactly at the ninth and last byte, which is still allowed.
    EXPECT_EQ(DriveHealth::little(bytes, 1, 8), 0x0908070605040302u);
    EXPECT_EQ(DriveHealth::little(bytes, 7, 2), 0x0908u);
    // Offset 8 plus 2 runs one byte past the end, and the result is 0, not the 0x09 that is there.
    // A caller cannot tell this from a stored 0, so it must check the length when the difference
    // matters.
    EXPECT_EQ(DriveHealth::little(bytes, 8, 2), 0u);
    EXPECT_EQ(DriveHealth::little(bytes, -1, 2), 0u);
    EXPECT_EQ(DriveHealth::little(bytes, 9, 0), 0u);
    EXPECT_EQ(DriveHealth::little({}, 0, 1), 0u);
}

TEST(DriveHealth, TellsWarningsApartByCaseAndValue) {
    // Seven entries with two repeats leave five. This needs the hash to agree with equality, for
    // the warnings that carry text as well.
    const std::unordered_set<Warning> set{Warning::mediaErrors(1), Warning::mediaErrors(2), Warning::pendingSectors(1),
                                          Warning::attributeFailing("Temperature"), Warning::attributeFailing("Temperature"),
                                          Warning::spareLow(), Warning::spareLow()};
    EXPECT_EQ(set.size(), 5u);
    EXPECT_TRUE(set.count(Warning::mediaErrors(2)));
    // The set holds pendingSectors(1), which has the same number; the kind of warning must differ
    // too.
    EXPECT_FALSE(set.count(Warning::reallocatedSectors(1)));
    EXPECT_NE(Warning::attributeFailing("Temperature"), Warning::attributeFailing("Airflow Temperature"));
}

}  // namespace
}  // namespace dravik
