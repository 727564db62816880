// The platform pieces the category scan and Maintain Mode read: calendar
// days and months in the local zone, an app bundle's identifier, and the
// desktop-entry app registry.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "BinaryPlist.h"
#include "Environment.h"
#include "FaultFs.h"
#include "TempTree.h"
#include "platform/Bundle.h"
#include "platform/Calendar.h"
#include "platform/DesktopEntryAppRegistry.h"

namespace dravik {
namespace {

using test::FaultFs;
using test::TempTree;
using test::ZoneGuard;

TEST(Calendar, DaysKeepTheLocalTimeOfDayAcrossDaylightSavingChanges) {
    const Date noon = Date::since1970(1'700'000'000.25);  // 2023-11-14 22:13:20.25 UTC
    {
        ZoneGuard utc("UTC");
        // UTC has no clock changes, so a day is 86,400 seconds here and the fraction of a second
        // has to survive the trip.
        EXPECT_EQ(Calendar::addingDays(noon, -14), noon - 14 * 86'400.0);
        EXPECT_EQ(Calendar::addingDays(noon, 3), noon + 3 * 86'400.0);
        EXPECT_EQ(Calendar::addingDays(noon, 0), noon);
    }
    {
        // Berlin left summer time on 2023-10-29: 14 days back from
        // 2023-11-05 12:00 CET is 2023-10-22 12:00 CEST, one hour more.
        ZoneGuard berlin("Europe/Berlin");
        const Date afterChange = Date::since1970(1'699'182'000);  // 2023-11-05 11:00 UTC
        // Going back 14 times 86,400 seconds alone would land on 13:00 CEST. The extra 3,600
        // seconds bring it to 12:00, the same time of day as at the start.
        EXPECT_EQ(Calendar::addingDays(afterChange, -14), afterChange - (14 * 86'400.0 + 3600));
    }
    // A moment far outside what a calendar can express gives no value.
    EXPECT_FALSE(Calendar::addingDays(Date::since1970(1e300), -1));
}

TEST(Calendar, MonthsKeepTheDayOrClampItToTheTargetMonthsLast) {
    ZoneGuard berlin("Europe/Berlin");
    struct Case {
        const char* from;
        int months;
        const char* expected;
    };
    // Local times; 10:00 stays 10:00 across daylight-saving changes.
    const Case cases[] = {
        {"2023-01-31T10:00:00+01:00", 1, "2023-02-28T10:00:00+01:00"},
        {"2024-01-31T10:00:00+01:00", 1, "2024-02-29T10:00:00+01:00"},
        {"2024-03-15T10:00:00+01:00", 1, "2024-04-15T10:00:00+02:00"},
        {"2024-12-31T10:00:00+01:00", 2, "2025-02-28T10:00:00+01:00"},
        {"2024-03-31T10:00:00+02:00", -1, "2024-02-29T10:00:00+01:00"},
        {"2024-01-15T10:00:00+01:00", -13, "2022-12-15T10:00:00+01:00"},
    };
    // The month is counted across years, then the day is cut to the month's length: 13 months back
    // from January 2024 is December 2022, and January 31 plus one month is February 29 in 2024 but
    // February 28 in 2023.
    for (const Case& c : cases)
        EXPECT_EQ(Calendar::addingMonths(*Date::parseISO8601(c.from), c.months), Date::parseISO8601(c.expected))
            << c.from << " + " << c.months;
    // May 31 plus one month is cut to June 30, and the quarter second, which a broken-down local
    // time does not hold, has to be carried over separately.
    const Date withFraction = *Date::parseISO8601("2024-05-31T10:00:00+02:00") + 0.25;
    EXPECT_EQ(Calendar::addingMonths(withFraction, 1), *Date::parseISO8601("2024-06-30T10:00:00+02:00") + 0.25);
    // 1e17 seconds is about 3.2 billion years, more than a 32-bit year can hold. The next check
    // starts from an ordinary date and goes out of range through the number of months. Both give
    // no value.
    EXPECT_FALSE(Calendar::addingMonths(Date::since1970(1e17), 1));
    EXPECT_FALSE(Calendar::addingMonths(Date::since1970(0), std::numeric_limits<int>::max()));
}

TEST(Calendar, SameDayFollowsLocalMidnightsAcrossDaylightSavingChanges) {
    ZoneGuard berlin("Europe/Berlin");
    // Berlin entered summer time on 2024-03-31 at 02:00 CET: that day has 23 hours.
    const Date start = Date::since1970(1'711'839'600);  // 2024-03-31 00:00 CET
    const Date end = Date::since1970(1'711'922'400);    // 2024-04-01 00:00 CEST
    EXPECT_EQ(end - start, 23 * 3600.0);
    // A day includes its first midnight and excludes the next: one second before end is still the
    // same day, end itself is not.
    EXPECT_TRUE(Calendar::isSameDay(start, end - 1));
    EXPECT_FALSE(Calendar::isSameDay(start, end));
    EXPECT_FALSE(Calendar::isSameDay(start - 1, start));
    // Day numbers count calendar days, not spans of 86,400 seconds, so this 23-hour day is still
    // one full step.
    EXPECT_EQ(*Calendar::localDayNumber(end) - *Calendar::localDayNumber(start), 1);
    EXPECT_EQ(Calendar::localDayNumber(Date::since1970(0.5)), 0);  // 01:00 CET on 1970-01-01
    {
        ZoneGuard utc("UTC");  // the same moments fall on other days in another zone
        // In UTC start is 23:00 on March 30 and an hour later it is March 31, while in Berlin both
        // fall on March 31.
        EXPECT_FALSE(Calendar::isSameDay(start, start + 3600));
        // Half a second before 1970 belongs to the day before, number -1. Rounding towards zero
        // would wrongly give 0.
        EXPECT_EQ(Calendar::localDayNumber(Date::since1970(-0.5)), -1);
    }
    // A moment without a local day is not on the same day as anything, not even as itself.
    for (double wild : {1e300, std::nan(""), double(INFINITY)}) {
        EXPECT_FALSE(Calendar::isSameDay(Date::since1970(wild), Date::since1970(wild))) << wild;
        EXPECT_FALSE(Calendar::localDayNumber(Date::since1970(wild))) << wild;
    }
}

TEST(Calendar, StartOfDayIsTheDaysFirstMomentWhereverTheClockChanges) {
    // Each zone over a year, hour by hour: midnight kept (Berlin), skipped
    // (Havana, Beirut in spring) and after a repeated hour (Santiago, Beirut
    // in autumn).
    const Date year = *Date::parseISO8601("2024-01-01T00:00:00Z");
    for (const char* zone : {"Europe/Berlin", "America/Havana", "America/Santiago", "Asia/Beirut"}) {
        ZoneGuard guard(zone);
        // 2024 is a leap year, so this makes 8,784 probes for each zone.
        for (int hour = 0; hour < 366 * 24; ++hour) {
            // The 1,234.5 seconds put the probe about 20 minutes past the hour, so it is not
            // itself the start of a day.
            const Date at = year + hour * 3600.0 + 1'234.5;
            const std::optional<Date> start = Calendar::startOfDay(at);
            ASSERT_TRUE(start) << zone << " " << at.iso8601();
            // This check and the next pin the start from both sides: it has the probe's date, and
            // one second earlier has another. Where the hour after midnight is repeated, the
            // second midnight fails, because the second before it already belongs to the same
            // date.
            EXPECT_EQ(Calendar::isoFullDate(*start), Calendar::isoFullDate(at)) << zone << " " << at.iso8601();
            EXPECT_NE(Calendar::isoFullDate(*start - 1), Calendar::isoFullDate(at)) << zone << " " << at.iso8601();
            EXPECT_LE(*start, at);
            // The combined lookup has to agree with the separate ones for the start and the number
            // of the day.
            const std::optional<Calendar::LocalDay> day = Calendar::localDay(at);
            ASSERT_TRUE(day) << zone << " " << at.iso8601();
            EXPECT_EQ(day->start, *start) << zone << " " << at.iso8601();
            EXPECT_EQ(day->number, Calendar::localDayNumber(at)) << zone << " " << at.iso8601();
        }
    }
    ZoneGuard berlin("Europe/Berlin");
    // 2024-03-31 (23 hours) at 12:00 CEST and 2024-10-27 (25 hours) at 20:00 CET.
    EXPECT_EQ(Calendar::startOfDay(*Date::parseISO8601("2024-03-31T10:00:00Z")),
              Date::parseISO8601("2024-03-30T23:00:00Z"));
    // The day began in summer time, at 22:00 UTC the evening before, though the probe is in winter
    // time. That is 21 hours earlier, while the local clock shows 20:00.
    EXPECT_EQ(Calendar::startOfDay(*Date::parseISO8601("2024-10-27T19:00:00Z")),
              Date::parseISO8601("2024-10-26T22:00:00Z"));
    // A moment that is already midnight is its own start and does not slip back to the previous
    // day.
    EXPECT_EQ(Calendar::startOfDay(*Date::parseISO8601("2024-10-26T22:00:00Z")),
              Date::parseISO8601("2024-10-26T22:00:00Z"));
    // A date without a time is read as the start of that local day, so both ways lead to the same
    // moment.
    EXPECT_EQ(Calendar::startOfDay(*Date::parseISO8601("2024-10-27T19:00:00Z")),
              Calendar::parseISOFullDate("2024-10-27"));
    for (double wild : {1e300, std::nan(""), double(INFINITY), 253'402'300'800.0 /* year 10000 */})
        EXPECT_FALSE(Calendar::startOfDay(Date::since1970(wild))) << wild;
}

// A zone named by TZ is taken at once; once TZ is unset, the system's zone
// is read again at once too, though it was read a moment before.
TEST(Calendar, RefreshingTheZoneFollowsTZAndTheSystemZoneOnceTZIsUnset) {
    ZoneGuard restore("UTC");
    // 10:30 UTC gives a different date in each zone set below: 00:30 on June 2 at UTC+14 and 23:30
    // on May 31 at UTC-11.
    const Date at = *Date::parseISO8601("2024-06-01T10:30:00Z");
    ::unsetenv("TZ");
    ::tzset();
    // The zone of the machine is not known to the test, so its answer with TZ unset is recorded
    // here and compared at the end.
    const std::optional<std::string> systemDay = Calendar::isoFullDate(at);
    Calendar::refreshTimeZone();
    ::setenv("TZ", "Pacific/Kiritimati", 1);  // UTC+14
    Calendar::refreshTimeZone();
    EXPECT_EQ(Calendar::isoFullDate(at), "2024-06-02");
    ::setenv("TZ", "Pacific/Pago_Pago", 1);  // UTC-11
    Calendar::refreshTimeZone();
    EXPECT_EQ(Calendar::isoFullDate(at), "2024-05-31");
    ::unsetenv("TZ");
    // Has to drop the zone that TZ named last: a leftover UTC-11 would still give May 31.
    Calendar::refreshTimeZone();
    EXPECT_EQ(Calendar::isoFullDate(at), systemDay);
}

TEST(Bundle, ReadsTheIdentifierFromXmlOrBinaryInfoFilesAndNothingFromAnythingElse) {
    TempTree tree;
    tree.writeFile("Xml.app/Contents/Info.plist",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>CFBundleName</key><string>X</string>"
                   "<key>CFBundleIdentifier</key><string>com.example.Xml</string></dict></plist>\n");
    tree.writeFile("Bin.app/Contents/Info.plist", test::binaryPlist("CFBundleIdentifier", "com.ex.Bin"));
    tree.writeFile("Array.app/Contents/Info.plist",
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>");
    tree.writeFile("Number.app/Contents/Info.plist",
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                   "<integer>7</integer></dict></plist>");
    tree.writeFile("Garbage.app/Contents/Info.plist", "not a property list \xff\xfe");
    tree.writeFile("Empty.app/Contents/Info.plist", "");
    // Opening a fifo to read normally waits for a writer, and none comes here, so a reader that
    // treats it like a regular file would hang the test.
    tree.makeFifo("Fifo.app/Contents/Info.plist");
    // 8 MiB in size without taking that much space on disk.
    tree.makeSparseFile("Huge.app/Contents/Info.plist", 8 << 20);
    tree.writeFile("Elsewhere/Info.plist", "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                                           "<string>com.linked</string></dict></plist>");
    tree.makeDir("Linked.app/Contents");
    // The target is a valid property list with an identifier, so an empty answer for Linked.app
    // shows that the link itself is not followed.
    tree.symlink(tree.path("Elsewhere/Info.plist"), "Linked.app/Contents/Info.plist");
    tree.writeFile("File.app", "a file, not a bundle");

    EXPECT_EQ(Bundle::bundleIdentifier(tree.path("Xml.app")), "com.example.Xml");
    EXPECT_EQ(Bundle::bundleIdentifier(tree.path("Bin.app")), "com.ex.Bin");
    for (const char* name : {"Array.app", "Number.app", "Garbage.app", "Empty.app", "Fifo.app", "Huge.app",
                             "Linked.app", "File.app", "Missing.app"})
        EXPECT_FALSE(Bundle::bundleIdentifier(tree.path(name))) << name;

    FaultFs faults;
    // The same bundle gave its identifier a moment ago. Now that the read fails it gives none, so
    // an error is not covered by an earlier answer.
    faults.fail(FaultFs::Operation::read, tree.path("Xml.app/Contents/Info.plist"), EACCES);
    EXPECT_FALSE(Bundle::bundleIdentifier(tree.path("Xml.app")));
}

TEST(Bundle, ReadsInformationStringsAsTheyStand) {
    TempTree tree;
    tree.writeFile("Xml.app/Contents/Info.plist",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>CFBundleName</key><string></string>"
                   "<key>CFBundleVersion</key><integer>3</integer></dict></plist>\n");
    tree.writeFile("Bin.app/Contents/Info.plist", test::binaryPlist("CFBundleDisplayName", "Binary Display"));
    EXPECT_EQ(Bundle::infoString(tree.path("Xml.app"), "CFBundleName"), "");  // empty stays empty
    // A value that is not a string counts as absent and is not turned into the text "3". A missing
    // key and a missing bundle give the same result, which differs from the empty string above.
    EXPECT_EQ(Bundle::infoString(tree.path("Xml.app"), "CFBundleVersion"), std::nullopt);
    EXPECT_EQ(Bundle::infoString(tree.path("Xml.app"), "CFBundleDisplayName"), std::nullopt);
    EXPECT_EQ(Bundle::infoString(tree.path("Bin.app"), "CFBundleDisplayName"), "Binary Display");
    EXPECT_EQ(Bundle::infoString(tree.path("Missing.app"), "CFBundleName"), std::nullopt);
}

TEST(DesktopEntryAppRegistry, FindsRegisteredApplicationsInEveryEntryFolderAndFollowsExportLinks) {
    TempTree tree;
    tree.writeFile("user/applications/com.example.Editor.desktop", "[Desktop Entry]\n");
    tree.writeFile("flatpak-app/export/org.gnome.Maps.desktop", "[Desktop Entry]\n");
    tree.makeDir("flatpak/exports/share/applications");
    tree.symlink(tree.path("flatpak-app/export/org.gnome.Maps.desktop"),
                 "flatpak/exports/share/applications/org.gnome.Maps.desktop");
    // This link and the folder below have the name of an entry but lead to no file, so neither may
    // count as a registered application.
    tree.symlink(tree.path("nowhere"), "flatpak/exports/share/applications/org.dangling.desktop");
    tree.makeDir("user/applications/com.folder.desktop");
    // The first root is put before the system's application folders, and the list holds the
    // folders searched for desktop entries.
    DesktopEntryAppRegistry registry({tree.path("sys"), {tree.path("user/applications"),
                                                         tree.path("flatpak/exports/share/applications")}});

    EXPECT_EQ(registry.applicationURLs("com.example.Editor"),
              std::vector<std::string>{tree.path("user/applications/com.example.Editor.desktop")});
    // The link's own path is returned, not that of the file it leads to.
    EXPECT_EQ(registry.applicationURLs("org.gnome.Maps"),
              std::vector<std::string>{tree.path("flatpak/exports/share/applications/org.gnome.Maps.desktop")});
    // Joined to the folder as it stands, the last identifier would lead back to the Editor entry
    // that exists. An identifier must not work as a path, so it finds nothing.
    for (const char* id : {"org.dangling", "com.folder", "com.unknown", "", "../applications/com.example.Editor"})
        EXPECT_TRUE(registry.applicationURLs(id).empty()) << id;

    // The system root goes before the two system folders but not before the home folder, which is
    // used as given.
    EXPECT_EQ(registry.applicationFolders("/home/p"),
              (std::vector<std::string>{tree.path("sys/Applications"), tree.path("sys/System/Applications"),
                                        "/home/p/Applications"}));

    FaultFs faults;
    faults.fail(FaultFs::Operation::stat, tree.path("user/applications/com.example.Editor.desktop"), EACCES);
    EXPECT_TRUE(registry.applicationURLs("com.example.Editor").empty());
}

TEST(DesktopEntryAppRegistry, TakesItsFoldersFromTheEnvironment) {
    TempTree tree;
    test::EnvironmentGuard environment(tree.root());
    // The relative and the empty part are dropped, and the slash at the end of b is taken off
    // before the folder name is added.
    environment.set("XDG_DATA_DIRS", tree.path("a") + ":relative/ignored::" + tree.path("b") + "/");
    auto roots = DesktopEntryAppRegistry::Roots::fromEnvironment();
    EXPECT_EQ(roots.systemRoot, "/");
    // Order matters to this comparison: the user's data folder, then the folders of XDG_DATA_DIRS
    // as listed, then the flatpak exports of the user and of the system.
    EXPECT_EQ(roots.desktopEntryFolders,
              (std::vector<std::string>{environment.dataHome() + "/applications", tree.path("a") + "/applications",
                                        tree.path("b") + "/applications",
                                        environment.dataHome() + "/flatpak/exports/share/applications",
                                        "/var/lib/flatpak/exports/share/applications"}));

    tree.writeFile("b/applications/org.example.Viewer.desktop", "[Desktop Entry]\n");
    // The shared registry has to see the folders set in the environment above, as this entry
    // exists only under b.
    EXPECT_EQ(AppRegistry::system().applicationURLs("org.example.Viewer"),
              std::vector<std::string>{tree.path("b") + "/applications/org.example.Viewer.desktop"});
}

}  // namespace
}  // namespace dravik
