// The ATA SMART attribute table, and the facts it fills in a drive's health.
#include <gtest/gtest.h>

#include "SmartPages.h"
#include "health/ATAAttribute.h"
#include "health/DriveHealth.h"

namespace dravik {
namespace {

using Attributes = std::vector<ATAAttribute>;

// Entries built for the data table read id, current, worst, raw; the expected attributes put the
// threshold before the raw value.
TEST(AtaAttribute, ReadsTheTableWithItsThresholds) {
    const auto data = test::ataData({{5, 100, 99, 0x0001'0000'0003},
                                     {0, 1, 1, 1},  // an empty slot
                                     {194, 64, 40, 0x00'2A'00'1E'00'24},
                                     {9, 98, 98, 0xFF'FF'FF'FF'FF'FF},
                                     {250, 10, 10, 0}});
    // 9 twice: the later entry counts; 0 ids and ids without data are ignored.
    const auto thresholds = test::ataThresholds({{5, 36}, {9, 1}, {0, 99}, {9, 2}, {7, 30}, {250, 0}});
    // The result keeps the order of the data slots, so 194 stands before 9. An id without a
    // threshold entry (194) gets nullopt, while an entry of 0 (250) stays 0. The raw value of 9
    // has all 48 bits set and must come out as that large positive number, not as -1.
    EXPECT_EQ(ATAAttribute::table(data, thresholds),
              (Attributes{{5, 100, 99, 36, 0x0001'0000'0003},
                          {194, 64, 40, std::nullopt, 0x00'2A'00'1E'00'24},
                          {9, 98, 98, 2, 0xFFFF'FFFF'FFFF},
                          {250, 10, 10, 0, 0}}));
}

TEST(AtaAttribute, NeedsWholeTables) {
    const auto data = test::ataData({{12, 100, 100, 40}});
    const auto thresholds = test::ataThresholds({{12, 10}});
    // A whole table is 362 bytes: 2 bytes of version and 30 slots of 12. One byte less and no
    // attribute is read at all.
    EXPECT_EQ(ATAAttribute::table(std::span(data).first(361), thresholds), Attributes{});
    EXPECT_EQ(ATAAttribute::table(std::span(data).first(362), std::span(thresholds).first(362)),
              (Attributes{{12, 100, 100, 10, 40}}));
    // Short or missing thresholds cost only the threshold: the attribute itself is still returned,
    // with nullopt in its place.
    EXPECT_EQ(ATAAttribute::table(data, std::span(thresholds).first(361)), (Attributes{{12, 100, 100, std::nullopt, 40}}));
    EXPECT_EQ(ATAAttribute::table(data, {}), (Attributes{{12, 100, 100, std::nullopt, 40}}));
}

TEST(AtaAttribute, NamesItsIds) {
    EXPECT_EQ(ATAAttribute::names().size(), 50u);
    EXPECT_EQ(ATAAttribute::name(5), "Reallocated Sectors Count");
    EXPECT_EQ(ATAAttribute::name(177), "Wear Leveling Count");
    EXPECT_EQ(ATAAttribute::name(254), "Free Fall Protection");
    // Two different ids give the same text here, so a name alone does not identify an attribute.
    EXPECT_EQ(ATAAttribute::name(6), "Vendor specific");
    EXPECT_EQ(ATAAttribute::name(250), "Vendor specific");
}

TEST(AtaAttribute, FillsHoursCyclesAndTemperatureWhereAbsent) {
    DriveHealth health;
    health.powerCycles = 3;  // already known: kept
    health.apply(test::ataData({{9, 100, 100, 0x0001'0000'1234},
                                {12, 100, 100, 77},
                                {190, 60, 50, 0x00'00'00'00'01'28},
                                {194, 64, 40, 0x00'2A'00'1E'01'24},
                                {9, 100, 100, 5}}),  // a second 9: the first counts
                 test::ataThresholds({}));
    // The raw value was 0x0001'0000'1234; the 0x0001 in its top 16 bits is left out, which gives
    // 4,660 hours.
    EXPECT_EQ(health.powerOnHours, 0x1234);
    EXPECT_EQ(health.powerCycles, 3);
    EXPECT_EQ(health.temperatureCelsius, 0x24);  // 194 before 190, its lowest byte
    // Both entries for 9 stay in the table; the duplicate is passed over only when the hours are
    // looked up.
    EXPECT_EQ(health.attributes.size(), 5u);

    DriveHealth airflow;
    // Without a 194, attribute 190 supplies the temperature: 0x1F is 31 degrees.
    airflow.apply(test::ataData({{190, 60, 50, 0x1F}}), {});
    EXPECT_EQ(airflow.temperatureCelsius, 0x1F);
    EXPECT_EQ(airflow.powerOnHours, std::nullopt);

    // The table is always replaced, by an empty one for short data.
    const auto empty = test::ataData({});
    airflow.apply(std::span(empty).first(100), {});
    EXPECT_TRUE(airflow.attributes.empty());
    EXPECT_EQ(airflow.temperatureCelsius, 0x1F);
}

TEST(AtaAttribute, WarnsOfCountsAndFailingAttributes) {
    DriveHealth health;
    health.status = DriveHealth::Status::verified;
    // Attribute 5 has current 100 against threshold 10, so it warns only through its count, 3 once
    // the top 16 bits are left out. Attributes 3 and 250 sit exactly on their thresholds, which
    // already counts as failing.
    health.apply(test::ataData({{5, 100, 100, 0x0001'0000'0003}, {3, 21, 21, 0}, {250, 10, 10, 0}}),
                 test::ataThresholds({{5, 10}, {3, 21}, {250, 10}}));
    using W = DriveHealth::Warning;
    EXPECT_EQ(health.warnings(), (std::vector<W>{W::reallocatedSectors(3), W::attributeFailing("Spin-Up Time"),
                                                 W::attributeFailing("Vendor specific")}));
    EXPECT_EQ(health.condition(), DriveHealth::Condition::caution);
}

}  // namespace
}  // namespace dravik
