/*
 * Checks when a change in a drive's health leads to an alert, and how that alert is worded. Each
 * row of the table pairs the health now with an earlier reading or none; previous() builds the
 * earlier one with DriveHealthReading::capture, and DriveHealthAlert::make compares the two. A
 * second test covers the notification identifier derived from a drive id.
 */
#include <gtest/gtest.h>

#include "health/DriveHealthAlert.h"
#include "health/DriveHealthMonitor.h"

namespace dravik {
namespace {

using Status = DriveHealth::Status;

DriveHealth health(Status status, std::vector<ATAAttribute> attributes = {}, std::optional<std::int64_t> mediaErrors = {},
                   std::uint8_t critical = 0) {
    DriveHealth h;
    h.status = status;
    h.attributes = std::move(attributes);
    h.mediaErrors = mediaErrors;
    // A zero leaves the field unset, so rows without flags describe a drive that reported none.
    if (critical != 0) h.criticalWarning = DriveHealth::CriticalWarning{critical};
    return h;
}

// Current 100 stays above threshold 10, so the attribute is never failing and only its raw count
// can cause a warning.
ATAAttribute count(std::int64_t id, std::int64_t raw) {
    return {.id = id, .current = 100, .worst = 100, .threshold = 10, .raw = raw};
}

DriveHealthReading previous(const DriveHealth& h) {
    return DriveHealthReading::capture("id", h, Date::since1970(1'700'000'000));
}

TEST(DriveHealthAlert, WhatGotWorse) {
    using Crit = DriveHealth::CriticalWarning;
    // Current 5 is below threshold 10, so this one fails by its threshold, whatever its raw value.
    const ATAAttribute failingAttribute{.id = 9, .current = 5, .worst = 5, .threshold = 10, .raw = 0};
    struct Case {
        const char* what;
        DriveHealth now;
        // With nullopt there is nothing to compare against, so warnings already present count as
        // new.
        std::optional<DriveHealthReading> before;
        std::optional<DriveHealthAlert> expected;
    };
    // Turning to failing outranks the warnings: the text leaves out the 3 reallocated sectors. A
    // drive that stays failing is silent until a warning appears or grows, and then only that
    // warning is listed. A grown count is given as its new total, so 8 to 12 says 12, not 4; an
    // equal or smaller count gives no alert.
    const std::vector<Case> cases{
        {"turns failing", health(Status::failing, {count(5, 3)}), previous(health(Status::verified)),
         DriveHealthAlert{"Disk reports it’s failing", "Copy your files off it now."}},
        {"failing, seen first", health(Status::failing), std::nullopt,
         DriveHealthAlert{"Disk reports it’s failing", "Copy your files off it now."}},
        {"stays failing", health(Status::failing, {count(5, 3)}), previous(health(Status::failing, {count(5, 3)})),
         std::nullopt},
        {"stays failing, a new warning", health(Status::failing, {count(5, 3)}, 1), previous(health(Status::failing, {count(5, 3)})),
         DriveHealthAlert{"Disk needs attention", "1 media error"}},
        {"seen first with warnings", health(Status::verified, {count(5, 8), failingAttribute}, 2, Crit::overheating),
         std::nullopt,
         DriveHealthAlert{"Disk needs attention",
                          "2 media errors · Running too hot · 8 reallocated sectors · Power-On Hours past its limit"}},
        {"seen first, nothing wrong", health(Status::verified), std::nullopt, std::nullopt},
        {"8 to 12 reallocated", health(Status::verified, {count(5, 12)}), previous(health(Status::verified, {count(5, 8)})),
         DriveHealthAlert{"Disk needs attention", "12 reallocated sectors"}},
        {"12 stays 12", health(Status::verified, {count(5, 12)}), previous(health(Status::verified, {count(5, 12)})),
         std::nullopt},
        {"fewer than before", health(Status::verified, {count(5, 7)}), previous(health(Status::verified, {count(5, 12)})),
         std::nullopt},
        {"1,500 pending", health(Status::verified, {count(197, 1'500)}), previous(health(Status::verified)),
         DriveHealthAlert{"Disk needs attention", "1,500 pending sectors"}},
        {"a flag already there", health(Status::verified, {}, {}, Crit::overheating | Crit::readOnly),
         previous(health(Status::verified, {}, {}, Crit::overheating)),
         DriveHealthAlert{"Disk needs attention", "Switched to read-only"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DriveHealthAlert::make("Disk", c.now, c.before), c.expected);
    }
}

TEST(DriveHealthAlert, NotificationIDKeepsLettersMarksAndDigits) {
    EXPECT_EQ(DriveHealthMonitor::notificationID("serial:AB 12-3"), "health.serialAB123");
    EXPECT_EQ(DriveHealthMonitor::notificationID("Samsung SSD 980|1000204886016"), "health.SamsungSSD9801000204886016");
    // The filter must know Unicode, not just ASCII: the combining accent U+0301 stays a separate
    // mark after its o, and the Arabic digit stays too, while the colon, middle dot and underscore
    // go.
    EXPECT_EQ(DriveHealthMonitor::notificationID("serial:Ünï·cö\u0301de_٣"), "health.serialÜnïcö\u0301de٣");
}

}  // namespace
}  // namespace dravik
