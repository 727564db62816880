// The conversion's gauges: disk counters and speed from a sysfs tree, the
// power state from its supplies, and the time labels.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>

#include "ManualClock.h"
#include "TempTree.h"
#include "partitioning/conversion/ConversionGauges.h"

namespace dravik {
namespace {

using test::ManualClock;
using test::TempTree;

// Checks the time labels against tables of seconds and text, and the disk and power readings
// against small sysfs trees written into a TempTree, whose root is passed to the code under test.
// The speed tests also pass a ManualClock, so intervals are exact and nothing sleeps. A speed is
// measured from an earlier reading, so the order of setting counters, advancing the clock and
// reading is part of what those tests check. Each power case gets a fresh tree, which keeps the
// supplies of one case out of the next.
TEST(ConversionGauges, TimeLabels) {
    const double inf = std::numeric_limits<double>::infinity();
    // Sixty seconds still counts as under a minute; above that, minutes round up, so 61 s gives 2
    // and 3540 s exactly 59. 3541 s would round up to 60 min, so it moves to hours with one
    // decimal: 3541 / 3600 = 0.98, shown as 1.0. Zero, negative, infinite and NaN give no label.
    const std::vector<std::pair<double, std::optional<std::string>>> remaining{
        {30, "under a minute left"},  {60, "under a minute left"},  {61, "about 2 min left"},
        {3540, "about 59 min left"},  {3541, "about 1.0 h left"},   {5400, "about 1.5 h left"},
        {0, std::nullopt},            {-5, std::nullopt},           {inf, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const auto& [seconds, label] : remaining) EXPECT_EQ(remainingLabel(seconds), label) << seconds;

    // Fractions are dropped, not rounded: 3723.7 s is 1 h, 2 min and 3 s. The hour part appears
    // from 3600 s on. Negative and NaN input gives 0:00 here, where the remaining label gives
    // none.
    const std::vector<std::pair<double, std::string>> elapsed{
        {0, "0:00"},        {59.9, "0:59"},        {65, "1:05"},         {3599, "59:59"},
        {3600, "1:00:00"},  {3723.7, "1:02:03"},   {36000, "10:00:00"},  {-3, "0:00"},
        {std::nan(""), "0:00"},
    };
    for (const auto& [seconds, label] : elapsed) EXPECT_EQ(elapsedLabel(seconds), label) << seconds;
}

TEST(ConversionGauges, CountersAreSectorsReadAndWrittenOfTheStatFile) {
    TempTree sys;
    // Sectors read are the third field and sectors written the seventh, here 2000 and 3000; the
    // extra blanks must not shift the count.
    sys.writeFile("class/block/sda/stat", "  120  3  2000  40  77  5  3000  9 0 1 2\n");
    sys.writeFile("class/block/sdb/stat", "1 2 x 4 5 6\n");  // garbled read field, no written field
    sys.writeFile("class/block/sdc/stat", "");
    // The read field exceeds 64 bits by itself. The written one, 4e16, fits, but times 512 it is
    // about 2.05e19, above the 64-bit limit of about 1.84e19.
    sys.writeFile("class/block/sdd/stat", "0 0 99999999999999999999 0 0 0 40000000000000000 0\n");  // too large
    // A field that can't be used counts as 0 as long as the file is there, even an empty one.
    // nullopt is kept for a name that leads to no counters at all.
    const std::map<std::string, std::optional<DiskCounters>> cases{
        {"sda", DiskCounters{2000 * 512, 3000 * 512}},
        {"sdb", DiskCounters{0, 0}},
        {"sdc", DiskCounters{0, 0}},
        {"sdd", DiskCounters{0, 0}},
        {"sde", std::nullopt},       // no such disk
        {"../sda", std::nullopt},    // a name that leaves the folder
        {"", std::nullopt},
    };
    for (const auto& [disk, counters] : cases) EXPECT_EQ(DiskActivity::counters(disk, sys.root()), counters) << disk;
}

TEST(ConversionGauges, SpeedometerNeedsAnEarlierReadingMoreThanAFifthOfASecondAgo) {
    TempTree sys;
    ManualClock clock;
    // The counts are running totals, as in the real file, so callers pass totals and not
    // differences.
    const auto setSectors = [&](std::uint64_t read, std::uint64_t written) {
        sys.writeFile("class/block/sdz/stat",
                      "0 0 " + std::to_string(read) + " 0 0 0 " + std::to_string(written) + " 0\n");
    };
    setSectors(0, 0);
    DiskSpeedometer meter("sdz", clock, sys.root());

    EXPECT_EQ(meter.read(), std::nullopt);  // the first reading
    setSectors(1000, 1000);
    clock.advance(0.1);
    EXPECT_EQ(meter.read(), std::nullopt);  // too soon; the interval starts again here
    setSectors(2000, 2000);
    clock.advance(0.15);
    EXPECT_EQ(meter.read(), std::nullopt);  // 0.15 s since the last reading, not 0.25
    setSectors(3000, 3000);
    clock.advance(0.5);
    // The value isn't checked, but this reading becomes the new base: 3000 sectors each way.
    ASSERT_TRUE(meter.read().has_value());
    setSectors(4000, 5000);  // 3000 more sectors in one second
    clock.advance(1.0);
    // Reads grew by 1000 and writes by 2000; the speed is their sum over the one second.
    EXPECT_DOUBLE_EQ(*meter.read(), 3000.0 * 512);
    setSectors(10, 10);  // counters reset
    clock.advance(1.0);
    // Totals below the last ones give no speed instead of a negative one, and they become the base
    // for the next reading: 2000 more sectors in 2 s make 1000 a second.
    EXPECT_EQ(meter.read(), std::nullopt);
    setSectors(10, 2010);
    clock.advance(2.0);
    EXPECT_DOUBLE_EQ(*meter.read(), 1000.0 * 512);

    // Without counters nothing changes: the next reading still measures
    // from the last one that found them.
    std::filesystem::remove(sys.path("class/block/sdz/stat"));
    clock.advance(1.0);
    EXPECT_EQ(meter.read(), std::nullopt);
    setSectors(10, 4010);
    clock.advance(1.0);
    // 4010 - 2010 = 2000 sectors over both one-second steps; had the failed reading moved the base
    // time, this would be twice as high.
    EXPECT_DOUBLE_EQ(*meter.read(), 2000.0 * 512 / 2.0);
}

TEST(ConversionGauges, StartTakesTheFirstReading) {
    TempTree sys;
    ManualClock clock;
    sys.writeFile("class/block/sdz/stat", "0 0 0 0 0 0 0 0\n");
    DiskSpeedometer meter("sdz", clock, sys.root());
    // Without this call the read below would be the first one and return nothing to dereference.
    meter.start();
    sys.writeFile("class/block/sdz/stat", "0 0 0 0 0 0 4000 0\n");
    clock.advance(2.0);
    EXPECT_DOUBLE_EQ(*meter.read(), 2000.0 * 512);
}

struct Supply {
    std::string name;
    std::map<std::string, std::string> files;
};

TEST(ConversionGauges, PowerStatusFromTheSupplies) {
    struct Case {
        std::string what;
        std::vector<Supply> supplies;
        PowerStatus expected;
    };
    const Supply mainsOn{"AC", {{"type", "Mains"}, {"online", "1"}}};
    const Supply mainsOff{"AC", {{"type", "Mains"}, {"online", "0"}}};
    const Supply usbOn{"ucsi-source-psy-1", {{"type", "USB"}, {"online", "1"}}};
    // Takes the map by value so that it can add the type; a battery without a scope file counts as
    // the machine's own.
    const auto battery = [](std::map<std::string, std::string> files) {
        files.emplace("type", "Battery");
        return Supply{"BAT0", std::move(files)};
    };
    // The expected pair is whether the machine runs on its battery, then the charge in percent.
    // One external supply online is enough for "no"; if all are offline the answer is "yes", and
    // without any the battery's own status decides. The charge comes from capacity, capped at 100,
    // or else from now / full: 30000 / 40000 gives 75, and 1 / 3 is cut to 33.
    const std::vector<Case> cases{
        {"no supplies at all", {}, {false, std::nullopt}},
        {"a desktop on mains", {mainsOn}, {false, std::nullopt}},
        {"mains online", {mainsOn, battery({{"capacity", "80"}})}, {false, 80}},
        {"mains offline", {mainsOff, battery({{"capacity", "42"}})}, {true, 42}},
        {"USB feeds it", {mainsOff, usbOn, battery({{"capacity", "42"}})}, {false, 42}},
        {"no external supply, discharging", {battery({{"status", "Discharging"}, {"capacity", "7"}})}, {true, 7}},
        {"no external supply, charging", {battery({{"status", "Charging"}, {"capacity", "7"}})}, {false, 7}},
        {"capacity over 100", {mainsOff, battery({{"capacity", "150"}})}, {true, 100}},
        {"garbled capacity, energy instead",
         {mainsOff, battery({{"capacity", "lots"}, {"energy_now", "30000"}, {"energy_full", "40000"}})}, {true, 75}},
        {"charge instead", {mainsOff, battery({{"charge_now", "1"}, {"charge_full", "3"}})}, {true, 33}},
        {"full of 0 gives the current value", {mainsOff, battery({{"energy_now", "55"}, {"energy_full", "0"}})},
         {true, 55}},
        {"no charge files", {mainsOff, battery({})}, {true, std::nullopt}},
        {"a device's battery is not the machine's",
         {mainsOff, Supply{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "90"}}}},
         {false, std::nullopt}},
    };
    for (const Case& c : cases) {
        TempTree sys;
        // Made even when a case has no supplies, so that case reads an empty folder; the missing
        // folder is checked after the loop.
        sys.makeDir("class/power_supply");
        for (const Supply& supply : c.supplies)
            for (const auto& [file, text] : supply.files)
                sys.writeFile("class/power_supply/" + supply.name + "/" + file, text + "\n");
        EXPECT_EQ(PowerStatus::current(sys.root()), c.expected) << c.what;
    }
    EXPECT_EQ(PowerStatus::current("/nonexistent-sysfs"), PowerStatus{});
}

TEST(ConversionGauges, TheFirstInternalBatteryByNameCounts) {
    TempTree sys;
    // BAT1 is created first, so a result that followed creation order would show 20 instead of 60.
    sys.writeFile("class/power_supply/BAT1/type", "Battery\n");
    sys.writeFile("class/power_supply/BAT1/capacity", "20\n");
    sys.writeFile("class/power_supply/BAT0/type", "Battery\n");
    // An explicit System scope counts as internal, just like no scope file.
    sys.writeFile("class/power_supply/BAT0/scope", "System\n");
    sys.writeFile("class/power_supply/BAT0/capacity", "60\n");
    sys.writeFile("class/power_supply/BAT0/status", "Discharging\n");
    EXPECT_EQ(PowerStatus::current(sys.root()), (PowerStatus{true, 60}));
}

}  // namespace
}  // namespace dravik
