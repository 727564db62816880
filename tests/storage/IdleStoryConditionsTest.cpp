/*
 * Checks when the machine counts as idle enough for background work, judged by heat, power profile
 * and time without input. Heat is read from a temporary folder laid out like sysfs; the other two
 * come from fake services on a private bus, whose address is put in place of the system bus. The
 * clock is passed in, so hours of quiet take no time. The environment variable must be set before
 * the conditions are asked, and it is put back when the test ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FakeIdleServices.h"
#include "SessionBus.h"
#include "TempTree.h"
#include "platform/IdleConditions.h"

namespace dravik {
namespace {

// For readings the fake services answer: a loaded machine may take longer
// than the product's 250 ms to connect and answer, which reads as no answer.
constexpr std::uint64_t kAnsweredCallTimeout = 30'000'000;

// Sets one environment variable for its lifetime.
class ScopedVariable {
public:
    // Only the pointer to the name is kept, so the name must outlive this object, as a string
    // literal does. The old value is copied, because setenv may overwrite what getenv returned.
    ScopedVariable(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        // A variable that was not set before is removed again, since an empty value is not the
        // same as none.
        if (m_old) ::setenv(m_name, m_old->c_str(), 1);
        else ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A thermal zone as sysfs shows it: file name to contents.
using Zone = std::map<std::string, std::string>;

struct ThermalCase {
    const char* name;
    std::vector<Zone> zones;
    ThermalState expected;
};
// GoogleTest finds this by name and prints the case's name instead of the raw bytes of the struct.
void PrintTo(const ThermalCase& c, std::ostream* os) { *os << c.name; }

class IdleStoryThermalState : public ::testing::TestWithParam<ThermalCase> {};

TEST_P(IdleStoryThermalState, FollowsTheHottestReadableZone) {
    test::TempTree sysfs;
    const ThermalCase& c = GetParam();
    // Zone i becomes the folder "thermal_zone" + i, with one file for each entry of the map.
    for (std::size_t i = 0; i < c.zones.size(); ++i)
        for (const auto& [file, contents] : c.zones[i])
            sysfs.writeFile("thermal_zone" + std::to_string(i) + "/" + file, contents);
    sysfs.writeFile("cooling_device0/cur_state", "1\n");  // not a zone
    EXPECT_EQ(SystemIdleConditions({.thermalRoot = sysfs.root()}).thermalState(), c.expected);
}

// The trip points are out of order on purpose: the lower passive one, 85000, comes after 95000, so
// taking the first would give a wrong limit. The active one at 40000 must not count, or 84999
// would not be nominal.
Zone zone(const std::string& temperature) {
    return {{"temp", temperature},
            {"trip_point_0_type", "active\n"},  {"trip_point_0_temp", "40000\n"},
            {"trip_point_1_type", "passive\n"}, {"trip_point_1_temp", "95000\n"},
            {"trip_point_2_type", "passive\n"}, {"trip_point_2_temp", "85000\n"},
            {"trip_point_3_type", "hot\n"},     {"trip_point_3_temp", "100000\n"},
            {"trip_point_4_type", "critical\n"}, {"trip_point_4_temp", "105000\n"}};
}

// The zone is taken by value, so a change never reaches the one passed in, and calls can be nested
// to change several files.
Zone with(Zone z, const std::string& file, const std::string& contents) {
    z[file] = contents;
    return z;
}

// A limit is reached at its exact value: 84999 is nominal, 85000 serious. A hot trip counts like a
// passive one, so 80000 is serious once that trip is lowered to 80000. Trips at 0 or below are
// ignored, or 45000 would pass the critical one at 0. One unreadable number drops its whole zone:
// 90000 would be serious, but with "85000x" the zone has no say, while other zones still count.
// The names have no spaces because GoogleTest uses them as test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdleStoryThermalState,
    ::testing::Values(
        ThermalCase{"NoZones", {}, ThermalState::nominal},
        ThermalCase{"BelowTheLowestPassiveTrip", {zone("84999\n")}, ThermalState::nominal},
        ThermalCase{"AtTheLowestPassiveTrip", {zone("85000\n")}, ThermalState::serious},
        ThermalCase{"AtAHotTripBelowThePassiveOnes",
                    {with(with(zone("80000\n"), "trip_point_3_temp", "80000\n"), "trip_point_4_temp", "90000\n")},
                    ThermalState::serious},
        ThermalCase{"AtTheCriticalTrip", {zone("105000\n")}, ThermalState::critical},
        ThermalCase{"TheHottestZoneDecides", {zone("30000\n"), zone("105000\n"), zone("86000\n")},
                    ThermalState::critical},
        ThermalCase{"NoTripPoints", {Zone{{"temp", "120000\n"}}}, ThermalState::nominal},
        ThermalCase{"DisabledTripPoints",
                    {Zone{{"temp", "45000\n"},
                          {"trip_point_0_type", "passive\n"}, {"trip_point_0_temp", "-274000\n"},
                          {"trip_point_1_type", "critical\n"}, {"trip_point_1_temp", "0\n"}}},
                    ThermalState::nominal},
        ThermalCase{"UnparsableTemperatureIgnoresTheZone", {zone("hot\n"), zone("30000\n")}, ThermalState::nominal},
        ThermalCase{"UnparsableTripIgnoresTheZone",
                    {with(zone("90000\n"), "trip_point_2_temp", "85000x\n")}, ThermalState::nominal},
        ThermalCase{"UnreadableTemperatureIgnoresTheZone",
                    {with(zone("0\n"), "temp", ""), zone("90000\n")}, ThermalState::serious}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IdleStoryConditions, WithoutASystemBusNothingCountsAsIdle) {
    test::TempTree folder;
    // Nothing listens at this path, so connecting fails.
    ScopedVariable bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + folder.path("no-bus"));
    // The thermal folder is empty, which reads as nominal, so heat cannot be what makes isIdle
    // false here.
    SystemIdleConditions conditions({.thermalRoot = folder.root()});
    EXPECT_FALSE(conditions.isLowPowerModeEnabled());
    EXPECT_EQ(conditions.secondsWithoutInput(), std::nullopt);
    EXPECT_FALSE(conditions.isIdle());
}

TEST(IdleStoryConditions, ReadsPowerProfileAndSessionIdleFromTheSystemBus) {
    // Outside a session bus the test hands over to the rerun and returns; the rest runs only with
    // a bus present.
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(session, nullptr);
    // The private session bus stands in as the system bus, so the fake services are found where
    // the real ones would be.
    ScopedVariable bus("DBUS_SYSTEM_BUS_ADDRESS", session);

    test::TempTree sysfs;
    sysfs.writeFile("thermal_zone0/trip_point_0_type", "passive\n");
    sysfs.writeFile("thermal_zone0/trip_point_0_temp", "85000\n");
    constexpr std::uint64_t kIdleSince = 7'000'000'000;  // µs on the monotonic clock
    // The clock function captures this by reference, so a change here is seen by the conditions
    // object already built.
    std::uint64_t monotonicNow = kIdleSince;
    SystemIdleConditions conditions({.thermalRoot = sysfs.root(),
                                     .monotonicMicroseconds = [&monotonicNow] { return monotonicNow; },
                                     .callTimeoutMicroseconds = kAnsweredCallTimeout});

    // Neither service runs yet.
    EXPECT_FALSE(conditions.isLowPowerModeEnabled());
    EXPECT_EQ(conditions.secondsWithoutInput(), std::nullopt);

    test::FakeIdleServices services;
    ASSERT_TRUE(services.serving());
    struct Case {
        const char* name;
        const char* profile;
        bool idleHint;
        std::uint64_t quietSeconds;
        const char* temperature;
        bool idle;
    };
    // The first case passes and the second misses the limit of 300 seconds by one. The others are
    // quiet for an hour, so the hint, the profile or the heat has to decide; 85000 is exactly the
    // passive trip written above.
    const Case cases[] = {
        {"quiet for 300 s", "balanced", true, 300, "40000\n", true},
        {"quiet for 299 s", "balanced", true, 299, "40000\n", false},
        {"the desktop has not raised the hint", "balanced", false, 3'600, "40000\n", false},
        {"saving power", "power-saver", true, 3'600, "40000\n", false},
        {"running for speed", "performance", true, 3'600, "40000\n", true},
        {"running hot", "balanced", true, 3'600, "85000\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.setActiveProfile(c.profile);
        services.setSessionIdle(c.idleHint, kIdleSince);
        // For 300 seconds this is 7,000,000,000 + 300,000,000 = 7,300,000,000 µs.
        monotonicNow = kIdleSince + c.quietSeconds * 1'000'000;
        sysfs.writeFile("thermal_zone0/temp", c.temperature);
        EXPECT_EQ(conditions.isIdle(), c.idle);
    }
}

TEST(IdleStoryConditions, AServiceThatStopsAnsweringTimesOutAsNotIdle) {
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(session, nullptr);
    ScopedVariable bus("DBUS_SYSTEM_BUS_ADDRESS", session);
    test::TempTree sysfs;
    auto sevenThousandSeconds = [] { return std::uint64_t{7'000'000'000}; };
    // The product's own time-out where nothing answers.
    SystemIdleConditions conditions({.thermalRoot = sysfs.root(), .monotonicMicroseconds = sevenThousandSeconds});
    test::FakeIdleServices services;
    ASSERT_TRUE(services.serving());
    services.setActiveProfile("power-saver");
    // Idle since second 1 on a clock standing at 7000 gives 6999 seconds of quiet, far above the
    // limit, so only the missing answer can turn the result.
    services.setSessionIdle(true, 1'000'000);
    // Proves with the long time-out that the service does report power saving, so the false that
    // follows comes from its silence and not from its setting.
    ASSERT_TRUE(SystemIdleConditions({.thermalRoot = sysfs.root(),
                                      .monotonicMicroseconds = sevenThousandSeconds,
                                      .callTimeoutMicroseconds = kAnsweredCallTimeout})
                    .isLowPowerModeEnabled());

    services.stopAnswering();
    // No answer reads as "not saving power", which alone would favour idle; the missing input time
    // is what keeps isIdle false.
    EXPECT_FALSE(conditions.isLowPowerModeEnabled());
    EXPECT_EQ(conditions.secondsWithoutInput(), std::nullopt);
    EXPECT_FALSE(conditions.isIdle());
}

}  // namespace
}  // namespace dravik
